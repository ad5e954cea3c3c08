#pragma once
// What teaches the MIF parser a clause: the keywords with their programs,
// how the parsed values become objects, and how objects become tokens.

#include <norvia/mif/MifTypes.h>
#include <norvia/plugin/Extension.h>

#include <QStringList>

namespace norvia::geometry {

class MifExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;

    // Enters the keywords with their programs into the tries (0 object
    // clauses, 1 style clauses); answers the type names the extension makes.
    virtual QStringList fillTrie(MifTries &tries) const = 0;
    // The objects of one parsed clause (one value per sentence, invalid for
    // an absent optional one). Element 0 is the geometry (empty for a style
    // clause), element 1 on its style. An empty array: the values make no clause.
    virtual SerializableArray cast(const QList<QVariant> &values) const = 0;
    // The tokens of the clause for the objects, or none when they are not
    // this extension's.
    virtual MifTokens serialize(const SerializableArray &objects, const MifSetup &setup) const = 0;
};

} // namespace norvia::geometry
