#pragma once
// The OGR vector provider. Which GDAL drivers the system uses at all comes
// from three fixed lists of driver names (visible: offered in the file
// dialog; block: used for opening only when named, never by suffix; hidden:
// opened by suffix, offered only among all formats); "ogr.xml" in the data
// folder gives each listed driver its suffixes. The driver table keeps
// GDAL's driver order, so every answer that walks it is the same in every run.

#include <norvia/ogr/OgrExport.h>

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataProviderExtension.h>

#include <ogr_api.h>

#include <QDir>

#include <memory>
#include <vector>

namespace norvia {

class Core;
class OgrDataSource;

class NORVIA_OGR_EXPORT OgrDataProvider : public dp::FileDataProviderWithExportSupport
{
    Q_OBJECT
public:
    static const QString Id;

    enum DriverState { Visible = 0, Block = 1, Hidden = 2 };
    struct DriverEntry
    {
        OGRSFDriverH driver;
        DriverState state;
        QString description;
        QStringList extensions;
    };

    // Both throw err::CouldNotInitializeObject when "ogr.xml" is missing or unreadable.
    explicit OgrDataProvider(const Core *core, QObject *parent = nullptr);
    explicit OgrDataProvider(const QDir &dataDir, QObject *parent = nullptr);

    QString id() const override { return Id; }
    QString displayDescription() const override;
    dp::FileCategoriesList fileTypeCategories() const override;

    // In GDAL's driver order.
    const std::vector<DriverEntry> &drivers() const { return m_drivers; }
    // The names of every driver of the table, then a null pointer: the
    // drivers a file may be identified by.
    std::vector<const char *> allowedDrivers() const;

    // A temporary in-memory SQLite source with UTF-8 text.
    std::shared_ptr<OgrDataSource> createMemoryDataSource();
    // An empty source names a temporary in-memory source; else as the base provider does.
    dp::DataSourcePtr createDataSourceFromJson(const dp::JsonDefinition &definition);
    static std::shared_ptr<dp::DataSourceDefinition> createDataSourceDefinition(const QString &typeName);

    // The shapefile driver hands text over as stored; the file definition's codec decodes it.
    static void setCustomSettings();

    // Exports go to shapefiles: 0 for another destination, 2 for one without codec, else 1.
    int canAcceptDestination(const dp::JsonDefinition &definition) const override;
    // The plain attributes about to be written (for the settings page's warnings).
    void adjustJsonDefinitionFromContext(dp::JsonDefinition &definition, const dp::ProviderExportContext &context) const override;
    // Writes the cursor into the shapefile set the definition names: 2 and
    // nothing written without a codec, 0 (logged) for a destination that is
    // no shapefile, else 1; `count` grows by each feature written. The files
    // appear only when every feature is written.
    dp::OpeningStatus exportFeatures(dp::Cursor &cursor, const dp::ProviderExportContext &context,
                                     dp::JsonDefinition &definition, quint64 &count);

protected:
    dp::OpeningStatus identifyJson_impl(const dp::JsonDefinition &definition) const override;
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &definition) override;
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override;
    // exportFeatures, then the written shapefile opened; null when nothing was written.
    dp::EditableTablePtr exportFeatures_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context,
                                             const dp::JsonDefinition &json, quint64 &count) override;

private:
    void init(const QDir &dataDir);

    std::vector<DriverEntry> m_drivers;
};

// Builds the provider from the data folder of the application's Core.
class NORVIA_OGR_EXPORT OgrDataProviderExtension : public dp::DataProviderExtension
{
    Q_OBJECT
public:
    OgrDataProviderExtension();
    ~OgrDataProviderExtension() override;

    // A new provider over the current data folder (the working folder
    // until Core resolves); throws what the provider's constructor throws.
    OgrDataProvider *createProvider() const;
    // The extension's own provider, made on first use; null while it cannot be made.
    dp::DataProvider *provider() override;
    void onResolved() override;

private:
    QDir m_dir;
    std::unique_ptr<OgrDataProvider> m_provider;
};

} // namespace norvia
