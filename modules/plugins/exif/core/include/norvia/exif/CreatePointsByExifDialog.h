#pragma once
// The choice of an EXIF point import: the folder of photos, the point style,
// the coordinate system of the new table and the TAB file to write. Ok is
// enabled while all four are given; nothing is checked on disk here.

#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/gui/AnsweredDialog.h>

#include <QDir>

#include <memory>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvia::render {
class PointStyle;
}

namespace norvia::gui {
class StyledButton;
}

namespace norvia {

// The dialog's form: the widgets under their object names.
struct Ui_CreatePointsByExifDialog
{
    void setupUi(QDialog *dialog);

    QLineEdit *openFolderLineEdit = nullptr;
    QPushButton *openFolderButton = nullptr;
    gui::StyledButton *pointStyleButton = nullptr;
    QLabel *label = nullptr;
    QLabel *csLabel = nullptr;
    QPushButton *csButton = nullptr;
    QLineEdit *saveAsLineEdit = nullptr;
    QPushButton *saveAsButton = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};

class CreatePointsByExifDialog : public gui::AnsweredDialog
{
    Q_OBJECT
public:
    explicit CreatePointsByExifDialog(QWidget *parent);
    ~CreatePointsByExifDialog() override;

    QDir directory() const;
    QString filename() const;
    std::shared_ptr<cs::CoordSystem> orvex() const { return coordSystem; }
    std::shared_ptr<render::PointStyle> pointStyle() const { return m_pointStyle; }

    void setDefaultOrvex();
    void setDefaultStyle();
    void connectGui();

signals:
    void orvexChanged(const QString &orvexName);
    void dataIsValidated(bool valid);

public slots:
    void openFolder();
    void changeProjection();
    void saveAs();
    void changeStyle();
    void checkData();

private:
    std::unique_ptr<Ui_CreatePointsByExifDialog> ui;
    std::shared_ptr<cs::CoordSystem> coordSystem;
    std::shared_ptr<render::PointStyle> m_pointStyle;
};

} // namespace norvia
