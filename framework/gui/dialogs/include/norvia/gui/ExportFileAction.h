#pragma once
// The export of a data object into a file: the user names the file and its
// format among the file categories whose provider accepts them as export
// destinations; a provider that needs settings for the file gets its
// settings dialog first; the table's features are written there.

#include <norvia/dp/DataObject.h>
#include <norvia/dp/Json.h>

#include <QAction>
#include <QFileInfo>
#include <QList>
#include <QPointer>

namespace norvia {
class Gui;
namespace dp {
class DataCatalogWithSelection;
class DataProvider;
} // namespace dp
} // namespace norvia

namespace norvia::gui {

class ExportFileAction : public QAction
{
    Q_OBJECT
public:
    ExportFileAction(Gui *gui, dp::DataCatalogWithSelection *catalog, QObject *parent = nullptr);

    // The providers offered as formats (those with export support and file categories).
    void setDataProviders(const QList<dp::DataProvider *> &providers) { m_providers = providers; }
    const QList<dp::DataProvider *> &dataProviders() const { return m_providers; }
    // The filters of the save dialog, in provider order.
    QStringList filters() const;

    // Asks for the file and writes the object's features there; the files
    // written, none when the user gave no file or cancelled the settings. A
    // table only; other objects throw err::UnsupportedOperation; a refused
    // or failed export throws std::runtime_error.
    QList<QFileInfo> exec(const dp::DataObjectPtr &object);

private:
    dp::DataProvider *providerFor(const QString &path, const QString &filter) const;
    // The provider's settings dialog for the destination; false when cancelled.
    bool askSettings(dp::JsonDefinition &destination) const;

    QPointer<Gui> m_gui;
    QPointer<dp::DataCatalogWithSelection> m_catalog;
    QList<dp::DataProvider *> m_providers;
};

} // namespace norvia::gui
