#pragma once
// The new-file command: the user names the new file among the file kinds of
// the providers that create sources, describes the new object in the
// dialog registered for the source's creation request, and the source
// creates it. Nothing is left on disk when the user gives up.

#include <norvia/dp/DataObject.h>

#include <QObject>
#include <QPointer>

namespace norvia {
class Gui;
namespace dp {
class DataCatalogWithSelection;
}
} // namespace norvia

namespace norvia::gui {

class CreateFile : public QObject
{
    Q_OBJECT
public:
    // The new object is not added to the catalog here: the caller does.
    CreateFile(Gui *gui, dp::DataCatalogWithSelection *catalog, QWidget *parent = nullptr);

    // The new object; null when the user gave up.
    dp::DataObjectPtr exec();
    // The file of the new object; empty before one was named.
    QString fileName() const { return m_fileName; }

private:
    QPointer<Gui> m_gui;
    QPointer<QWidget> m_parent;
    QString m_fileName;
};

} // namespace norvia::gui
