/*
 * Asks for the name of a new file, lets the user describe its contents and has the matching
 * provider create it. exec() runs in one pass: save dialog, choice of category, data source,
 * dialog for the object's description, creation. Cancelling either dialog gives a null result,
 * while a format that cannot be created throws UnsupportedOperation.
 */
#include <norvia/gui/CreateFile.h>

#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/FileDialogs.h>

#include <norvia/Gui.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

namespace norvia::gui {

CreateFile::CreateFile(Gui *gui, dp::DataCatalogWithSelection *, QWidget *parent)
    : m_gui(gui), m_parent(parent)
{
}

dp::DataObjectPtr CreateFile::exec()
{
    if (!m_gui)
        return nullptr;
    const dp::FileProviderOrganizer organizer(m_gui->dataProviders(), false);
    const dp::FileCategoriesList categories = organizer.creatableCategories();
    if (categories.isEmpty())
        return nullptr;
    QStringList filters;
    for (const dp::FileCategory &category : categories)
        filters.append(category.filter());
    QString selected = categories.first().filter();
    QString path = getSaveFileName(m_parent, tr("Новая таблица"), QString(), filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty())
        return nullptr;
    const dp::FileCategory *category = &categories.first();
    for (const dp::FileCategory &candidate : categories)
        if (candidate.filter() == selected)
            category = &candidate;
    // A name typed without a suffix takes the first one of the chosen category: with suffixes csv
    // and txt, 'roads' becomes 'roads.csv'. This must come before the search by suffix below,
    // which needs one to match.
    if (QFileInfo(path).suffix().isEmpty() && !category->suffixes().isEmpty())
        path = utils::assignSuffix(path, category->suffixes().first());
    // The suffix in the path outranks the filter: the first category that has it decides which
    // provider is used. When none has it, the category found by filter stays.
    for (const dp::FileCategory &candidate : categories)
        if (candidate.hasSuffix(QFileInfo(path).suffix())) {
            category = &candidate;
            break;
        }
    dp::DataProvider *provider = category->provider();
    if (!provider)
        return nullptr;
    m_fileName = QFileInfo(path).absoluteFilePath();
    const dp::DataSourcePtr source =
        provider->createDataSource(category->cloneFileDef(QFileInfo(m_fileName)));
    const auto options = source ? source->dataObjectCreationOptions() : std::nullopt;
    if (!options || options->empty())
        throw err::UnsupportedOperation(tr("Файл '%1' не может быть создан").arg(m_fileName));
    // Only the first offered description is used. The reference points into options, which must
    // live until the copy is made.
    const std::shared_ptr<dp::DataObjectSpec> &offered = options->front();
    DataObjectSpecDialogRegistry registry;
    for (plugin::Extension *extension : m_gui->extensionManager()->extensions())
        if (auto *dialogs = qobject_cast<DataObjectSpecDialogExtension *>(extension))
            registry.registerExtension(dialogs);
    if (!registry.showModal(*offered, {m_gui, m_parent, nullptr}))
        return nullptr;
    // The source takes the request over; a table's is copied as the dialog left it.
    std::unique_ptr<dp::DataObjectSpec> spec;
    if (const auto *table = dynamic_cast<const dp::TableSchemaSpec *>(offered.get()))
        spec = std::make_unique<dp::TableSchemaSpec>(*table);
    if (!spec)
        throw err::UnsupportedOperation(tr("Файл '%1' не может быть создан").arg(m_fileName));
    return source->createDataObject(std::move(spec));
}

} // namespace norvia::gui
