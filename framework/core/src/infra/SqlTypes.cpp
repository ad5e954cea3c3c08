/*
 * Maps Qt meta-type ids to SQL type names. sqlName() picks out the 64-bit types before it asks
 * isPlainInt(), which accepts them too, so this order keeps LongLong from becoming "Integer".
 */
#include <norvia/SqlTypes.h>

#include <norvia/decimal/QDecNumber.h>

#include <QMetaType>

namespace norvia {

bool isPlainInt(int metaType)
{
    switch (metaType) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

QString sqlName(int metaType)
{
    switch (metaType) {
    case QMetaType::Bool: return QStringLiteral("Boolean");
    // Long and ULong count as 64-bit here whatever their width on the platform.
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
        return QStringLiteral("BigInt");
    case QMetaType::Double: case QMetaType::Float: return QStringLiteral("Double");
    case QMetaType::QString: case QMetaType::QChar: return QStringLiteral("Varchar");
    case QMetaType::QDate: return QStringLiteral("Date");
    case QMetaType::QTime: return QStringLiteral("Time");
    case QMetaType::QDateTime: return QStringLiteral("DateTime");
    default:
        break;
    }
    if (isPlainInt(metaType))
        return QStringLiteral("Integer");
    // The id of a registered type is known only at run time, so it cannot be a case label.
    if (metaType == QDecNumber::registerMetaType())
        return QStringLiteral("Decimal");
    // Whatever was not matched above ends here, QByteArray included.
    return QStringLiteral("Blob");
}

} // namespace norvia
