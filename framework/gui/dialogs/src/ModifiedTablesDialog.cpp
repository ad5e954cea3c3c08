/*
 * Asks what to do with unsaved table edits and carries out the answer. The caller passes the
 * tables to setAllTables, then handleUnsavedWork returns true if work may go on and false if it
 * should stop. Choosing to save goes through saveTables, which also reports a failure to the user.
 */
#include <norvia/gui/ModifiedTablesDialog.h>

#include <norvia/gui/MessageBox.h>
#include <norvia/utils/ErrorTracer.h>

#include <QCoreApplication>

namespace norvia::gui {

ModifiedTablesDialog::ModifiedTablesDialog(QWidget *parent) : m_parent(parent) {}

void ModifiedTablesDialog::setAllTables(const QList<std::shared_ptr<dp::TransactionalTable>> &tables)
{
    m_tables = tables;
}

bool ModifiedTablesDialog::handleUnsavedWork()
{
    if (m_tables.isEmpty())
        return true;
    QStringList names;
    for (const auto &table : m_tables)
        names << table->name();
    BaseMsg question(QCoreApplication::translate("ModifiedTablesDialog", "Несохраненные изменения"),
                     QCoreApplication::translate("ModifiedTablesDialog", "Сохранить изменения в таблицах?\n%1")
                         .arg(names.join(QLatin1Char('\n'))),
                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Question);
    question.setDefaultButton(QMessageBox::Save);
    switch (messageDlg(question, m_parent)) {
    case QMessageBox::Save:
        return saveTables(m_tables, m_parent);
    case QMessageBox::Discard:
        for (const auto &table : m_tables)
            table->discardChanges();
        return true;
    // Cancel lands here, as does closing the box with Escape, and the edits stay pending.
    default:
        return false;
    }
}

bool ModifiedTablesDialog::saveTables(const QList<std::shared_ptr<dp::TransactionalTable>> &tables, QWidget *parent)
{
    // Tables are saved one by one and the first failure ends the loop. With A, B and C where B
    // throws, A stays saved, B is reported and C is not tried.
    for (const auto &table : tables) {
        try {
            table->saveChanges();
        } catch (const std::exception &) {
            QStringList messages = ErrorTracer::traceFatalError();
            messages.prepend(QCoreApplication::translate("ModifiedTablesDialog", "Таблица %1 не сохранена").arg(table->name()));
            messageDlg(initErrorMessageBox(messages), parent);
            return false;
        }
        // A cancelled save leaves the edits where they were.
        if (table->hasChanges())
            return false;
    }
    return true;
}

} // namespace norvia::gui
