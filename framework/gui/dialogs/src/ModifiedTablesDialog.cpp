#include <norvia/gui/ModifiedTablesDialog.h>

#include <norvia/gui/MessageBox.h>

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
        for (const auto &table : m_tables)
            table->saveChanges();
        return true;
    case QMessageBox::Discard:
        for (const auto &table : m_tables)
            table->discardChanges();
        return true;
    default:
        return false;
    }
}

} // namespace norvia::gui
