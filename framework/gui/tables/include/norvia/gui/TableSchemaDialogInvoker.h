#pragma once
// Who asked for a table's schema dialog and about what: the gui, the
// parent window, the open tables the user may switch between and the
// table shown. Schema dialogs receive it so they can reach those.

#include <norvia/dp/Table.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace norvia {
class Gui;
}

namespace norvia::dp {
class SchemaChangeWithProgress;
}

namespace norvia::gui {

class DataObjectSpecDialogRegistry;

class TableSchemaDialogInvoker
{
public:
    TableSchemaDialogInvoker(Gui *gui, QWidget *parent, QList<dp::TablePtr> tables, dp::TablePtr table);

    Gui *gui() const { return m_gui; }
    // Null once the parent window is gone.
    QWidget *parentWidget() const { return m_parent; }
    const QList<dp::TablePtr> &tables() const { return m_tables; }
    const dp::TablePtr &table() const { return m_table; }
    // Only one of the tables can be shown; any other leaves the shown one.
    bool setTable(const dp::TablePtr &table);

    // Shows the registry's dialog for the shown table's schema and writes an
    // accepted change with EditableTable::modifyTableSchema. True when the
    // table was changed; a table with unsaved edits, a table that cannot
    // change and every failure are told in an error box, with nothing written.
    // A table that reports the change's progress changes behind a progress
    // dialog with Cancel; what it could not carry over is shown afterwards.
    bool changeTableSchema(const DataObjectSpecDialogRegistry &registry);

private:
    bool changeWithProgress(dp::EditableTable &table, dp::SchemaChangeWithProgress &change,
                            const dp::ModifiedTableSchema &schema);

    Gui *m_gui;
    QPointer<QWidget> m_parent;
    QList<dp::TablePtr> m_tables;
    dp::TablePtr m_table;
};

} // namespace norvia::gui
