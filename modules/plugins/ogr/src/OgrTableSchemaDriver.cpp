/*
 * Sets the rules a table schema must meet to be stored through OGR, with a stricter variant for
 * shapefiles. The driver offers attribute prototypes, types and limits for editing, lists the
 * errors of a schema, and rearranges a schema into the order geometry, style, plain fields. The
 * shapefile variant builds on the general one: it swaps the geometry prototype and adds a check of
 * field names, whose result depends on the text codec.
 */
#include <norvia/ogr/OgrTableSchemaDriver.h>

#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRenditionAttributeDefinition.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>

#include <norvia/decimal/QDecNumber.h>
#include <norvia/utils/BoundedText.h>

#include <QCoreApplication>
#include <QTextCodec>

namespace norvia {

namespace {

// Texts are looked up in the "QObject" context; one filed under another context comes back
// untranslated.
QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// The id of the decimal type is obtained at run time, so this is a comparison and not a switch
// over constants.
bool isFloating(int type)
{
    return type == QMetaType::Double || type == QDecNumber::registerMetaType();
}

// DBF field names hold at most 10 bytes.
constexpr int ShpNameBytes = 10;

} // namespace

OgrSchemaSpec::~OgrSchemaSpec() = default;

OgrTableSchemaDriver::OgrTableSchemaDriver() : m_codec(QTextCodec::codecForName("UTF-8")) {}

// A null codec is refused and the previous one, UTF-8 at first, stays in use.
bool OgrTableSchemaDriver::setTextCodec(QTextCodec *codec)
{
    if (!codec)
        return false;
    m_codec = codec;
    return true;
}

// The order matters: ShpTableSchemaDriver replaces the entry at index 1, which has to remain the
// geometry.
dp::AttributeList OgrTableSchemaDriver::attributePrototypes() const
{
    return {dp::AttributeDefinitionPtr(new OgrSimpleAttributeDefinition()),
            dp::AttributeDefinitionPtr(new OgrGeometryAttributeDefinition())};
}

// The spec starts from an empty schema and the codec set at this moment.
std::unique_ptr<dp::TableSchemaSpec> OgrTableSchemaDriver::makeSchemaSpec() const
{
    return std::make_unique<OgrSchemaSpec>(this, dp::TableSchema(), m_codec);
}

std::vector<int> OgrTableSchemaDriver::allowedSimpleTypes() const
{
    // A non-empty m_allowedTypes replaces the default list entirely; it does not extend it.
    if (!m_allowedTypes.empty())
        return m_allowedTypes;
    return {QMetaType::Int,   QMetaType::LongLong, QMetaType::Double,
            QMetaType::QString, QMetaType::QDate, QDecNumber::registerMetaType()};
}

int OgrTableSchemaDriver::allowedMaxLength(QMetaType::Type type) const
{
    return isFloating(type) ? 17 : dp::TableSchemaDriver::allowedMaxLength(type);
}

int OgrTableSchemaDriver::allowedMaxPrecision(QMetaType::Type type, int length) const
{
    // The length plays no part for floating types: the limit is 16 whichever length is passed.
    return isFloating(type) ? 16 : dp::TableSchemaDriver::allowedMaxPrecision(type, length);
}

dp::AttributeResult OgrTableSchemaDriver::makeSimpleAttribute(const QString &name, QMetaType::Type type) const
{
    auto *attribute = new OgrSimpleAttributeDefinition();
    // The object is wrapped at once; the raw pointer stays only to reach the setters of the
    // concrete class.
    dp::AttributeDefinitionPtr result(attribute);
    attribute->setName(name);
    attribute->setType(type);
    return {result, {}};
}

dp::AttributeResult OgrTableSchemaDriver::makeGeometryAttribute(const QString &name) const
{
    auto *attribute = new OgrGeometryAttributeDefinition();
    dp::AttributeDefinitionPtr result(attribute);
    attribute->setName(name);
    return {result, {}};
}

QStringList OgrTableSchemaDriver::schemaErrors(const dp::TableSchema &schema) const
{
    // The checks of the base come first. No geometry at all is no error here; with two or more
    // only their number is reported, and the coordinate system is checked just for a single one.
    QStringList errors = dp::TableSchemaDriver::schemaErrors(schema);
    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
    if (geometries->size() > 1)
        errors << tr("В таблице этого типа не может быть более 1 геометрии");
    else if (geometries->size() == 1 && !geometries->front().definition->coordSystem())
        errors << tr("Не указана координатная система");
    return errors;
}

dp::ModifiedTableSchema OgrTableSchemaDriver::normalizeSchema_impl(const dp::TableSchema &schema) const
{
    const auto plain = dp::attributePlan<dp::SimpleAttributeDefinition>(schema);
    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
    const auto styles = dp::attributePlan<dp::RenditionAttributeDefinition>(schema);

    // The two lists run in parallel: sources[i] is the position in the given schema of what became
    // attributes[i]. With a plain field at 0 and a geometry at 1, the geometry comes first and
    // sources is 1, 0.
    dp::AttributeList attributes;
    QVector<int> sources;
    // A layer stores one geometry and one style; further ones are dropped.
    if (!geometries->empty()) {
        auto *geometry = new OgrGeometryAttributeDefinition();
        attributes.append(dp::AttributeDefinitionPtr(geometry));
        geometry->copyFrom(*geometries->front().definition);
        sources.append(geometries->front().position);
    }
    if (!styles->empty()) {
        // Unlike the geometry, the style is a new definition with nothing copied into it; only its
        // position is kept.
        attributes.append(dp::AttributeDefinitionPtr(new OgrRenditionAttributeDefinition()));
        sources.append(styles->front().position);
    }
    // Counts plain fields alone, so the first of them gets index 0 even behind a geometry and a
    // style.
    int fieldIndex = 0;
    for (const auto &item : *plain) {
        attributes.append(dp::AttributeDefinitionPtr(new OgrSimpleAttributeDefinition(*item.definition, fieldIndex++)));
        sources.append(item.position);
    }
    return dp::ModifiedTableSchema(attributes, sources);
}

dp::AttributeList ShpTableSchemaDriver::attributePrototypes() const
{
    dp::AttributeList prototypes = OgrTableSchemaDriver::attributePrototypes();
    prototypes[1] = dp::AttributeDefinitionPtr(new ShpGeometryAttributeDefinition());
    return prototypes;
}

QStringList ShpTableSchemaDriver::schemaErrors(const dp::TableSchema &schema) const
{
    // Only simple attributes go through the name check; the name of the geometry does not.
    return OgrTableSchemaDriver::schemaErrors(schema)
           + shpAttributeNameErrors(*dp::attributeNames<dp::SimpleAttributeDefinition>(schema));
}

QString ShpTableSchemaDriver::normalizeName(const QString &name) const
{
    // Encodes the name into at most 10 bytes and decodes it back. In UTF-8 a Cyrillic letter takes
    // two bytes, so "Население" comes back as "Насел".
    return textCodec()->toUnicode(utils::fromUnicode(name, ShpNameBytes, textCodec()));
}

QStringList ShpTableSchemaDriver::shpAttributeNameErrors(const QStringList &names) const
{
    QString firstCut;
    int longNames = 0;
    for (const QString &name : names) {
        const QString normalized = normalizeName(name);
        // Any name that the round trip changes counts here, and the first one in list order serves
        // as the example in the message.
        if (normalized == name)
            continue;
        if (longNames++ == 0)
            firstCut = normalized;
    }
    if (longNames == 0)
        return {};
    QStringList errors;
    // This arg() fills all three places in one pass, so a percent sign with a digit in a field
    // name is not taken for a place.
    errors << tr("Имя \"%0...\" слишком длинное для формата %1 в кодировке %2 и будет усечено при записи")
                  .arg(QStringLiteral("<b>%1</b>").arg(firstCut), QStringLiteral("SHP"),
                       QString::fromLatin1(textCodec()->name()));
    if (longNames > 1)
        errors << tr("Всего длинных имен %0 шт.").arg(longNames);
    return errors;
}

} // namespace norvia
