#pragma once
// Raster TAB files that name a kit map: written for an opened map (its
// background colour transparent), and handed back to the kit map provider
// when the framework reads one.

#include "PanoramaData.h"
#include "PanoramaLayerProperties.h"

#include <norvia/dp/TabFileExtension.h>
#include <norvia/dp/TabFileParser.h>

namespace norvia {

// The layer settings of a TAB file's raster block.
dp::RasterDisplaySettings displaySettingsOf(const dp::TabRasterLayerProperties &tab);
// A TAB file's raster block of a layer's settings: opaque, neutral brightness and contrast.
dp::TabRasterLayerProperties tabPropertiesOf(const render::PanoramaLayerProperties &layer);

class PanoramaTabFileParser : public dp::TabFileParser
{
public:
    // Writes tabFile() naming the kit file; throws std::runtime_error when it cannot be written.
    void saveImpl(const QFileInfo &kitFile) const;
    void save() const { saveImpl(externalFile()); }
    // Names the file the object's map was opened from; nothing for null.
    void save(const PanoramaDataObject *data) const;
};

class PanoramaTabFileExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;

    // Raster TAB files naming a map, site, raster, matrix or project; never an exchange file.
    bool isSupport(const dp::TabFileParser &parser) const override;
    QString providerId() const override { return PanoramaDataProvider::Id; }
    // The TAB file itself: the provider follows it to the kit file.
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;

protected:
    int exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *provider) override;
};

} // namespace norvia
