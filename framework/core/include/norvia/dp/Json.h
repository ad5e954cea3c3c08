#pragma once
// Opening by JSON: a definition of what to open (a JSON object), the
// controller that reads and writes its keys, drivers that open it and the
// opener that chooses among them.

#include <norvia/dp/DataProvider.h>

#include <QJsonObject>
#include <QObject>

#include <memory>
#include <vector>

namespace norvia {
class Core;
namespace plugin {
class ExtensionManager;
}
} // namespace norvia

namespace norvia::dp {

class DataCatalog;

class JsonDefinition
{
public:
    JsonDefinition() = default;
    explicit JsonDefinition(QJsonObject object) : m_object(std::move(object)) {}

    const QJsonObject &object() const { return m_object; }
    QJsonObject &object() { return m_object; }
    QJsonValue value(const QString &key) const { return m_object.value(key); }
    void setValue(const QString &key, const QJsonValue &value) { m_object.insert(key, value); }

private:
    QJsonObject m_object;
};

// The framework's keys of a JSON definition.
class JsonController
{
public:
    static QString source(const JsonDefinition &definition);
    static void setSource(JsonDefinition &definition, const QString &path);
    // The provider id the definition is to be opened with; empty for any.
    static QString openWith(const JsonDefinition &definition);
    static void setOpenWith(JsonDefinition &definition, const QString &providerId);
    // The open-with value of a wrapped definition (the source of a TAB file).
    static QString baseOpenWith(const JsonDefinition &definition);
    static void setBaseOpenWith(JsonDefinition &definition, const QString &providerId);
    static QString object(const JsonDefinition &definition);
    static void setObject(JsonDefinition &definition, const QString &name);
    // The coordinate system as a clause or tagged text; empty for none.
    static QString prj(const JsonDefinition &definition);
    static void setPrj(JsonDefinition &definition, const QString &text);
    static QString codec(const JsonDefinition &definition);
    static void setCodec(JsonDefinition &definition, const QString &name);
    static AccessMode accessMode(const JsonDefinition &definition);
    static void setAccessMode(JsonDefinition &definition, AccessMode mode);
    // The provider's own part.
    static QJsonValue data(const JsonDefinition &definition);
    static void setData(JsonDefinition &definition, const QJsonValue &data);
};

// Opens definitions of one provider.
class JsonDriver
{
public:
    // What one opening carries through the call-backs.
    struct OpeningContext
    {
        Core *core = nullptr;
        DataCatalog *catalog = nullptr;
        class AbstractJsonOpener *opener = nullptr;
    };

    explicit JsonDriver(DataProvider *provider) : m_provider(provider) {}
    virtual ~JsonDriver();

    DataProvider *provider() const { return m_provider; }
    virtual QString providerId() const;
    virtual QString displayText() const;
    virtual bool accepts(const JsonDefinition &definition) const;
    // 1 when something was opened, -2 when nothing was.
    virtual int open(const JsonDefinition &definition, const OpeningContext &context);

private:
    DataProvider *m_provider;
};

using JsonDriverPtr = std::shared_ptr<JsonDriver>;

// Finds the drivers that accept a definition, lets the subclass choose and
// open, and reports: 1 opened, 2 also opened, -2 nothing opened or
// cancelled, 0 or -1 no driver.
class AbstractJsonOpener : public QObject
{
    Q_OBJECT
public:
    explicit AbstractJsonOpener(QObject *parent = nullptr);
    ~AbstractJsonOpener() override;

    void addDriver(const JsonDriverPtr &driver);
    // A driver for every provider extension the manager offers, now and later.
    void registerExtensions(plugin::ExtensionManager &manager);
    void registerExtension(class DataProviderExtension *extension);
    void registerProviders(const QList<DataProvider *> &providers);

    int open(const JsonDefinition &definition, Core *core, DataCatalog *catalog);

    // Call-backs, in the order they run.
    virtual JsonDriverPtr chooseDriver(const std::vector<JsonDriverPtr> &candidates) = 0;
    virtual int openWithDriver(const JsonDriverPtr &driver, const JsonDefinition &definition,
                               const JsonDriver::OpeningContext &context) = 0;
    // The objects of a source the driver opened; the object, when it opened one.
    virtual int openObjects(const DataSourcePtr &source, const DataObjectPtr &object,
                            const JsonDriver::OpeningContext &context) = 0;
    virtual void finalizeOpening(const JsonDefinition &definition, const JsonDriver::OpeningContext &context) = 0;

private:
    std::vector<JsonDriverPtr> m_drivers;
};

// The plain opener: the first candidate, the source's first object.
class JsonOpener : public AbstractJsonOpener
{
    Q_OBJECT
public:
    using AbstractJsonOpener::AbstractJsonOpener;

    DataObjectPtr firstDataObject() const { return m_objects.isEmpty() ? nullptr : m_objects.first(); }
    const QList<DataObjectPtr> &dataObjects() const { return m_objects; }

    JsonDriverPtr chooseDriver(const std::vector<JsonDriverPtr> &candidates) override;
    int openWithDriver(const JsonDriverPtr &driver, const JsonDefinition &definition,
                       const JsonDriver::OpeningContext &context) override;
    int openObjects(const DataSourcePtr &source, const DataObjectPtr &object,
                    const JsonDriver::OpeningContext &context) override;
    void finalizeOpening(const JsonDefinition &definition, const JsonDriver::OpeningContext &context) override;

private:
    QList<DataObjectPtr> m_objects;
};

} // namespace norvia::dp
