/*
 * Here data formats are recognized, opened and used as export targets. A file category ties
 * suffixes to a prototype file definition; a provider uses its categories to decide whether a JSON
 * definition is its own and to build the file definition it opens. The manager keeps plain
 * pointers to registered providers and relies on their destroyed signal to forget them. An export
 * opens its destination through the provider, creates a table there with a normalized schema and
 * then feeds the features into it.
 */
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/TableSchemaDriver.h>

#include <norvia/utils/Exceptions.h>

namespace norvia::dp {

FileCategory::FileCategory(QStringList suffixes, QString name, std::shared_ptr<const FileDefinition> prototype,
                           DataProvider *provider)
    : m_suffixes(std::move(suffixes)), m_name(std::move(name)), m_prototype(std::move(prototype)), m_provider(provider)
{
}

void FileCategory::setExtensions(QStringList suffixes, QStringList preferred)
{
    m_suffixes = std::move(suffixes);
    m_preferredSuffixes = std::move(preferred);
}

bool FileCategory::hasSuffix(const QString &suffix) const
{
    // Suffixes are compared without a dot and without regard to case: "TAB" matches "tab".
    return m_suffixes.contains(suffix, Qt::CaseInsensitive);
}

QString FileCategory::filter() const
{
    QStringList patterns;
    // The result has the form of a Qt file dialog filter: the name "Tables" with the suffixes tab
    // and dbf gives "Tables (*.tab *.dbf)".
    for (const QString &suffix : m_suffixes)
        patterns.append(QStringLiteral("*.") + suffix);
    return QStringLiteral("%1 (%2)").arg(m_name, patterns.join(QLatin1Char(' ')));
}

std::shared_ptr<FileDefinition> FileCategory::cloneFileDef(const QFileInfo &file) const
{
    // Cloning the prototype keeps its concrete definition class and presets; a category without
    // one falls back to a plain FileDefinition. The static cast relies on clone() returning the
    // same kind.
    auto definition = m_prototype ? std::static_pointer_cast<FileDefinition>(m_prototype->clone())
                                  : std::make_shared<FileDefinition>();
    definition->setPath(file.absoluteFilePath());
    return definition;
}

DataProvider::~DataProvider() = default;

OpeningStatus DataProvider::identifyJson_impl(const JsonDefinition &definition) const
{
    // Without file suffixes to go by, a provider accepts only a definition that names its id.
    return JsonController::openWith(definition) == id() ? Opening_Accepted : Opening_Refused;
}

DataSourcePtr DataProvider::openJson_impl(const JsonDefinition &)
{
    return nullptr;
}

DataSourcePtr DataProvider::createDataSource_impl(const DataSourceDefinitionPtr &)
{
    return nullptr;
}

bool DataProvider::serviceOperation_impl(const JsonDefinition &)
{
    return false;
}

OpeningStatus FileDataProvider::identifyJson_impl(const JsonDefinition &definition) const
{
    const QString openWith = JsonController::openWith(definition);
    // A provider named in the definition settles the matter, and the suffix is not looked at.
    // Otherwise the suffix decides, which QFileInfo takes from after the last dot.
    if (!openWith.isEmpty())
        return openWith == id() ? Opening_Accepted : Opening_Refused;
    const QString suffix = QFileInfo(JsonController::source(definition)).suffix();
    for (const FileCategory &category : fileTypeCategories()) {
        if (category.hasSuffix(suffix))
            return Opening_Accepted;
    }
    return Opening_Refused;
}

DataSourcePtr FileDataProvider::openDataSource_impl(const DataSourceDefinitionPtr &definition)
{
    // A definition that is no file definition arrives in openFile_impl as null.
    return openFile_impl(std::dynamic_pointer_cast<FileDefinition>(definition));
}

DataSourcePtr FileDataProvider::openJson_impl(const JsonDefinition &definition)
{
    const QFileInfo file(JsonController::source(definition));
    std::shared_ptr<FileDefinition> fileDefinition;
    for (const FileCategory &category : fileTypeCategories()) {
        if (category.hasSuffix(file.suffix())) {
            // The first category with a matching suffix wins, so the order of the categories
            // matters where they overlap.
            fileDefinition = category.cloneFileDef(file);
            break;
        }
    }
    // This happens when the definition names the provider but the file has a suffix that none of
    // its categories know.
    if (!fileDefinition)
        fileDefinition = std::make_shared<FileDefinition>(file.absoluteFilePath());
    // Set after cloning, so that the mode asked for in the JSON replaces whatever the prototype
    // carried.
    fileDefinition->setAccessMode(JsonController::accessMode(definition));
    return openFile_impl(fileDefinition);
}

ProviderExportSupport::~ProviderExportSupport() = default;

int ProviderExportSupport::canAcceptDestination(const JsonDefinition &definition) const
{
    // dataProvider_impl() is not const, hence the cast; the provider is only queried here.
    const auto *self = const_cast<ProviderExportSupport *>(this)->dataProvider_impl();
    return self && self->identify(definition) != Opening_Refused ? 1 : 0;
}

void ProviderExportSupport::adjustJsonDefinitionFromContext(JsonDefinition &, const ProviderExportContext &) const {}

QString ProviderExportSupport::exportSupportId() const
{
    const auto *self = const_cast<ProviderExportSupport *>(this)->dataProvider_impl();
    return self ? self->id() : QString();
}

namespace {

// Counts the features that pass.
class CountingCursor : public Cursor
{
public:
    // The wrapped cursor is held by reference and must outlive this one.
    explicit CountingCursor(Cursor &inner) : m_inner(inner) {}
    FeaturePtr item() const override { return m_inner.item(); }
    bool moveNext() override
    {
        const bool moved = m_inner.moveNext();
        // Only successful moves count, so reading item() repeatedly or running past the end does
        // not alter the number.
        m_count += moved ? 1 : 0;
        return moved;
    }
    bool atEnd() const override { return m_inner.atEnd(); }
    quint64 count() const { return m_count; }

private:
    Cursor &m_inner;
    quint64 m_count = 0;
};

} // namespace

EditableTablePtr ProviderExportSupport::exportFeatures_impl(Cursor &features, const ProviderExportContext &context,
                                                           const JsonDefinition &json, quint64 &count)
{
    CountingCursor cursor(features);
    DataProvider *provider = dataProvider_impl();
    // Each step yields an empty result if the one before failed. The single test of prototype
    // therefore covers a missing provider, a source that did not open, missing options and options
    // of another kind.
    const DataSourcePtr source = provider ? provider->openJson(json) : nullptr;
    const auto options = source ? source->dataObjectCreationOptions() : std::nullopt;
    // This points into options, which has to live as long as the prototype is used.
    const auto *prototype = options && !options->empty() ? dynamic_cast<const TableSchemaSpec *>(options->front().get())
                                                        : nullptr;
    if (!prototype)
        throw err::UnsupportedOperation(QStringLiteral("Cannot create the export destination %1").arg(JsonController::source(json)));
    const TableSchemaDriver &driver = prototype->driver() ? *prototype->driver() : TableSchemaDriver::instance();
    auto spec = driver.makeSchemaSpec();
    // The target schema takes precedence; if it is empty, the features keep the schema they came
    // with. The driver then normalizes either one for the destination.
    spec->setSchema(driver.normalizeSchema(context.targetSchema.isEmpty() ? context.sourceSchema : context.targetSchema));
    auto table = std::dynamic_pointer_cast<EditableTable>(source->createDataObject(std::move(spec)));
    if (!table)
        throw err::UnsupportedOperation(QStringLiteral("The export destination %1 is no editable table").arg(JsonController::source(json)));
    table->exportCursor(cursor, context);
    // Read only after the export has run the cursor through. If an exception is thrown earlier,
    // the caller's count stays untouched.
    count = cursor.count();
    return table;
}

void DataProviderManager::registerProvider(DataProvider *provider)
{
    // Registering twice is ignored; a second entry would repeat the provider in every listing.
    if (!provider || m_providers.contains(provider))
        return;
    m_providers.append(provider);
    // A provider goes with its extension (an unloaded plug-in, the program's end).
    connect(provider, &QObject::destroyed, this, [this, provider] { unregisterProvider(provider); });
    emit providerRegistered(provider);
}

void DataProviderManager::unregisterProvider(DataProvider *provider)
{
    // When called from the destroyed signal, the derived part of the provider is already gone, so
    // the pointer may be compared and disconnected, but none of the provider's own methods called.
    if (m_providers.removeAll(provider) > 0)
        disconnect(provider, &QObject::destroyed, this, nullptr);
}

DataProvider *DataProviderManager::providerById(const QString &id) const
{
    for (DataProvider *provider : m_providers) {
        // If two providers share an id, the one registered first is found.
        if (provider->id() == id)
            return provider;
    }
    return nullptr;
}

QList<FileDataProvider *> DataProviderManager::fileProviders() const
{
    QList<FileDataProvider *> result;
    for (DataProvider *provider : m_providers) {
        if (auto *file = qobject_cast<FileDataProvider *>(provider))
            result.append(file);
    }
    return result;
}

FileProviderOrganizer::FileProviderOrganizer(const QList<DataProvider *> &providers, bool make_all_creatable)
{
    for (DataProvider *provider : providers) {
        auto *file = qobject_cast<FileDataProvider *>(provider);
        if (!file)
            continue;
        // Taken by value on purpose: the two setters below change the copy and leave the
        // provider's own list alone.
        for (FileCategory category : file->fileTypeCategories()) {
            category.setProvider(file);
            // With make_all_creatable every category is marked, even if its provider cannot create
            // a source.
            category.setCreatable(make_all_creatable || file->canCreateDataSource());
            m_categories.append(category);
        }
    }
}

FileCategoriesList FileProviderOrganizer::creatableCategories() const
{
    FileCategoriesList result;
    for (const FileCategory &category : m_categories) {
        if (category.isCreatable())
            result.append(category);
    }
    return result;
}

FileCategoriesList FileProviderOrganizer::categoriesForExtension(const QString &suffix) const
{
    FileCategoriesList result;
    for (const FileCategory &category : m_categories) {
        // Several providers may serve the same suffix; all their categories are returned, in the
        // order of the providers.
        if (category.hasSuffix(suffix))
            result.append(category);
    }
    return result;
}

QStringList FileProviderOrganizer::filters() const
{
    QStringList result;
    for (const FileCategory &category : m_categories)
        result.append(category.filter());
    return result;
}

} // namespace norvia::dp
