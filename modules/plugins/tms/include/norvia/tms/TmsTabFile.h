#pragma once
// TILESERVER TAB files: a TAB header of Type "TILESERVER" naming an XML
// companion (root TileServerInfo, Type "QuadKey" or "LevelRowColumn") that
// holds the template, levels, tile size and attribution. WMTS pairs share
// the frame with another Type; they are not claimed here.

#include <norvia/dp/Json.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/tms/TmsDefinition.h>

#include <QDir>
#include <QDomDocument>

namespace norvia {

struct TileServerXml
{
    QDomDocument document;
    QDomElement root;
};

// A file of another suffix than xml gives a null root; an unreadable or
// malformed xml file throws std::logic_error.
TileServerXml loadTileServerXml(const QFileInfo &info);

class TmsTabFileExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;

    bool isSupport(const dp::TabFileParser &parser) const override;
    QString providerId() const override;
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;
    // Named by the TAB file's base name.
    dp::DataObjectDefinitionPtr objectDefinition(const dp::TabFileParser &parser) const override;
    dp::DataObjectPropertiesPtr objectProperties(const dp::TabFileParser &parser) const override;

    static void initSourceDefinition(TmsDefinition *definition, const dp::TabFileParser &parser);
    static dp::JsonDefinition sourceJsonDefinition(const dp::TabFileParser &parser);
    // Writes name.tab and name.xml (name: the JSON's object) into dir, each
    // beside and renamed over. Throws std::logic_error without a system and
    // std::runtime_error with the path and reason when a file cannot be written.
    static void write(const QDir &dir, const dp::JsonDefinition &json);

protected:
    int exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *provider) override;
};

} // namespace norvia
