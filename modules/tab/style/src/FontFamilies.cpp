/*
 * Passes family names through unchanged in both directions and lists the installed families,
 * without those Qt reports as private to the system.
 */
#include "FontFamilies.h"

#include <QFontDatabase>

namespace norvia::font {

QString substitute(const QString &family)
{
    return family;
}

QString override(const QString &family)
{
    return family;
}

QStringList visibleSymbolFamilies()
{
    QFontDatabase database;
    QStringList families;
    for (const QString &family : database.families()) {
        if (!database.isPrivateFamily(family))
            families.append(family);
    }
    return families;
}

} // namespace norvia::font
