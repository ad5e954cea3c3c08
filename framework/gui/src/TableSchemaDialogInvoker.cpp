/*
 * Keeps a list of tables and a current one, which changes only to a non-null member of that list;
 * a refused table leaves the earlier choice.
 */
#include <norvia/gui/TableSchemaDialogInvoker.h>

namespace norvia::gui {

TableSchemaDialogInvoker::TableSchemaDialogInvoker(Gui *gui, QWidget *parent, QList<dp::TablePtr> tables,
                                                   dp::TablePtr table)
    : m_gui(gui)
    , m_parent(parent)
    , m_tables(std::move(tables))
{
    setTable(table);
}

bool TableSchemaDialogInvoker::setTable(const dp::TablePtr &table)
{
    if (!table || !m_tables.contains(table))
        return false;
    m_table = table;
    return true;
}

} // namespace norvia::gui
