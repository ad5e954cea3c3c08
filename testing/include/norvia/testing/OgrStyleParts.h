#pragma once
// The parts of one tool of an OGR style string, such as
// PEN(w:2px,c:#ff0000,id:"mapinfo-pen-5,ogr-pen-0"), that the style tests
// compare between GDAL's strings and ours.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace norvia::testing {

struct OgrToolParts
{
    QString width;      // w:
    QString foreground; // c: of a pen or symbol, fc: of a brush; lower case
    QString background; // bc:; lower case
    QString size;       // s:
    QString angle;      // a:
    int number = -1;    // the number after the id prefix ("mapinfo-pen-", "torvel-brush-"), -1 without one
};

// The parts of `tool` ("PEN", "BRUSH", "SYMBOL") in `style`.
inline OgrToolParts ogrToolParts(const QString &style, const QString &tool, const QString &idPrefix)
{
    const QString body =
        QRegularExpression(QRegularExpression::escape(tool) + QStringLiteral("\\(([^)]*)\\)")).match(style).captured(1);
    OgrToolParts parts;
    for (const QString &part : body.split(QLatin1Char(','))) {
        if (part.startsWith(QLatin1String("w:")))
            parts.width = part.mid(2);
        else if (part.startsWith(QLatin1String("fc:")) || part.startsWith(QLatin1String("c:")))
            parts.foreground = part.section(QLatin1Char(':'), 1).toLower();
        else if (part.startsWith(QLatin1String("bc:")))
            parts.background = part.section(QLatin1Char(':'), 1).toLower();
        else if (part.startsWith(QLatin1String("s:")))
            parts.size = part.section(QLatin1Char(':'), 1);
        else if (part.startsWith(QLatin1String("a:")))
            parts.angle = part.section(QLatin1Char(':'), 1);
    }
    const QRegularExpressionMatch id =
        QRegularExpression(QRegularExpression::escape(idPrefix) + QStringLiteral("(\\d+)")).match(body);
    if (id.hasMatch())
        parts.number = id.captured(1).toInt();
    return parts;
}

} // namespace norvia::testing
