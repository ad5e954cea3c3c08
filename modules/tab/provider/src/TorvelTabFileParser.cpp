/*
 * Builds the table schema from a parsed TAB header and writes a header back out from a schema. On
 * loading, initSchema turns the header's fields, plus a geometry and rendition pair when graphics
 * exist, into a normalised m_schema, and the version is then raised if the column types call for
 * it. On saving, the schema is passed in while version, codec, index marks and metadata come from
 * the parser, so a schema change adjusts a copy of the parser before calling save. The coordinate
 * system and bounds are settled from both the header and the MAP file.
 */
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include "MapHeaderSummary.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabSchemaDriver.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystemText.h>
#include <norvia/cs/Exceptions.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/render/TabCoordSystemRecord.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/Text.h>

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <stdexcept>

namespace norvia {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("TorvelTabFileParser", text); }

bool hasArea(const QRectF &rect) { return rect.width() > 0 && rect.height() > 0; }

// Takes a QMetaType id, not a TAB field type. A true result makes versionByAttributeTypes ask for
// at least 900.
bool needsVersion900(int type)
{
    switch (type) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Normalisation renames for the Windows-1251 code page; a table read from
// its header keeps the names its file gives, unless that would repeat a name.
void keepHeaderNames(dp::ModifiedTableSchema &schema, const dp::TableSchema &source)
{
    for (int i = 0; i < schema.count(); ++i) {
        const int from = schema.indexInSource(i);
        if (from < 0)
            continue;
        const QString name = source.attribute(from).name();
        // The check runs against the names as they stand now, including columns not yet visited.
        // With source names A, B normalised to C, A, the first column stays C because A is still
        // taken, and the second then gets B back.
        if (schema.attribute(i).name() == name || schema.names().contains(name))
            continue;
        dp::AttributeDefinitionPtr renamed = schema.attributePtr(i);
        renamed->setName(name);
        schema.setAttribute(i, renamed);
    }
}

} // namespace

TorvelTabFileParser::TorvelTabFileParser() = default;

TorvelTabFileParser::~TorvelTabFileParser() = default;

QFileInfo TorvelTabFileParser::mapFile() const { return utils::findExistingFileWithExtension(tabFile(), QStringLiteral("map")); }

bool TorvelTabFileParser::hasGraphics() const
{
    // Looks at the disk on each call. A Shapefile table can have graphics without a MAP file,
    // which is the case the second branch of pushGeometryAndRendition serves.
    switch (typeSource()) {
    case Native:
    case Dbf:
    case NativeX:
    case Linked:
        return mapFile().exists();
    case Shapefile:
        return utils::findExistingFileWithExtension(tabFile(), QStringLiteral("shp")).exists();
    default:
        return false;
    }
}

QString TorvelTabFileParser::datSuffix() const { return typeSource() == Dbf ? QStringLiteral("dbf") : QStringLiteral("dat"); }

void TorvelTabFileParser::initSchema()
{
    const dp::TableSchemaDriver &driver =
        typeSource() == Dbf ? static_cast<const dp::TableSchemaDriver &>(TabDbfSchemaDriver::instance())
                            : TabSchemaDriver::instance();
    dp::AttributeList list;
    // Simple fields go in first, in header order, with geometry and rendition behind them.
    for (const dp::TabField &field : attributeList())
        list.append(createTabAttribute(field));
    if (hasGraphics())
        pushGeometryAndRendition(list);
    LOG_DEBUG() << tr("Атрибутов: %1").arg(list.size());
    // Geometry counts here too: a header without fields still passes if the table has graphics.
    if (list.isEmpty())
        throw std::logic_error(tr("Необходимо наличие хотя бы одного атрибута.").toStdString());
    const dp::TableSchema source(list);
    dp::ModifiedTableSchema normalized = driver.normalizeSchema(source);
    keepHeaderNames(normalized, source);
    // Each loaded column gets an identity, by which a schema change finds
    // the values of a column the user renamed.
    for (int i = 0; i < normalized.count(); ++i) {
        dp::AttributeDefinitionPtr attribute = normalized.attributePtr(i);
        attribute->setId(dp::AttributeDefinition::newId());
        normalized.setAttribute(i, attribute);
    }
    // Assigned last, so an exception further up leaves the former schema in m_schema.
    m_schema = normalized;
}

void TorvelTabFileParser::initCommon()
{
    initSchema();
    correctVersionByAttributeTypes();
}

// Called after the files on disk have been replaced. The version is corrected last because it
// depends on the new column types. Columns get new ids here, so ids taken from the earlier schema
// no longer match.
void TorvelTabFileParser::reload()
{
    parse();
    initSchema();
    correctVersionByAttributeTypes();
}

