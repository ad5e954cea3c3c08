/*
 * Exports a table to a file in a format that one of the providers accepts as a destination. exec()
 * drives it: it offers the filters, finds the provider for the chosen path, describes the target
 * in a JSON definition, asks for settings where the provider wants them and hands the table to the
 * exporter. The filters shown and the provider found later both come from exportCategories(),
 * which asks the providers again on each call. Cancelling gives an empty list, and failures are
 * thrown.
 */
#include <norvia/gui/ExportFileAction.h>

#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/JsonGuiDialogExtension.h>
#include <norvia/gui/MessageBox.h>

#include <norvia/Gui.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/Json.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/TableExport.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QDateTime>

#include <stdexcept>

namespace norvia::gui {

namespace {

// The categories a provider accepts as export destinations (a probe file of
// each suffix), in provider order.
QList<dp::FileCategory> exportCategories(const QList<dp::DataProvider *> &providers)
{
    QList<dp::FileCategory> categories;
    for (dp::DataProvider *provider : providers) {
        auto *file = qobject_cast<dp::FileDataProvider *>(provider);
        const auto *support = dynamic_cast<dp::ProviderExportSupport *>(provider);
        if (!file || !support)
            continue;
        // Taken by value because the provider is set on the copy, which is what providerFor()
        // later reads.
        for (dp::FileCategory category : file->fileTypeCategories()) {
            if (category.suffixes().isEmpty())
                continue;
            dp::JsonDefinition probe;
            // Only the first suffix is tried: for csv and txt the probe is 'export.csv', and its
            // answer stands for the whole category.
            dp::JsonController::setSource(probe, QStringLiteral("export.") + category.suffixes().first());
            if (support->canAcceptDestination(probe) <= 0)
                continue;
            category.setProvider(file);
            categories.append(category);
        }
    }
    return categories;
}

} // namespace

ExportFileAction::ExportFileAction(Gui *gui, dp::DataCatalogWithSelection *catalog, QObject *parent)
    : QAction(QIcon::fromTheme(QStringLiteral("export_file")), tr("Экспорт..."), parent), m_gui(gui), m_catalog(catalog)
{
    setToolTip(tr("Сохранение копии таблицы в файл"));
    // The providers are read once. Without a gui the list stays empty and exec() throws for lack
    // of formats.
    if (gui)
        m_providers = gui->dataProviders();
}

QStringList ExportFileAction::filters() const
{
    QStringList result;
    for (const dp::FileCategory &category : exportCategories(m_providers))
        result.append(category.filter());
    return result;
}

dp::DataProvider *ExportFileAction::providerFor(const QString &path, const QString &filter) const
{
    const QList<dp::FileCategory> categories = exportCategories(m_providers);
    // Two rounds: filter and suffix together first, so that of two formats sharing a suffix the
    // one chosen in the dialog wins; then the suffix alone, for a name typed with the suffix of
    // another filter.
    for (const dp::FileCategory &category : categories)
        if (category.filter() == filter && category.hasSuffix(QFileInfo(path).suffix()))
            return category.provider();
    for (const dp::FileCategory &category : categories)
        if (category.hasSuffix(QFileInfo(path).suffix()))
            return category.provider();
    return nullptr;
}

QList<QFileInfo> ExportFileAction::exec(const dp::DataObjectPtr &object)
{
    auto table = std::dynamic_pointer_cast<dp::Table>(object);
    if (!table)
        throw err::UnsupportedOperation(tr("Объект %1 не может быть экспортирован").arg(object ? object->name() : QString()));
    const QStringList offered = filters();
    if (offered.isEmpty())
        throw err::UnsupportedOperation(tr("Нет форматов для экспорта"));
    QString selected = offered.first();
    QString path = getSaveFileName(globalDialogParent(), tr("Экспорт таблицы %1").arg(table->name()), QString(),
                                   offered.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty())
        return {};
    // providerFor() matches on the suffix, so a bare name must get one first: 'roads' under a
    // filter whose first suffix is csv becomes 'roads.csv'.
    if (QFileInfo(path).suffix().isEmpty()) {
        const auto categories = exportCategories(m_providers);
        for (const dp::FileCategory &category : categories)
            if (category.filter() == selected && !category.suffixes().isEmpty())
                path = utils::assignSuffix(path, category.suffixes().first());
    }
    dp::DataProvider *provider = providerFor(path, selected);
    if (!provider)
        throw err::UnsupportedOperation(tr("Неизвестный формат файла '%1'").arg(path));
    const QFileInfo target(QFileInfo(path).absoluteFilePath());
    dp::JsonDefinition destination;
    dp::JsonController::setSource(destination, target.absoluteFilePath());
    dp::JsonController::setOpenWith(destination, provider->id());
    const auto *support = dynamic_cast<dp::ProviderExportSupport *>(provider);
    const int answer = support ? support->canAcceptDestination(destination) : 0;
    if (answer <= 0)
        throw std::runtime_error(tr("Формат не принимает файл '%1'").arg(target.absoluteFilePath()).toStdString());
    if (answer == dp::Opening_NeedsSettings && !askSettings(destination))
        return {};

    // A target that was there before proves nothing: only a fresh write counts.
    const QDateTime before = target.exists() ? target.lastModified() : QDateTime();
    render::TableExport exporter(provider);
    exporter.assignTable(table);
    for (const auto &attribute : table->tableSchema().attributes()) {
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData())) {
            exporter.withGeometry(attribute);
            break;
        }
    }
    const dp::DataObjectPtr written = exporter.exportTo(destination);
    // Without a returned object the file itself is the evidence. A new QFileInfo is needed since
    // the old one may hold cached times. A target last changed at 10:00 that still says 10:00
    // counts as failed, one that says 10:05 as written.
    QFileInfo after(target.absoluteFilePath());
    if (!written && (!after.exists() || (before.isValid() && after.lastModified() == before)))
        throw std::runtime_error(tr("Экспорт в файл '%1' не выполнен").arg(target.absoluteFilePath()).toStdString());
    return {target};
}

// The first dialog that accepts the definition decides. A result other than 1 ends the export
// quietly, while finding no dialog throws, since the provider has said that it needs settings.
bool ExportFileAction::askSettings(dp::JsonDefinition &destination) const
{
    if (m_gui)
        for (plugin::Extension *extension : m_gui->extensionManager()->extensions())
            if (auto *dialog = qobject_cast<JsonGuiDialogExtension *>(extension))
                if (dialog->canAccept(destination))
                    return dialog->showModal(destination, m_gui, globalDialogParent()) == 1;
    throw std::runtime_error(
        tr("Нет диалога настроек для файла '%1'").arg(dp::JsonController::source(destination)).toStdString());
}

} // namespace norvia::gui
