/*
 * Adds a tile template, tile size and level range to the URL definition, stored as child elements
 * next to those the base class writes. Negative numbers stand for unset values.
 */
#include <norvia/gui/mxp/TmsDataSourceDefinition.h>

#include <QRegularExpression>

namespace norvia::gui::mxp {

namespace {

void writeChild(QDomElement &element, const QString &tag, const QString &text)
{
    QDomDocument document = element.ownerDocument();
    QDomElement child = document.createElement(tag);
    child.appendChild(document.createTextNode(text));
    element.appendChild(child);
}

// Returns -1 when the element is missing or its text is not an integer, so a bad level loads as an
// unset one.
int readLevel(const QDomElement &element, const QString &tag)
{
    bool ok = false;
    const int value = element.firstChildElement(tag).text().toInt(&ok);
    return ok ? value : -1;
}

} // namespace

void TmsDataSourceDefinition::save(QDomElement &element) const
{
    UrlDataSourceDefinition::save(element);
    if (!templateUrl.isEmpty())
        writeChild(element, QStringLiteral("Template"), templateUrl);
    if (tileSize.width() >= 0 && tileSize.height() >= 0)
        writeChild(element, QStringLiteral("TileSize"),
                   QStringLiteral("%1*%2").arg(tileSize.width()).arg(tileSize.height()));
    writeChild(element, QStringLiteral("MinLevel"), QString::number(minLevel));
    writeChild(element, QStringLiteral("MaxLevel"), QString::number(maxLevel));
}

void TmsDataSourceDefinition::load(const QDomElement &element)
{
    UrlDataSourceDefinition::load(element);
    templateUrl = element.firstChildElement(QStringLiteral("Template")).text();
    // "256*512" gives width 256 and height 512. A missing element or text such as "256x512" gives
    // QSize(-1, -1), which save() then leaves out.
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)\\*(\\d+)$"));
    const QRegularExpressionMatch match = sizePattern.match(element.firstChildElement(QStringLiteral("TileSize")).text());
    tileSize = match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize(-1, -1);
    minLevel = readLevel(element, QStringLiteral("MinLevel"));
    maxLevel = readLevel(element, QStringLiteral("MaxLevel"));
}

} // namespace norvia::gui::mxp
