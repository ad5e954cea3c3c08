#pragma once
// Asks what becomes of the unsaved edits of modified tables before they
// close: save them, drop them, or cancel the close. The question goes
// through the framework's message box (and so the dialog answerer).

#include <norvia/dp/UnsavedTableHistory.h>

#include <QPointer>
#include <QWidget>

namespace norvia::gui {

class ModifiedTablesDialog : public dp::UnsavedTableHistory
{
public:
    explicit ModifiedTablesDialog(QWidget *parent = nullptr);

    void setAllTables(const QList<std::shared_ptr<dp::TransactionalTable>> &tables) override;
    // No table: true without asking. Save: every table is saved (see
    // saveTables); Discard: their edits are dropped; Cancel: false.
    bool handleUnsavedWork() override;

    // Saves the tables one by one. A save that fails is shown with the
    // provider's message and ends the run: false, that table and those after
    // it keeping their edits and logs; a cancelled save answers false too.
    static bool saveTables(const QList<std::shared_ptr<dp::TransactionalTable>> &tables, QWidget *parent);

private:
    QPointer<QWidget> m_parent;
    QList<std::shared_ptr<dp::TransactionalTable>> m_tables;
};

} // namespace norvia::gui
