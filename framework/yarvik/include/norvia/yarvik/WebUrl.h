#pragma once
// Addresses and coordinate-system texts of web services.

#include <QAuthenticator>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace norvia {

// Each pair becomes a query item of `url`, names and values percent-encoded
// (so "+", "&", "=", "#", "%", spaces and non-ASCII arrive as written; ","
// ":" and "/" stay plain). An item of the same name already in the address
// (compared without regard to case, as services read them) is replaced.
void setParametersToUrl(QUrl &url, const QList<QPair<QString, QString>> &parameters);

// Whether requests may go to the address: http and https only.
bool isWebUrl(const QUrl &url);

// The credentials of a stored server's object; empty when it has none.
QAuthenticator authenticatorFromJson(const QJsonObject &server);

// The address as TAB files store it and back. Both are the identity: the
// XML writers escape the text themselves, once.
QString fixUrlForWork(const QString &url);
QString fixUrlForRead(const QString &url);

// A server's coordinate-system text in the "EPSG:n" form where it names an
// EPSG system ("epsg:3857", "CRS:84", "urn:ogc:def:crs:EPSG::3035",
// "http://www.opengis.net/def/crs/EPSG/0/3035"); other texts unchanged.
QString extractEpsgFromCrsAsString(const QString &crs);

class CrsDefinition
{
public:
    static QString string4326() { return QStringLiteral("EPSG:4326"); }
};

} // namespace norvia
