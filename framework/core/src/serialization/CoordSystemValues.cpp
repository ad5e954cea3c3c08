/*
 * Stores a coordinate system as its tagged definition string plus an optional description, and
 * rebuilds it through the default factory. A null pointer is stored as no items at all, so a
 * missing definition loads as null.
 */
#include <norvia/serialization/CoordSystemValues.h>

#include <norvia/serialization/Values.h>

#include <norvia/cs/OrvexFactory.h>

namespace norvia::serialization {

void save(OutputArchive &archive, const cs::CoordSystemPtr &system, quint16)
{
    if (!system)
        return;
    saveItem(archive, ItemKey("definition", 1), system->taggedString());
    const QString description = system->description();
    if (!description.isEmpty())
        saveItem(archive, ItemKey("description", 2), description);
}

void load(InputArchive &archive, cs::CoordSystemPtr &system, quint16)
{
    // Cleared first and assigned only at the end, so after an exception the caller holds null
    // rather than a stale or half-made system.
    system.reset();
    QString definition;
    if (!loadItem(archive, ItemKey("definition", 1), definition))
        return;
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        throw InputArchiveException(QStringLiteral("No coordinate-system factory to read \"%1\"").arg(definition));
    cs::CoordSystemPtr made;
    try {
        made = factory->createFromTaggedString(definition);
    } catch (const std::exception &) {
        // Keeps the factory's own exception nested inside, so its cause can still be read.
        std::throw_with_nested(InputArchiveException(QStringLiteral("Unreadable coordinate system \"%1\"").arg(definition)));
    }
    // The factory may also report failure by returning null.
    if (!made)
        throw InputArchiveException(QStringLiteral("Unreadable coordinate system \"%1\"").arg(definition));
    QString description;
    if (loadItem(archive, ItemKey("description", 2), description))
        made->setDescription(description);
    system = std::move(made);
}

} // namespace norvia::serialization
