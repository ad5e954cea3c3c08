#pragma once
// TAB headers that point at OGR sources: headers of shapefiles, KML/KMZ, GML
// and zipped file geodatabases open through the OGR provider (DBF headers
// are the TAB provider's), and OGR tables of those formats and of DBF files
// save as such headers.
//
// A header is written completely into a file beside the target and only then
// renamed over it: a refused or failed save leaves an existing TAB file as it was.

#include <norvia/ogr/OgrExport.h>

#include <norvia/dp/TabFileExtension.h>

namespace norvia {

class NORVIA_OGR_EXPORT OgrTabFileExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;

    // Kinds 3, 15, 16 and 17.
    bool isSupport(const dp::TabFileParser &parser) const override;
    QString providerId() const override;
    // An OgrFileDefinition in the header's data codec.
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;
    // Named by the header's FME table when it has one.
    dp::DataObjectDefinitionPtr objectDefinition(const dp::TabFileParser &parser) const override;
    // Empty for OGR tables of formats without a header; "x.LAYER.tab" for a
    // layer of a source of several layers.
    QFileInfo resultFileInfo(dp::DataObject *object, const QFileInfo &tabFile) const override;

protected:
    // 1 written, 0 a format without a header, 2 no OGR table, 3 no file definition.
    int exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *provider) override;
};

} // namespace norvia
