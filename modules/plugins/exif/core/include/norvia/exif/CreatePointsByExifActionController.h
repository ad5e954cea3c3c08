#pragma once
// The import behind the action "CreatePointsByExif": the dialog, the folder
// scan as a task with a progress dialog, the TAB point table and its
// opening in the main window. The TAB provider and the main window come
// from the dependency container ("TabDataProvider", "MainWindowImpl").
// Success is told only once the table's files are written and opened.

#include <norvia/exif/ExifExtractedData.h>

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/gui/ItemViewControllers.h>

#include <QDir>
#include <QPointer>

#include <memory>
#include <vector>

namespace norvia::dp {
class DataProvider;
}

namespace norvia::render {
class PointStyle;
}

namespace norvia {

class CreatePointsByExifActionController : public gui::ActionControllerWithDependencies
{
    Q_OBJECT
public:
    explicit CreatePointsByExifActionController(QObject *parent = nullptr);
    ~CreatePointsByExifActionController() override;

    bool isEnabled() const override { return true; }
    bool isChecked() const override { return false; }
    void onToggled(bool) override {}

    // Writes the records as a new TAB point table at filename, then opens it
    // through the main window's "openFile" (log lines only when that fails).
    void saveData(const QString &filename, const std::vector<ExifExtractedData> &data,
                  const std::shared_ptr<render::PointStyle> &style, const std::shared_ptr<cs::CoordSystem> &coordSystem,
                  dp::DataProvider *provider, QObject *mainWindow);

    // What the scan task runs: the folder's records, none when cancelled;
    // with no record found it has the GUI thread push the warning first and
    // waits for it. Any thread, the GUI thread included.
    static std::vector<ExifExtractedData> scanFolder(const concurrent::ProgressHandlerPtr &progress, const QDir &folder);

signals:
    void executed(QString filename);

public slots:
    // Runs the import; failures leave as "Построение точек из данных EXIF" with the cause nested.
    void onTriggered() override;

private:
    void runImport();

    QPointer<dp::DataProvider> dataProvider;
    QPointer<QObject> mainWindow;
};

} // namespace norvia
