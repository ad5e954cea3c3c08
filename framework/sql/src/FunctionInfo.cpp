/*
 * Translates between function numbers and SQL names through one constant table, and merges the
 * kind masks of a function set.
 */
#include "FunctionNameTable.h"

#include <norvia/sql/FunctionInfo.h>

#include <QHash>
#include <QString>

namespace norvia::sql {

std::string FunctionNameInfo::name(FunctionName id)
{
    if (id <= 0 || id >= detail::FunctionNameCount || !detail::FunctionNames[id])
        return {};
    return detail::FunctionNames[id];
}

FunctionName FunctionNameInfo::find(const std::string &name)
{
    // Built on the first call. Table names and the searched name are both lower-cased by QString,
    // so Count and COUNT meet.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> names;
        for (int id = 1; id < detail::FunctionNameCount; ++id) {
            if (detail::FunctionNames[id])
                names.insert(QString::fromUtf8(detail::FunctionNames[id]).toLower(), id);
        }
        return names;
    }();
    return FunctionName(byName.value(QString::fromStdString(name).toLower(), NoFunction));
}

// A new function starts from an empty mask, so adding Scalar and later Aggregate leaves 1 | 2 = 3.
void FunctionSet::addMask(FunctionName id, FunctionInfo::TypeMask mask) { m_masks[id] |= mask; }
void FunctionSet::addMask(FunctionName id, FunctionInfo::TypeMasks mask) { m_masks[id] |= mask; }

FunctionInfo::TypeMasks FunctionSet::mask(FunctionName id) const
{
    const auto found = m_masks.find(id);
    return found == m_masks.end() ? FunctionInfo::TypeMasks() : found->second;
}

} // namespace norvia::sql