dp::AttributeDefinitionPtr TorvelTabFileParser::createTabAttribute(const dp::TabField &field) const
{
    TabSimpleAttributeDefinition *attribute = nullptr;
    if (typeSource() == Dbf) {
        attribute = new TabDbfSimpleAttributeDefinition(field.name(), field.type(), 254, 0);
    } else {
        const bool sized = field.type() == dp::TabFieldType::Char || field.type() == dp::TabFieldType::Decimal;
        attribute = new TabSimpleAttributeDefinition(field.name(), field.type(), sized ? field.length() : 254, 0);
    }
    // The 254 and 0 given to the constructors are only starting values; the header's own length
    // and precision are set here for both table kinds.
    attribute->setLength(field.length());
    attribute->setPrecision(field.precision());
    attribute->setReadOnly(field.readOnly());
    return dp::AttributeDefinitionPtr(attribute);
}

// Used by a schema change to bring a definition of another kind to the table's own, since save and
// the DAT columns pick out only TAB definitions.
dp::AttributeDefinitionPtr TorvelTabFileParser::createTabAttribute(const dp::SimpleAttributeDefinition &definition) const
{
    if (typeSource() == Dbf)
        return dp::AttributeDefinitionPtr(new TabDbfSimpleAttributeDefinition(definition));
    return dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(definition));
}

void TorvelTabFileParser::pushGeometryAndRendition(dp::AttributeList &list) const
{
    auto *geometry = new TabGeometryAttributeDefinition(QStringLiteral("object"));
    dp::AttributeDefinitionPtr geometryPtr(geometry);
    dp::GeoRect geoRect;
    const QFileInfo map = mapFile();
    if (map.exists()) {
        const MapHeaderSummary summary = readMapHeaderSummary(map.absoluteFilePath());
        // Bounds from the header win if they have area; a 0 by 0 rectangle gives way to the one in
        // the MAP file.
        const QRectF base = hasArea(bounds()) ? bounds() : summary.rect;
        const QString text = orvexString();
        if (!text.isEmpty() && orvexType() != cs::sourceTypeToString(cs::CoordSystem::Prj)
            && cs::OrvexFactory::defaultOrvexFactory()) {
            // A system of another kind recorded in the metadata wins over the MAP file's clause.
            try {
                const cs::CoordSystemPtr system = cs::csStringToInternal(orvexType(), text);
                const cs::CoordSystemPtr &mapSystem = summary.coordSystem;
                // The recorded system replaces the MAP file's only when it differs in value or in
                // source type; otherwise geoRect stays without a system and takes the MAP file's
                // below.
                if (system && mapSystem
                    && (!system->isEqual(mapSystem, cs::CoordSystem::CheckInternalRect)
                        || system->sourceData().type != mapSystem->sourceData().type)) {
                    if (!orvexDescription().isEmpty())
                        system->setDescription(orvexDescription());
                    // The rectangle is left empty on purpose; the area check below fills in base.
                    geoRect = dp::GeoRect(QRectF(), system);
                }
            } catch (const cs::CoordSystemException &e) {
                // An unreadable record does not stop loading: the user is notified and the MAP
                // file's system is used.
                NotificationManager::staticPush(tr("Импорт СК из метаданных"), QString::fromStdString(e.what()), 1, 5000);
            }
        }
        if (!geoRect.coordSystem())
            geoRect = dp::GeoRect(geoRect.rect(), summary.coordSystem);
        if (!hasArea(geoRect.rect()))
            geoRect = dp::GeoRect(base, geoRect.coordSystem());
        geometry->setGeoRect(geoRect);
        geometry->setStoreGrid(summary.storeGrid);
    } else {
        cs::CoordSystemPtr system;
        const auto factory = geometry->orvexFactory();
        if (!orvexString().isEmpty() && factory)
            system = factory->createFromPrj(orvexString());
        geometry->setGeoRect(dp::GeoRect(bounds(), system));
    }
    list.append(geometryPtr);
    list.append(dp::AttributeDefinitionPtr(new TabRenditionAttributeDefinition()));
}

// Refreshes only the rectangle of the first geometry attribute, keeping the header's bounds if
// they have area. A schema without geometry is left alone.
void TorvelTabFileParser::updateGeoRect(const QRectF &mapRect)
{
    const auto plan = dp::attributePlan<dp::GeometryAttributeDefinitionImpl>(m_schema);
    if (plan->empty())
        return;
    const int at = plan->front().position;
    dp::AttributeDefinitionPtr attribute = m_schema.attributePtr(at);
    auto *geometry = static_cast<dp::GeometryAttributeDefinitionImpl *>(attribute.data());
    geometry->setBoundingRectF(hasArea(bounds()) ? bounds() : mapRect);
    m_schema.setAttribute(at, attribute);
}

