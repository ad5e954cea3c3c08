/*
 * Opens, creates and lists data objects for scripts. A script's JSON definition is translated into
 * the framework's form and passed to an opener that collects what it opened; the result then goes
 * into the default catalog when one is set. The general open falls back from one provider to the
 * next through openWith, and creation refuses a path that is taken before any provider is called.
 * The core and the default catalog may both be null, and the methods check for that before they
 * use them.
 */
#include <norvia/python/core/ShadowIO.h>

#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/Transactional.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/python/core/CompatibleSchema.h>

#include <norvia/dp/TableSchema.h>
#include <norvia/dp/TableSchemaDriver.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace norvia::python::core {

ShadowIO::ShadowIO(Core *core) : m_core(core) {}

// Throws while a catalog is set, so a catalog in use is not swapped under the objects registered
// in it.
void ShadowIO::setDefaultCatalog(dp::DataCatalog *catalog)
{
    if (m_catalog)
        throw std::runtime_error("DataCatalog is not empty.");
    m_catalog = catalog;
}

namespace {

// The script's keys in the framework's: "src", "dataobject", "provider".
dp::JsonDefinition frameworkDefinition(const QJsonObject &definition)
{
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, definition.value(QStringLiteral("src")).toString());
    // A missing key reads as an empty string, so an absent and an empty name both leave the choice
    // to the framework.
    const QString object = definition.value(QStringLiteral("dataobject")).toString();
    if (!object.isEmpty())
        dp::JsonController::setObject(json, object);
    const QString provider = definition.value(QStringLiteral("provider")).toString();
    if (!provider.isEmpty())
        dp::JsonController::setOpenWith(json, provider);
    return json;
}

// Opens as the program does: a writable table comes with its history,
// journaled beside its file, so that scripts edit it and save.
class HistoryOpener : public dp::JsonOpener
{
public:
    explicit HistoryOpener(QString source) : m_source(std::move(source)) {}

    // Null when nothing was opened through this opener.
    dp::DataObjectPtr first() const { return m_opened.isEmpty() ? nullptr : m_opened.first(); }

    // Returns 1 once an object has been collected and -2 when the source is empty or the object
    // does not open. With no particular object asked for, the first entry of the contents is
    // taken: a source with three tables gives the first.
    int openObjects(const dp::DataSourcePtr &source, const dp::DataObjectPtr &object,
                    const dp::JsonDriver::OpeningContext &) override
    {
        dp::DataObjectPtr opened = object;
        if (!opened) {
            const auto definitions = source->contents();
            if (definitions.isEmpty())
                return -2;
            opened = source->openDataObject(definitions.first());
        }
        if (!opened)
            return -2;
        // A journal can lie beside the data only when the source is an existing file; for other
        // sources a generated name is used.
        const QFileInfo file(m_source);
        m_opened.append(transactional::wrapIfTable(
            opened, file.isFile() ? transactional::logFileFor(file.absoluteFilePath(), *opened)
                                  : transactional::generateLogFileName(QString())));
        return 1;
    }

    // Registers the collected objects, skipping those the catalog holds already.
    void finalizeOpening(const dp::JsonDefinition &, const dp::JsonDriver::OpeningContext &context) override
    {
        if (context.catalog)
            for (const dp::DataObjectPtr &object : m_opened)
                if (!context.catalog->exists(object.get()))
                    context.catalog->add(object);
    }

private:
    QString m_source;
    QList<dp::DataObjectPtr> m_opened;
};

} // namespace

