/*
 * Turns one table row into a feature by joining a DBF record with the map object whose id is the
 * row number plus one. The constructor works out, once, which columns and graphics the requested
 * names need, and readData then takes the path for that mode. takeGraphics and readWithGraphics
 * split the full read in two, so the map part can be fetched apart from the attributes. A spent
 * feature can be passed in and refilled. Const methods still change m_spareGeometry and the cached
 * style, so simultaneous reads through one reader need outside locking.
 */
#include <norvia/tab/provider/TabFeatureReader.h>

#include <norvia/tab/provider/TabAttributeDefinition.h>

#include <norvia/Logger.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/Transform.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/render/Style.h>
#include <norvia/serialization/Serializable.h>

#include <algorithm>
#include <stdexcept>

namespace norvia {

namespace {

const QString RenditionName = QStringLiteral("tr$$_rendition");

QVariant serializableValue(std::shared_ptr<serialization::Serializable> value)
{
    return QVariant::fromValue(std::move(value));
}

} // namespace

bool TabDbfFeatureReader::Context::exists() const
{
    return row >= 0 && row < table.recordCount();
}

bool TabDbfFeatureReader::Context::seekMap() const
{
    return map.seek(row + 1) && map.currFeatureId() >= 0;
}

TabDbfFeatureReader::TabDbfFeatureReader(const dp::TableSchema &schema, QStringList names)
{
    const bool hasGeometryAttribute = !dp::attributeNames<dp::GeometryAttributeDefinition>(schema)->isEmpty();
    const bool asksGeometry = names.contains(QStringLiteral("object"), Qt::CaseInsensitive)
        || names.contains(QStringLiteral("obj"), Qt::CaseInsensitive);
    // Asking for the geometry brings the style along, unless it is already listed; without the
    // extra column m_renditionIndex would be -1 and fillRendition would do nothing.
    if (asksGeometry && hasGeometryAttribute && !names.contains(RenditionName, Qt::CaseInsensitive))
        names.append(RenditionName);

    m_schema = dp::ModifiedTableSchema(schema, names, Qt::CaseInsensitive);
    // The style goes by its exact name; other names match in any case.
    m_renditionIndex = m_schema.tryIndexOf(RenditionName, Qt::CaseSensitive);

    const auto simple = dp::attributePlan<dp::SimpleAttributeDefinition>(m_schema);
    const auto geometries = dp::attributePlan<TabGeometryAttributeDefinition>(m_schema);
    if (!geometries->empty()) {
        m_geometryIndex = geometries->front().position;
        m_geometryDefinition = geometries->front().definition;
    }
    for (const auto &item : *simple) {
        const int source = m_schema.indexInSource(item.position);
        if (source < 0)
            continue;
        // Indexed by source column, holding the position in the requested schema, or -1 for a
        // column nobody asked for. Example: position 1 from source 3 and position 2 from source 1
        // give [-1, 2, -1, 1].
        while (m_positionOfSource.size() <= source)
            m_positionOfSource.append(-1);
        const SimpleField field{item.position, source, item.definition->type()};
        // A source column is decoded into one position; further requests for it are copied from
        // there afterwards.
        if (m_positionOfSource[source] >= 0) {
            m_repeatedFields.append(field);
            continue;
        }
        m_simpleFields.append(field);
        m_positionOfSource[source] = item.position;
    }
    const bool hasGraphic = m_geometryDefinition ? true : m_renditionIndex != -1;
    const bool hasSimple = !simple->empty();
    // Two flags packed into a number: 0 for neither, 1 for graphics, 2 for attributes, 3 for both.
    // ReadMode's values must follow this numbering.
    m_mode = ReadMode(2 * int(hasSimple) + int(hasGraphic));
}

dp::FeaturePtr TabDbfFeatureReader::readData(map::MapReadFile &map, dbf::DbfTable &table, int row) const
{
    dp::FeaturePtr none;
    return readData(map, table, row, none);
}

// spare is a feature of this reader's schema that the caller no longer needs. In the modes that
// read values, a successful read moves it out and returns it refilled, so anyone else still
// holding it would see its values change; an empty one makes the reader create a new feature.
dp::FeaturePtr TabDbfFeatureReader::readData(map::MapReadFile &map, dbf::DbfTable &table, int row,
                                             dp::FeaturePtr &spare) const
{
    const Context context{map, table, row, &spare};
    switch (m_mode) {
    case Graphical:
        return readGraphical(context);
    case Attributical:
        return readAttributical(context);
    case Full:
        return readFull(context);
    default:
        return readEmpty(context);
    }
}

dp::FeaturePtr TabDbfFeatureReader::readEmpty(const Context &context) const
{
    if (!context.exists() || context.table.isRecordDeleted(context.row))
        return nullptr;
    return makeBlankFeature(context.row);
}

dp::FeaturePtr TabDbfFeatureReader::readGraphical(const Context &context) const
{
    if (!context.exists())
        return nullptr;
    auto feature = blankFeature(context);
    if (context.seekMap()) {
        const auto &current = context.map.getCurrGeometry();
        fillGeometry(*feature, current.geometry);
        fillRendition(*feature, current.style);
        if (!current.geometry && context.table.isRecordDeleted(context.row))
            return nullptr;
    }
    return feature;
}

dp::FeaturePtr TabDbfFeatureReader::readAttributical(const Context &context) const
{
    // The row is decoded into the spare's values, reusing their storage.
    const bool reused = context.spare && *context.spare;
    dp::FeaturePtr feature = reused ? std::move(*context.spare) : makeBlankFeature(context.row);
    // A DBF with fewer fields than the schema expects limits the decoding: 4 mapped columns and 3
    // fields decode 3, and the fourth is skipped in the loops below as well.
    const int decoded = std::min(m_positionOfSource.size(), context.table.fieldCount());
    bool deleted = false;
    context.table.readFields(context.row, feature->valuesToDecodeInto(), m_positionOfSource.constData(), decoded, deleted);
    if (checkDbfReadError(context.table, context.row) || deleted) {
        if (reused)
            *context.spare = std::move(feature);
        return nullptr;
    }
    // Its geometry value comes out to take the next geometry in place.
    if (reused && m_geometryIndex >= 0)
        feature->exchangeAttribute(m_geometryIndex, m_spareGeometry);
    // Decoding has already written into the feature, so the reset gets the same position list, to
    // spare those values while setting the new id.
    feature->resetKeeping(QVariant(context.row), m_positionOfSource.constData(), decoded);
    for (const SimpleField &field : m_simpleFields) {
        // A value of the attribute's own type is what normalizing would leave.
        const QVariant &value = feature->getAttribute(field.position);
        if (field.source < decoded && value.userType() != field.type)
            feature->setAttribute(field.position, QVariant(value));
    }
    for (const SimpleField &field : m_repeatedFields) {
        if (field.source < decoded)
            feature->setAttribute(field.position, feature->getAttribute(m_positionOfSource[field.source]), true);
    }
    return feature;
}

dp::FeaturePtr TabDbfFeatureReader::readFull(const Context &context) const
{
    auto feature = readAttributical(context);
    if (feature && context.seekMap())
        fillGraphics(*feature, context.map);
    return feature;
}

// Holds the geometry and style by shared pointer, so they outlast the map reader's move to another
// row. In modes other than Full, or without an object, found stays false.
TabDbfFeatureReader::Graphics TabDbfFeatureReader::takeGraphics(map::MapReadFile &map, dbf::DbfTable &table,
                                                                 int row) const
{
    Graphics graphics;
    const Context context{map, table, row};
    if (m_mode != Full || !context.seekMap())
        return graphics;
    const auto &current = map.getCurrGeometry();
    graphics.found = true;
    graphics.geometry = current.geometry;
    graphics.style = current.style;
    return graphics;
}

// The map isn't read here: graphics must come from takeGraphics for the same row, which is not
// checked.
dp::FeaturePtr TabDbfFeatureReader::readWithGraphics(map::MapReadFile &map, dbf::DbfTable &table, int row,
                                                     dp::FeaturePtr &spare, const Graphics &graphics) const
{
    auto feature = readAttributical(Context{map, table, row, &spare});
    if (feature && graphics.found) {
        fillGeometry(*feature, graphics.geometry);
        fillRendition(*feature, graphics.style);
    }
    return feature;
}

dp::FeaturePtr TabDbfFeatureReader::makeBlankFeature(int row) const
{
    return std::make_shared<dp::Feature>(m_schema, QVariant(row));
}

dp::FeaturePtr TabDbfFeatureReader::blankFeature(const Context &context) const
{
    if (!context.spare || !*context.spare)
        return makeBlankFeature(context.row);
    dp::FeaturePtr feature = std::move(*context.spare);
    // Its geometry value comes out to take the next geometry in place.
    if (m_geometryIndex >= 0)
        feature->exchangeAttribute(m_geometryIndex, m_spareGeometry);
    feature->reset(QVariant(context.row));
    return feature;
}

void TabDbfFeatureReader::fillGeometry(dp::Feature &feature, const std::shared_ptr<geometry::Geometry> &geometry) const
{
    if (!geometry || !m_geometryDefinition)
        return;
    std::shared_ptr<geometry::Geometry> value = geometry;
    // Converts when the definition overrides the system and the geometry knows its own. A failed
    // transform is logged and leaves a null geometry value; the rest of the feature is still
    // returned.
    if (m_geometryDefinition->overrideCoordSystem() && geometry->coordSystem()) {
        try {
            value = std::shared_ptr<geometry::Geometry>(geometry->transformed(m_geometryDefinition->coordSystem()));
        } catch (const geometry::TransformError &error) {
            LOG_ERROR() << error.what();
            value.reset();
        }
    }
    // Filled in place, a value of its own takes neither an allocation nor the type registry's lock.
    static const int serializableType = qMetaTypeId<std::shared_ptr<serialization::Serializable>>();
    // m_spareGeometry holds this type after blankFeature or readAttributical has swapped out an
    // earlier geometry value; in other cases, such as a brand-new feature, a fresh value is set.
    // The cast below relies on this check.
    if (m_spareGeometry.userType() != serializableType) {
        feature.setAttribute(m_geometryIndex, serializableValue(std::move(value)), true);
        return;
    }
    *static_cast<std::shared_ptr<serialization::Serializable> *>(m_spareGeometry.data()) = std::move(value);
    // The swap puts the new geometry into the feature; clearing then drops what came back, so the
    // reader doesn't keep it alive.
    feature.exchangeAttribute(m_geometryIndex, m_spareGeometry);
    m_spareGeometry.clear();
}

void TabDbfFeatureReader::fillRendition(dp::Feature &feature, const std::shared_ptr<render::Style> &style) const
{
    if (m_renditionIndex == -1)
        return;
    // A copy of the last value shares its data: no allocation.
    if (!style || style.get() != m_lastStyle) {
        // m_lastStyleValue shares ownership of the style, so its address can't be reused by
        // another style while cached, and comparing pointers tells styles apart. A null style is
        // rebuilt each time.
        m_lastStyleValue = serializableValue(style);
        m_lastStyle = style.get();
    }
    // Always of the attribute's own type (a serializable), so normalizing leaves it as it is.
    feature.setAttribute(m_renditionIndex, m_lastStyleValue, true);
}

bool TabDbfFeatureReader::fillGraphics(dp::Feature &feature, map::MapReadFile &map) const
{
    const auto &current = map.getCurrGeometry();
    fillGeometry(feature, current.geometry);
    fillRendition(feature, current.style);
    // Tells whether the map object had a geometry; it is true even if the transform failed and the
    // attribute got a null.
    return current.geometry != nullptr;
}

// A read error costs one row: it is logged, cleared and reported as true, and the caller returns
// no feature. Any other error code throws and is not cleared here.
bool TabDbfFeatureReader::checkDbfReadError(dbf::DbfTable &table, int row)
{
    const int code = table.errorCode();
    if (code == dbf::NoError)
        return false;
    if (code == dbf::ReadError) {
        LOG_ERROR() << QStringLiteral("DBF: Не удалось прочитать запись номер %0").arg(row);
        table.resetError();
        return true;
    }
    throw std::runtime_error(QStringLiteral("DBF: Код ошибки %0").arg(code).toStdString());
}

} // namespace norvia
