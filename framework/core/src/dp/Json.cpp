/*
 * Opens the data object that a JSON definition describes, using one of the registered providers.
 * AbstractJsonOpener::open() gathers the drivers that accept the definition, and the subclass
 * picks one and runs it; JsonDriver::open() opens the source and calls back openObjects() on the
 * opener in the context. JsonOpener collects the results in m_objects and adds them to the
 * catalogue after a result of 1. A result of -1 means that no driver fits, and -2 that a later
 * step produced nothing.
 */
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/Json.h>

#include <norvia/plugin/ExtensionManager.h>

#include <algorithm>

namespace norvia::dp {

namespace {

const QString SourceKey = QStringLiteral("source");
const QString OpenWithKey = QStringLiteral("openWith");
const QString BaseOpenWithKey = QStringLiteral("baseOpenWith");
const QString ObjectKey = QStringLiteral("object");
const QString PrjKey = QStringLiteral("prj");
const QString CodecKey = QStringLiteral("codec");
const QString AccessKey = QStringLiteral("access");
const QString DataKey = QStringLiteral("data");

} // namespace

// These getters turn a missing key into an empty string, so an absent value and an empty one look
// alike to callers.
QString JsonController::source(const JsonDefinition &d) { return d.value(SourceKey).toString(); }
void JsonController::setSource(JsonDefinition &d, const QString &path) { d.setValue(SourceKey, path); }
QString JsonController::openWith(const JsonDefinition &d) { return d.value(OpenWithKey).toString(); }
void JsonController::setOpenWith(JsonDefinition &d, const QString &id) { d.setValue(OpenWithKey, id); }
QString JsonController::baseOpenWith(const JsonDefinition &d) { return d.value(BaseOpenWithKey).toString(); }
void JsonController::setBaseOpenWith(JsonDefinition &d, const QString &id) { d.setValue(BaseOpenWithKey, id); }
QString JsonController::object(const JsonDefinition &d) { return d.value(ObjectKey).toString(); }
void JsonController::setObject(JsonDefinition &d, const QString &name) { d.setValue(ObjectKey, name); }
QString JsonController::prj(const JsonDefinition &d) { return d.value(PrjKey).toString(); }
void JsonController::setPrj(JsonDefinition &d, const QString &text) { d.setValue(PrjKey, text); }
QString JsonController::codec(const JsonDefinition &d) { return d.value(CodecKey).toString(); }
void JsonController::setCodec(JsonDefinition &d, const QString &name) { d.setValue(CodecKey, name); }
QJsonValue JsonController::data(const JsonDefinition &d) { return d.value(DataKey); }
void JsonController::setData(JsonDefinition &d, const QJsonValue &data) { d.setValue(DataKey, data); }

AccessMode JsonController::accessMode(const JsonDefinition &d)
{
    // Only the exact word "read" gives read-only; a missing key or other text means read-write.
    return d.value(AccessKey).toString() == QLatin1String("read") ? Access_ReadOnly : Access_ReadWrite;
}

void JsonController::setAccessMode(JsonDefinition &d, AccessMode mode)
{
    d.setValue(AccessKey, mode == Access_ReadOnly ? QStringLiteral("read") : QStringLiteral("write"));
}

JsonDriver::~JsonDriver() = default;

QString JsonDriver::providerId() const
{
    return m_provider ? m_provider->id() : QString();
}

QString JsonDriver::displayText() const
{
    return m_provider ? m_provider->displayDescription() : QString();
}

bool JsonDriver::accepts(const JsonDefinition &definition) const
{
    // A driver without a provider accepts nothing, so open() does not consider it.
    return m_provider && m_provider->identify(definition) != Opening_Refused;
}

int JsonDriver::open(const JsonDefinition &definition, const OpeningContext &context)
{
    const DataSourcePtr source = m_provider ? m_provider->openJson(definition) : nullptr;
    if (!source || !context.opener)
        return -2;
    const QString object = JsonController::object(definition);
    // This stays null when the JSON names no object, and openObjects() then chooses one from the
    // source.
    DataObjectPtr opened;
    // A source that reads its own keys of the JSON opens from all of it.
    if (source->canOpenJson())
        opened = source->openJson(definition);
    else if (!object.isEmpty())
        opened = source->openDataObject(std::make_shared<NamedObjectDefinition>(object));
    return context.opener->openObjects(source, opened, context);
}

AbstractJsonOpener::AbstractJsonOpener(QObject *parent) : QObject(parent) {}

AbstractJsonOpener::~AbstractJsonOpener() = default;

void AbstractJsonOpener::addDriver(const JsonDriverPtr &driver)
{
    // Nulls are dropped here, so the loops over m_drivers can use each entry unchecked.
    if (driver)
        m_drivers.push_back(driver);
}

void AbstractJsonOpener::registerExtensions(plugin::ExtensionManager &manager)
{
    manager.registerExtensionConsumer(new plugin::ExtensionConsumerAdapter<DataProviderExtension, AbstractJsonOpener>(this));
}

void AbstractJsonOpener::registerExtension(DataProviderExtension *extension)
{
    DataProvider *provider = extension->provider();
    addDriver(std::make_shared<JsonDriver>(provider));
    // The driver goes with the extension that owns its provider.
    connect(extension, &QObject::destroyed, this, [this, provider] {
        // The provider pointer is captured beforehand because the extension is already being
        // destroyed when the signal arrives; it is only compared, not followed. Passing this as
        // the context object ends the connection if the opener goes first.
        m_drivers.erase(std::remove_if(m_drivers.begin(), m_drivers.end(),
                                       [provider](const JsonDriverPtr &d) { return d->provider() == provider; }),
                        m_drivers.end());
    });
}

// Nothing removes these drivers when a provider is destroyed, unlike in registerExtension(), so
// the providers must stay alive as long as the opener is in use.
void AbstractJsonOpener::registerProviders(const QList<DataProvider *> &providers)
{
    for (DataProvider *provider : providers)
        addDriver(std::make_shared<JsonDriver>(provider));
}

int AbstractJsonOpener::open(const JsonDefinition &definition, Core *core, DataCatalog *catalog)
{
    std::vector<JsonDriverPtr> candidates;
    const QString openWith = JsonController::openWith(definition);
    for (const auto &driver : m_drivers) {
        // The openWith id narrows the choice but does not overrule a refusal: the named provider
        // must accept the definition as well.
        if (driver->accepts(definition) && (openWith.isEmpty() || driver->providerId() == openWith))
            candidates.push_back(driver);
    }
    if (candidates.empty())
        return -1;
    const JsonDriverPtr chosen = chooseDriver(candidates);
    // The list is not empty here, so a null choice means that the subclass declined to pick.
    if (!chosen)
        return -2;
    return openWithDriver(chosen, definition, JsonDriver::OpeningContext{core, catalog, this});
}

JsonDriverPtr JsonOpener::chooseDriver(const std::vector<JsonDriverPtr> &candidates)
{
    // Registration order decides: of several drivers that accept, the one added first wins.
    return candidates.empty() ? nullptr : candidates.front();
}

int JsonOpener::openWithDriver(const JsonDriverPtr &driver, const JsonDefinition &definition,
                               const JsonDriver::OpeningContext &context)
{
    const int result = driver->open(definition, context);
    // The catalogue is touched only after a full success; other results are passed on unchanged.
    if (result == 1)
        finalizeOpening(definition, context);
    return result;
}

int JsonOpener::openObjects(const DataSourcePtr &source, const DataObjectPtr &object, const JsonDriver::OpeningContext &)
{
    DataObjectPtr opened = object;
    if (!opened) {
        // With no object given, the first one the source lists is opened, so the order of
        // contents() matters. An empty source is a failure.
        const auto definitions = source->contents();
        if (definitions.isEmpty())
            return -2;
        opened = source->openDataObject(definitions.first());
    }
    if (!opened)
        return -2;
    m_objects.append(opened);
    return 1;
}

void JsonOpener::finalizeOpening(const JsonDefinition &, const JsonDriver::OpeningContext &context)
{
    // The catalogue is optional; without one the opened objects are held in m_objects alone.
    if (!context.catalog)
        return;
    for (const DataObjectPtr &object : m_objects) {
        // m_objects is not emptied here, so objects from earlier openings come round again, and
        // this check keeps them from being added twice.
        if (!context.catalog->exists(object.get()))
            context.catalog->add(object);
    }
}

} // namespace norvia::dp