// Takes the definition by value because the fallback loop writes provider ids into it. A
// definition that names a provider gets exactly one attempt, and so does a call without a core,
// which has no list of providers to go through.
std::shared_ptr<dp::DataObject> ShadowIO::open(QJsonObject definition, bool ignoreNonRegisterRaster)
{
    const QString provider = QStringLiteral("provider");
    if (definition.contains(provider) || !m_core)
        return openWith(definition, ignoreNonRegisterRaster);
    // When the provider the framework picks opens nothing (a MIF file, which
    // the TAB provider is asked for first), each other is asked in turn; the
    // first one's complaint is the one reported.
    std::exception_ptr complaint;
    // Both a null result and an exception lead on to the fallback, but only an exception leaves a
    // complaint to report.
    try {
        if (const auto opened = openWith(definition, ignoreNonRegisterRaster))
            return opened;
    } catch (const std::exception &) {
        complaint = std::current_exception();
    }
    for (const dp::DataProvider *candidate : m_core->dataProviders()) {
        // Inserting under the same key replaces the former id, so each pass asks a single
        // provider.
        definition.insert(provider, candidate->id());
        try {
            if (const auto opened = openWith(definition, ignoreNonRegisterRaster))
                return opened;
        } catch (const std::exception &) {
            // Not this provider's data.
        }
    }
    // Null is returned only if the first attempt ended without an exception and no candidate
    // opened the data either.
    if (complaint)
        std::rethrow_exception(complaint);
    return nullptr;
}

std::shared_ptr<dp::DataObject> ShadowIO::openWith(const QJsonObject &definition, bool ignoreNonRegisterRaster)
{
    return callWithTrace([&]() -> std::shared_ptr<dp::DataObject> {
        dp::DataCatalog temporary;
        HistoryOpener opener(definition.value(QStringLiteral("src")).toString());
        if (m_core)
            opener.registerProviders(m_core->dataProviders());
        // The local catalog lives for this call only, so without a default catalog nothing stays
        // registered afterwards.
        dp::DataCatalog *catalog = m_catalog ? m_catalog.data() : &temporary;
        const int result = opener.open(frameworkDefinition(definition), m_core, catalog);
        // 2: the source was open already, nothing new to register.
        if (result != 1 && result != 2)
            return nullptr;
        const dp::DataObjectPtr opened = opener.first();
        // Other kinds of object, and null, fail the cast and skip this test. open catches the
        // exception like any other refusal, tries the remaining providers and rethrows it if none
        // succeeds.
        if (const auto raster = std::dynamic_pointer_cast<dp::Raster>(opened))
            if (!ignoreNonRegisterRaster && !raster->hasTransform())
                throw std::runtime_error(
                    QCoreApplication::translate("QObject", "Отсутствуют точки привязки для растра.").toStdString());
        // The opener may have registered the object already in finalizeOpening; the exists test
        // keeps it from being added twice.
        if (result == 1 && opened && m_catalog && !m_catalog->exists(opened.get()))
            m_catalog->add(opened);
        return opened;
    });
}

// Empty names are left out rather than stored: open tests for the provider key with contains, so
// even an empty value there would switch the fallback off.
std::shared_ptr<dp::DataObject> ShadowIO::openfile(const QString &filepath, const QString &dataobject,
                                                   const QString &provider)
{
    QJsonObject definition{{QStringLiteral("src"), filepath}};
    if (!dataobject.isEmpty())
        definition.insert(QStringLiteral("dataobject"), dataobject);
    if (!provider.isEmpty())
        definition.insert(QStringLiteral("provider"), provider);
    return open(definition, false);
}

namespace {

// Gives an absolute path so that create can compare texts: with /work as the current directory,
// "a.tab" and "/work/a.tab" come out the same. An object that does not come from a file gives an
// empty string.
QString sourceFile(const dp::DataObject &object)
{
    const auto source = object.originalSource();
    const auto file = source ? std::dynamic_pointer_cast<const dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
    return file ? QFileInfo(file->path()).absoluteFilePath() : QString();
}

} // namespace

