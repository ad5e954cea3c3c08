#pragma once
// The TAB provider's header parser: the table schema of a TAB header, the
// header text of a schema, and the version the schema's field types need.

#include <QHash>
#include <norvia/dp/TabFileParser.h>
#include <norvia/dp/TableSchema.h>

#include <memory>

class QFileInfo;

namespace norvia::cs {
class CoordSystem;
}

namespace norvia {

class TabSimpleAttributeDefinition;

class TorvelTabFileParser : public dp::TabFileParser
{
public:
    TorvelTabFileParser();
    ~TorvelTabFileParser() override;

    // Kinds 1, 4, 7, 8: a MAP file beside the TAB file; kind 3: a shapefile.
    bool hasGraphics() const override;
    // The parameters of a field line: " (30)", " (12, 2)" or nothing.
    virtual void printTabTypeParameters(QTextStream &stream, const TabSimpleAttributeDefinition &attribute) const;

    // The schema of the parsed fields, with "object" and "tr$$_rendition"
    // when the table has graphics; throws std::logic_error without any attribute.
    void initSchema();
    void initCommon();
    // Reads the TAB file again and rebuilds the schema.
    void reload();

    QString datSuffix() const;
    const dp::TableSchema &tableSchema() const { return m_schema; }

    dp::AttributeDefinitionPtr createTabAttribute(const dp::TabField &field) const;
    dp::AttributeDefinitionPtr createTabAttribute(const dp::SimpleAttributeDefinition &definition) const;
    void pushGeometryAndRendition(dp::AttributeList &list) const;
    // The bounds of the schema's geometry attribute: the header's when they
    // have an area, else the given ones of the MAP file.
    void updateGeoRect(const QRectF &mapRect);

    // At least 900 when the schema holds dates, times, date-times or 64-bit integers.
    int versionByAttributeTypes() const { return versionByAttributeTypes(m_schema); }
    int versionByAttributeTypes(const dp::TableSchema &schema) const;
    void correctVersionByAttributeTypes();
    void setMapVersion(int version);

    // Makes the header describe this system (null: none): the clause
    // parameters and, for a system defined by EPSG, PROJ, WKT or Oracle text,
    // metadata items 0-2 (text, kind, description). Any other system clears
    // the three items, so a stale record cannot win over the MAP file's system
    // at reopening. True when the header's record changed (then save it).
    bool setCoordSystemRecord(const std::shared_ptr<cs::CoordSystem> &system);

    // The attribute-index numbers written after the fields of those names
    // (none by default: a save of the table leaves no index file).
    void setIndexMarks(const QHash<QString, int> &marks) { m_indexMarks = marks; }

    void save(const dp::TableSchema &schema, QTextStream &stream) const;
    // Written beside the file and renamed over it, so a failure leaves the old header.
    void save(const dp::TableSchema &schema, const QFileInfo &file, bool overwrite) const;

private:
    QFileInfo mapFile() const;

    dp::TableSchema m_schema;
    QHash<QString, int> m_indexMarks;
};

} // namespace norvia
