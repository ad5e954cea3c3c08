/*
 * Builds and examines the addresses that web clients use: merges parameters into a query, accepts
 * only http and https addresses with a host, turns the login part of a server's JSON into a
 * QAuthenticator and reduces several spellings of an EPSG reference to one. The functions share no
 * state; setParametersToUrl() changes its argument in place.
 */
#include <norvia/yarvik/WebParameterList.h>
#include <norvia/yarvik/WebUrl.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace norvia {

namespace {

QString encodeQueryPart(const QString &text)
{
    // Comma, colon and slash stay readable, as in BBOX=1,2,3,4. A plus becomes %2B, because
    // servers commonly read a bare plus in a query as a space.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, ",:/"));
}

QString itemName(const QString &item)
{
    // Cut at the first "=" before decoding, so an encoded %3D stays part of the name; an item
    // without "=" is all name.
    return QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toLatin1());
}

} // namespace

void setParametersToUrl(QUrl &url, const QList<QPair<QString, QString>> &parameters)
{
    QStringList items;
    if (url.hasQuery()) {
        // Split while still encoded: a %26 inside a value is not taken for a separator, and kept
        // items go back exactly as they were.
        for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const QString name = itemName(item);
            const bool replaced = std::any_of(parameters.cbegin(), parameters.cend(), [&](const auto &parameter) {
                return parameter.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (!replaced)
                items << item;
        }
    }
    for (const auto &parameter : parameters)
        items << encodeQueryPart(parameter.first) + QLatin1Char('=') + encodeQueryPart(parameter.second);
    url.setQuery(items.join(QLatin1Char('&')));
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QAuthenticator authenticatorFromJson(const QJsonObject &server)
{
    QAuthenticator result;
    const QJsonObject auth = server.value(WebParameterList::WebAuthTag).toObject();
    const QString user = auth.value(WebParameterList::WebUsrTag).toString();
    // Without a user name the result stays empty, even if a password is present.
    if (!user.isEmpty()) {
        result.setUser(user);
        result.setPassword(auth.value(WebParameterList::WebPwdTag).toString());
    }
    return result;
}

QString fixUrlForWork(const QString &url)
{
    return url;
}

QString fixUrlForRead(const QString &url)
{
    return url;
}

QString extractEpsgFromCrsAsString(const QString &crs)
{
    const QString text = crs.trimmed();
    if (text.compare(QLatin1String("CRS:84"), Qt::CaseInsensitive) == 0)
        return CrsDefinition::string4326();
    // Anchored at both ends, so trailing text prevents a match. The version may be empty in the
    // urn form, as in "EPSG::3035", but not in the http form.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^EPSG:(\\d+)$"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^urn:ogc:def:crs:EPSG:[^:]*:(\\d+)$"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^https?://www\\.opengis\\.net/def/crs/EPSG/[^/]+/(\\d+)$"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch())
            return QStringLiteral("EPSG:") + match.captured(1);
    }
    // Unrecognised text goes back as given, with its outer spaces.
    return crs;
}

} // namespace norvia
