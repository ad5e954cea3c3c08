#include <norvia/dp/DatabaseValues.h>

namespace norvia::dp {

std::pair<QVariant, QVariant> convertVariantToPair(const QVariant &value)
{
    if (value.userType() != QMetaType::QVariantList)
        return {value, QVariant()};
    const QVariantList parts = value.toList();
    return {parts.value(0), parts.value(1)};
}

} // namespace norvia::dp
