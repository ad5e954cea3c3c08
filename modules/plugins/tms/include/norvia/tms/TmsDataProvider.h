#pragma once
// The tile-service provider ("TmsDataProvider"): a JSON open definition or
// a stored definition becomes a tile source; it decides where sources keep
// their caches. Its extension is ready once the OGR provider is registered.

#include <norvia/dp/DataProviderExtension.h>
#include <norvia/Core.h>
#include <norvia/dp/WebDataProvider.h>

#include <QPointer>

#include <memory>

namespace norvia {

class Core;

class TmsDataProvider : public dp::WebDataProvider
{
    Q_OBJECT
public:
    static const QString Id;

    explicit TmsDataProvider(Core *core = nullptr, QObject *parent = nullptr);

    QString id() const override { return Id; }
    QString displayDescription() const override;
    Core *core() const { return m_core.data(); }

    void setCacheDirParameters(const QString &dir, const QString &prefix);
    // The absolute path of the cache folder of that name (not created here).
    QString fullCachePath(const QString &name) const;

    // A tile service is no bare address: throws err::NotImplementedOperation.
    std::shared_ptr<dp::WebDefinition> createWebDefinition(const QUrl &url) const override;

protected:
    dp::OpeningStatus identifyJson_impl(const dp::JsonDefinition &json) const override;
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &json) override;

private:
    QString m_cacheDir;
    QString m_cachePrefix = QStringLiteral("$$cache$$");
    QPointer<Core> m_core;
};

class TmsProviderExtension : public dp::DataProviderExtension
{
    Q_OBJECT
public:
    TmsProviderExtension();
    ~TmsProviderExtension() override;

    dp::DataProvider *provider() override;
    bool isReady() const override;
    void onResolved() override;

private:
    void readinessCheck();

    QPointer<Core> m_core;
    bool m_ready = false;
    std::unique_ptr<TmsDataProvider> m_provider;
};

} // namespace norvia