// Never lowers the version: with a date column 300 becomes 900, while 950 stays 950.
int TorvelTabFileParser::versionByAttributeTypes(const dp::TableSchema &schema) const
{
    for (const auto &item : *dp::attributePlan<dp::SimpleAttributeDefinition>(schema)) {
        if (needsVersion900(item.definition->type()))
            return qMax(version(), 900);
    }
    return version();
}

void TorvelTabFileParser::correctVersionByAttributeTypes() { setVersion(versionByAttributeTypes()); }

void TorvelTabFileParser::setMapVersion(int version)
{
    setVersion(version);
    // The given version may be too low for the columns, so the correction has to follow it.
    correctVersionByAttributeTypes();
}

bool TorvelTabFileParser::setCoordSystemRecord(const cs::CoordSystemPtr &system)
{
    // Both are copies, because the call below changes this object and the result compares the
    // state before and after. The caller uses that result to decide whether the header needs
    // rewriting.
    const dp::TabOrvexParams before = coordSystemParams();
    const dp::TabMetadata metadataBefore = metadata();
    render::orvexToMetadata(system, *this);
    const dp::TabOrvexParams &params = coordSystemParams();
    return !(metadataBefore == metadata()) || before.clause != params.clause || before.bounds != params.bounds
           || before.affine != params.affine;
}

// Char with length 20 gives " (20)", Decimal with 10 and 2 gives " (10, 2)"; other types print
// nothing.
void TorvelTabFileParser::printTabTypeParameters(QTextStream &stream, const TabSimpleAttributeDefinition &attribute) const
{
    if (attribute.tabType() == dp::TabFieldType::Char)
        stream << " (" << attribute.length() << ")";
    else if (attribute.tabType() == dp::TabFieldType::Decimal)
        stream << " (" << attribute.length() << ", " << attribute.precision() << ")";
}

void TorvelTabFileParser::save(const dp::TableSchema &schema, QTextStream &stream) const
{
    stream.setCodec(codecFile());
    // The version comes from the schema being written, which may differ from the loaded one; the
    // parser's own version stays unchanged.
    printHeaderBlockImpl(stream, versionByAttributeTypes(schema));
    stream << "Type " << tabTypeSource() << " Charset \"" << dataCharset() << "\"\n";
    const auto fields = dp::attributePlan<TabSimpleAttributeDefinition>(schema);
    stream << " Fields " << int(fields->size()) << "\n";
    for (const auto &item : *fields) {
        const TabSimpleAttributeDefinition &field = *item.definition;
        const QString name = field.name();
        // The codec puts '?' for characters it cannot encode, and such a name is transliterated as
        // a whole.
        stream << "  " << (codecFile()->fromUnicode(name).contains('?') ? utils::translitString(name) : name) << " "
               << dp::tabFieldTypeToString(field.tabType());
        printTabTypeParameters(stream, field);
        // Marks are looked up by the schema's name, not the transliterated one. A name without a
        // mark yields 0 and prints no index.
        if (const int index = m_indexMarks.value(name); index > 0)
            stream << " Index " << index;
        if (field.isReadOnly())
            stream << " ReadOnly";
        stream << ";\n";
    }
    printMetadataBlock(stream);
}

void TorvelTabFileParser::save(const dp::TableSchema &schema, const QFileInfo &file, bool overwrite) const
{
    if (!overwrite && file.exists())
        throw std::logic_error(tr("Файл '%1' существует").arg(file.fileName()).toStdString());
    // QSaveFile writes to a temporary file and renames it on commit, so a failure before that
    // leaves an existing header intact.
    QSaveFile out(file.absoluteFilePath());
    if (!utils::fault::pass(utils::fault::Operation::Create, file.absoluteFilePath()) || !out.open(QIODevice::WriteOnly))
        throw std::logic_error(
            utils::pathOpenError(tr("Не могу создать файл '%1'%2"), file.absoluteFilePath(), QStringLiteral(". ")).toStdString());
    QTextStream stream(&out);
    save(schema, stream);
    // The stream has its own buffer; without this flush the end of the header could miss the
    // commit and a write error could go unseen.
    stream.flush();
    if (stream.status() != QTextStream::Ok || !utils::fault::pass(utils::fault::Operation::Rename, file.absoluteFilePath())
        || !out.commit())
        throw std::logic_error(
            utils::pathOpenError(tr("Не могу создать файл '%1'%2"), file.absoluteFilePath(), QStringLiteral(". ")).toStdString());
}

} // namespace norvia
