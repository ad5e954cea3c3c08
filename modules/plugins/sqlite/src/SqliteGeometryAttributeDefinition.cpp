/*
 * Translates between the texts that describe a SQLite column and the values the program works
 * with. The geometry half maps names of storage formats, geometry types and dimensions to numbers,
 * wraps a column expression in the matching SpatiaLite function and tells which geometries a
 * column accepts. The other half, SqliteFieldInfo, derives a field type, length and precision from
 * a declared SQL type.
 */
#include "SqliteGeometryAttributeDefinition.h"

#include <norvia/decimal/QDecNumber.h>

#include <QRegularExpression>

namespace norvia {

SqliteGeometryAttributeDefinition::FormatGeometry
SqliteGeometryAttributeDefinition::formatGeometryFromText(const QString &text)
{
    static const char *const names[] = {"WKT", "WKB", "FGF", "Spatialite", "GPKG"};
    for (int i = 0; i < 5; ++i) {
        // The names stand in the order of the enumeration, one behind it because FormatNone is 0:
        // "WKB" at index 1 gives FormatWkb, 2. A new format has to be added at the same place in
        // both.
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return FormatGeometry(i + 1);
    }
    return FormatNone;
}

int SqliteGeometryAttributeDefinition::typeGeometryFromText(const QString &text)
{
    static const std::pair<const char *, int> types[] = {
        {"POINT", 1},      {"LINESTRING", 2},      {"GAIA_POLYGON", 3},       {"POLYGON", 3},  {"MULTIPOINT", 4},
        {"MULTILINESTRING", 5}, {"MULTIPOLYGON", 6}, {"GEOMETRYCOLLECTION", 7}, {"GEOMETRY", 8}};
    for (const auto &[name, number] : types) {
        if (text == QLatin1String(name))
            return number;
    }
    return 0;
}

void SqliteGeometryAttributeDefinition::setDimensionFromString(const QString &text)
{
    static const std::pair<const char *, DimensionKind> kinds[] = {{"XY", XY}, {"XYZ", XYZ}, {"XYZM", XYZM}, {"XYM", XYM}};
    for (const auto &[name, kind] : kinds) {
        if (text == QLatin1String(name))
            m_dimension = kind;
    }
}

QString SqliteGeometryAttributeDefinition::expressionToInternal(const QString &expression) const
{
    switch (m_format) {
    case FormatWkt:
        return QStringLiteral("GeomFromText(%1)").arg(expression);
    case FormatWkb:
        return QStringLiteral("GeomFromWKB(%1)").arg(expression);
    case FormatFgf:
        return QStringLiteral("GeomFromFGF(%1)").arg(expression);
    case FormatGpkg:
        return QStringLiteral("GeomFromGPB(%1)").arg(expression);
    default:
        return expression;
    }
}

SqliteFieldInfo::SqliteFieldInfo(const QString &declaredType)
{
    // Blanks in the pattern are layout only. At one position the earlier alternative wins, so the
    // bare VARCHAR stands last and catches just what has no length.
    static const QRegularExpression pattern(
        QStringLiteral("(INT) | (REAL|FLOA|DOUB) | CHARACTER\\((\\d+)\\) | VARCHAR\\((\\d+)\\) | NCHAR\\((\\d+)\\)"
                       " | (CLOB|TEXT) | (NUMERIC) | DECIMAL\\((\\d+),\\s*(\\d+)\\) | (^CHAR)\\((\\d+)\\) | (VARCHAR)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::ExtendedPatternSyntaxOption);
    const QRegularExpressionMatch match = pattern.match(declaredType);
    // An unrecognised type such as BLOB leaves all three fields at 0.
    if (!match.hasMatch())
        return;
    // The highest captured group tells the alternative. DECIMAL(10,2) fills groups 8 and 9, so the
    // loop stops at 9 with length 10 and precision 2; CHAR(5) fills 10 and 11 and stops at 11.
    int group = 12;
    while (group > 0 && match.capturedStart(group) < 0)
        --group;
    const int decimal = qMetaTypeId<QDecNumber>();
    switch (group) {
    case 1:
        // SQLite's integers are 64-bit.
        type = QMetaType::LongLong;
        break;
    case 2:
        type = QMetaType::Double;
        break;
    case 3:
    case 4:
    case 5:
        type = QMetaType::QString;
        length = match.captured(group).toInt();
        break;
    case 6:
    case 12:
        type = QMetaType::QString;
        length = 254;
        break;
    case 7:
        type = decimal;
        length = 18;
        precision = 8;
        break;
    case 9:
        type = decimal;
        length = match.captured(8).toInt();
        precision = match.captured(9).toInt();
        break;
    case 11:
        type = QMetaType::QString;
        length = match.captured(11).toInt();
        break;
    default:
        break;
    }
}

bool SqliteGeometryAttributeDefinition::holds(const geometry::Geometry &geometry) const
{
    using Family = render::SimpleFeatureFamily;
    // 1 POINT ... 6 MULTIPOLYGON; collections and GEOMETRY take any kind.
    const Family families[] = {Family::Any,    Family::Points, Family::Lines, Family::Areas,
                               Family::Points, Family::Lines,  Family::Areas};
    // The range check also guards the table index. Types 1 and 4 share a family, so a POINT column
    // gets the same answer as a MULTIPOINT one.
    const Family family = m_type >= 1 && m_type <= 6 ? families[m_type] : Family::Any;
    return render::simpleFeaturesHold(family, geometry);
}

} // namespace norvia
