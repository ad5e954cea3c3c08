/*
 * Rewrites PROJ strings: a sphere of radius 6378137 becomes the WGS84 datum, and a merc projection
 * becomes webmerc with only a fixed set of parameters kept. Text with another projection, or none,
 * comes back with at most the sphere replaced. The patterns are compiled once, on first use, and
 * shared by later calls.
 */
#include "norvia/cs/WebMercator.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace norvia::cs {

namespace {

struct WebMercatorPatterns
{
    QRegularExpression sphere{QStringLiteral("\\+(?<d_id>[Rab])=6378137")};
    QRegularExpression projection{QStringLiteral("\\+proj=(?<prj_id>\\w+)")};
    QRegularExpression parameter{QStringLiteral("\\+(\\w+)=(\\S+)|\\+(\\w+)")};
    QSet<QString> keptKeys{QStringLiteral("proj"), QStringLiteral("datum"), QStringLiteral("ellps"),
                           QStringLiteral("lon_0"), QStringLiteral("x_0"),   QStringLiteral("y_0"),
                           QStringLiteral("no_defs")};
};

const WebMercatorPatterns &patterns()
{
    static const WebMercatorPatterns p;
    return p;
}

// The definition rebuilt from the parameters a web mercator keeps, in their order.
QString keptParameters(const QString &text)
{
    const WebMercatorPatterns &p = patterns();
    QString rebuilt;
    auto it = p.parameter.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The last captured group tells the two forms apart. For +lon_0=0 it is 2, so group 1 is
        // the key; for +no_defs it is 3 and group 2 is empty, so group 3 is the key.
        const int last = m.lastCapturedIndex();
        const bool withValue = !m.captured(last - 1).isEmpty();
        const QString key = withValue ? m.captured(last - 1) : m.captured(last);
        if (!p.keptKeys.contains(key))
            continue;
        rebuilt += withValue ? QStringLiteral(" +%1=%2").arg(key, m.captured(last)) : QStringLiteral(" +%1").arg(key);
    }
    return rebuilt.trimmed();
}

} // namespace

QString webMercatorProjString(const QString &text)
{
    const WebMercatorPatterns &p = patterns();
    QSet<QString> letters;
    auto it = p.sphere.globalMatch(text);
    while (it.hasNext())
        letters.insert(it.next().captured(QStringLiteral("d_id")));

    QString result = text;
    if (letters.contains(QStringLiteral("R")))
        result.replace(QLatin1String("+R=6378137"), QLatin1String("+datum=WGS84"));
    // Both axes are required; an +a without its +b is left alone here.
    if (letters.contains(QStringLiteral("a")) && letters.contains(QStringLiteral("b"))) {
        result.replace(QLatin1String("+a=6378137"), QLatin1String("+datum=WGS84"));
        result.remove(QLatin1String("+b=6378137"));
    }

    const QRegularExpressionMatch proj = p.projection.match(text);
    if (!proj.hasMatch() || proj.captured(QStringLiteral("prj_id")) != QLatin1String("merc"))
        return result;
    result.replace(QLatin1String("+proj=merc"), QLatin1String("+proj=webmerc"));
    // Filtering comes last, because +R, +a and +b are not kept keys and must become the datum
    // first: +proj=merc +a=6378137 +b=6378137 +units=m +no_defs ends as +proj=webmerc +datum=WGS84
    // +no_defs.
    return keptParameters(result);
}

} // namespace norvia::cs
