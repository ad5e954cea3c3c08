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
    // No table: true without asking. Save: every table is saved (a failure
    // propagates); Discard: their edits are dropped; Cancel: false.
    bool handleUnsavedWork() override;

private:
    QPointer<QWidget> m_parent;
    QList<std::shared_ptr<dp::TransactionalTable>> m_tables;
};

} // namespace norvia::gui
