/*
 * Two choice dialogs over what the program already knows: one picks a stored database connection,
 * the other opens tables from the database sources in the catalogue. Each builds a list of pairs,
 * shows them as text lines and turns the chosen row numbers back into pairs. That works only while
 * the texts and the pairs come in the same order, so both are made from the same walk. After
 * exec() the choice is left in the members.
 */
#include <norvia/gui/DatabaseDialogs.h>

#include <norvia/gui/ChoiceOneDialog.h>

#include <norvia/Core.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/LinkedObject.h>

namespace norvia::gui {

OpenDbConnectionDialog::OpenDbConnectionDialog(Core *core, QWidget *parent) : m_core(core), m_parent(parent) {}

QList<OpenDbConnectionDialog::Entry> OpenDbConnectionDialog::known() const
{
    QList<Entry> entries;
    if (!m_core)
        return entries;
    for (dp::DataProvider *provider : m_core->dataProviders())
        if (auto *database = qobject_cast<dp::DatabaseProvider *>(provider))
            for (const auto &definition : database->knownConnections())
                if (definition)
                    entries.append({database, definition});
    return entries;
}

QStringList OpenDbConnectionDialog::entries() const
{
    QStringList texts;
    for (const Entry &entry : known())
        texts.append(QStringLiteral("%1: %2").arg(entry.provider->displayDescription(), entry.definition->description()));
    return texts;
}

int OpenDbConnectionDialog::exec()
{
    // The pairs are listed here and again inside entries(), and row n of the dialog is taken as
    // pair n. A filter or a sort added to one of the two alone would make the rows point at the
    // wrong connection.
    const QList<Entry> offered = known();
    ChoiceOneDialog dialog(tr("Подключение к базе данных"), QString(), m_parent);
    dialog.addItems(entries());
    if (!offered.isEmpty())
        dialog.selectCurrentIndex(0);
    if (dialog.exec() != QDialog::Accepted || dialog.resultRows().isEmpty())
        return QDialog::Rejected;
    const Entry &chosen = offered.at(dialog.resultRows().first());
    m_provider = chosen.provider;
    m_definition = chosen.definition;
    return QDialog::Accepted;
}

OpenDatabaseDialog::OpenDatabaseDialog(Core *, dp::DataCatalog *catalog, QWidget *parent)
    : m_catalog(catalog), m_parent(parent)
{
}

QList<OpenDatabaseDialog::Entry> OpenDatabaseDialog::tables() const
{
    QList<Entry> entries;
    if (!m_catalog)
        return entries;
    for (const dp::DataSourcePtr &source : m_catalog->dataSources())
        if (std::dynamic_pointer_cast<dp::DatabaseSource>(source))
            for (const auto &definition : source->contents())
                if (definition)
                    entries.append({source, definition});
    return entries;
}

QStringList OpenDatabaseDialog::entries() const
{
    QStringList texts;
    for (const Entry &entry : tables()) {
        const auto definition = entry.source->dataSourceDefinition();
        texts.append(QStringLiteral("%1: %2").arg(definition ? definition->description() : QString(),
                                                  entry.definition->displayName()));
    }
    return texts;
}

int OpenDatabaseDialog::exec()
{
    // Cleared before the dialog runs, so a cancelled second call does not leave the tables of the
    // first.
    m_opened.clear();
    const QList<Entry> offered = tables();
    ChoiceOneDialog dialog(tr("Открыть таблицы базы данных"), QString(), m_parent);
    dialog.setSelectionMode(QAbstractItemView::ExtendedSelection);
    dialog.addItems(entries());
    // As the connection dialog does: Enter opens the first table.
    if (!offered.isEmpty())
        dialog.selectCurrentIndex(0);
    if (dialog.exec() != QDialog::Accepted || dialog.resultRows().isEmpty())
        return QDialog::Rejected;
    for (int row : dialog.resultRows()) {
        const Entry &entry = offered.at(row);
        // Tables that give no object are left out and the result stays Accepted, so m_opened can
        // be shorter than the selection.
        if (const dp::DataObjectPtr object = entry.source->openDataObject(entry.definition))
            m_opened.append(object);
    }
    return QDialog::Accepted;
}

} // namespace norvia::gui
