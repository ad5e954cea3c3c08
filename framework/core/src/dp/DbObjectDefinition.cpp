/*
 * Saves and restores a database object's name together with an optional coordinate system
 * override, which is stored as tagged text, or as an empty string when there is none.
 */
#include <norvia/dp/DbObjectDefinition.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/serialization/Serialization.h>

namespace norvia::dp {

void DbObjectDefinition::save(serialization::OutputArchive &archive, quint16 version) const
{
    NamedObjectDefinition::save(archive, version);
    serialization::saveItem(archive, {"coordSystem", 1},
                            m_overrideCoordSystem ? m_overrideCoordSystem->taggedString() : QString());
}

void DbObjectDefinition::load(serialization::InputArchive &archive, quint16 version)
{
    NamedObjectDefinition::load(archive, version);
    QString tagged;
    serialization::loadItem(archive, {"coordSystem", 1}, tagged);
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    // The override also ends up null when no default factory exists to read the text.
    m_overrideCoordSystem = !tagged.isEmpty() && factory ? factory->createFromTaggedString(tagged) : nullptr;
}

} // namespace norvia::dp
