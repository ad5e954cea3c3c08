/*
 * Prepares values for database statements: one function separates a two-part value into its parts,
 * the other renders a value as SQL literal text chosen by its runtime type.
 */
#include <norvia/dp/DatabaseValues.h>

#include <norvia/utils/ToString.h>

#include <cmath>

namespace norvia::dp {

std::pair<QVariant, QVariant> convertVariantToPair(const QVariant &value)
{
    // The type must match exactly; a QStringList is not split.
    if (value.userType() != QMetaType::QVariantList)
        return {value, QVariant()};
    const QVariantList parts = value.toList();
    // value(i) yields an invalid QVariant past the end, so short lists are fine and extra parts
    // are ignored.
    return {parts.value(0), parts.value(1)};
}

QString variantToStringTableValue(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        // Kept apart from the signed types because 18446744073709551615 would turn into -1 through
        // toLongLong.
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // NaN and infinities have no plain numeric literal.
        return std::isfinite(number) ? utils::toString(number) : QStringLiteral("NULL");
    }
    default:
        return QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
}

} // namespace norvia::dp
