#pragma once
// The export of a data object into a file: the user names the file and its
// format among the providers' file categories that take exported tables;
// the table's features are written there.

#include <norvia/dp/DataObject.h>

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
    // written, none when the user gave no file. A table only; other objects
    // throw err::UnsupportedOperation.
    QList<QFileInfo> exec(const dp::DataObjectPtr &object);

private:
    dp::DataProvider *providerFor(const QString &path, const QString &filter) const;

    QPointer<Gui> m_gui;
    QPointer<dp::DataCatalogWithSelection> m_catalog;
    QList<dp::DataProvider *> m_providers;
};

} // namespace norvia::gui