// The new table is wrapped with a journal named after its path, and that wrapped object is both
// registered and returned, so edits through either go through the history.
std::shared_ptr<dp::DataObject> ShadowIO::create(const QJsonObject &definition)
{
    return callWithTrace([&]() -> std::shared_ptr<dp::DataObject> {
        if (!m_core)
            throw std::runtime_error("Initialized Core not found");
        const QString path = QFileInfo(definition.value(QStringLiteral("src")).toString()).absoluteFilePath();
        // Checked before the provider touches a file: an open table's files stay as they are.
        if (m_catalog)
            for (const dp::DataObjectRefPtr &ref : m_catalog->allDataObjectRefs())
                if (ref->dataObject() && sourceFile(*ref->dataObject()) == path)
                    throw std::logic_error(
                        QCoreApplication::translate("QObject",
                                                    "Объект с аналогичными параметрами уже присутствует в каталоге (%1)")
                            .arg(ref->dataObject()->name())
                            .toStdString());
        // This catches files that no catalog object stands for; an existing file is refused, not
        // overwritten.
        if (QFileInfo::exists(path))
            throw std::runtime_error(QStringLiteral("File '%1' already exist").arg(path).toStdString());
        const QString providerId = definition.value(QStringLiteral("provider")).toString();
        dp::DataProvider *provider = nullptr;
        for (dp::DataProvider *candidate : m_core->dataProviders())
            if (candidate->id() == providerId)
                provider = candidate;
        if (!provider)
            throw std::runtime_error(QStringLiteral("Could not find provider with id: '%1'.").arg(providerId).toStdString());
        const dp::DataSourcePtr source = provider->createDataSource(std::make_shared<dp::FileDefinition>(path));
        // The first creation option that is a table schema is taken. A null source, no options, or
        // options of other kinds all leave this null and end in the error below.
        std::shared_ptr<dp::TableSchemaSpec> offered;
        if (const auto options = source ? source->dataObjectCreationOptions() : std::nullopt)
            for (const auto &option : *options)
                if ((offered = std::dynamic_pointer_cast<dp::TableSchemaSpec>(option)))
                    break;
        if (!offered)
            throw std::runtime_error("Could not create dataobject");
        const dp::TableSchemaDriver &driver = offered->driver() ? *offered->driver() : dp::TableSchemaDriver::instance();
        // A fresh spec is filled and the offered one is left as it was; only its codec is carried
        // over. The script's schema goes through the driver's normalization first, so the source
        // receives the normalized form.
        std::unique_ptr<dp::TableSchemaSpec> spec = driver.makeSchemaSpec();
        spec->setCodec(offered->codec());
        spec->setSchema(driver.normalizeSchema(dp::TableSchema(
            attributesOf(definition.value(QStringLiteral("schema")).toObject(), driver))));
        const dp::DataObjectPtr created = source->createDataObject(std::move(spec));
        if (!created)
            throw std::runtime_error("Could not create dataobject");
        const dp::DataObjectPtr table = transactional::wrapIfTable(created, transactional::logFileFor(path, *created));
        if (m_catalog)
            m_catalog->add(table);
        return table;
    });
}

// The names come from the source of the first object opened, so an opening that yields no object
// gives an empty list. The temporary catalog keeps a mere listing out of the default one, and
// entries without a name are skipped.
QStringList ShadowIO::read_contents(const QJsonObject &definition)
{
    return callWithTrace([&] {
        QStringList names;
        dp::DataCatalog temporary;
        dp::JsonOpener opener;
        if (m_core)
            opener.registerProviders(m_core->dataProviders());
        opener.open(frameworkDefinition(definition), m_core, &temporary);
        const dp::DataObjectPtr first = opener.firstDataObject();
        if (const auto source = first ? first->originalSource() : nullptr)
            for (const dp::DataObjectDefinitionPtr &entry : source->contents())
                if (const auto *named = dynamic_cast<const dp::NamedObjectDefinition *>(entry.get()))
                    names.append(named->name());
        return names;
    });
}

QStringList ShadowIO::providers() const
{
    QStringList result;
    if (m_core)
        for (const dp::DataProvider *provider : m_core->dataProviders())
            result.append(provider->id());
    return result;
}

// The map is sorted by id, so its order can differ from that of providers().
QMap<QString, QString> ShadowIO::providersInfo() const
{
    QMap<QString, QString> result;
    if (m_core)
        for (const dp::DataProvider *provider : m_core->dataProviders())
            result.insert(provider->id(), provider->displayDescription());
    return result;
}

// "norvia" in any letter case gives 0; any other name, the empty one included, gives 1.
int ShadowIO::sqlDialectForName(const QString &name)
{
    return name.compare(QLatin1String("norvia"), Qt::CaseInsensitive) == 0 ? 0 : 1;
}

} // namespace norvia::python::core

// The pointer leaves as void, so a caller must cast it back to Core before casting further, as
// tableLayerOf does.
extern "C" void *norvia_pendrel_core()
{
    return norvia::serviceLocator.get<norvia::Core>();
}
