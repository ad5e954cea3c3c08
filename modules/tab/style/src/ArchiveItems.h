#pragma once
// Enumerations as nested archive items: a version, then the value without a
// name (the key text in text archives, a bare number in older files).

#include <norvia/serialization/Serialization.h>

namespace norvia::style_detail {

template <class E>
void saveEnumItem(serialization::OutputArchive &archive, const serialization::ItemKey &key, E value)
{
    archive.openItem(key, serialization::ItemKind::Nested);
    try {
        archive.saveVersion(0);
        serialization::saveEnum(archive, value);
    } catch (const std::logic_error &) {
        archive.closeItem();
        std::throw_with_nested(serialization::OutputArchiveException(key.name));
    }
    archive.closeItem();
}

template <class E>
bool loadEnumItem(serialization::InputArchive &archive, const serialization::ItemKey &key, E &value)
{
    if (!archive.openItem(key))
        return false;
    archive.loadVersion();
    serialization::loadEnum(archive, value);
    archive.closeItem();
    return true;
}

} // namespace norvia::style_detail
