/*
 * Stores URL-based source definitions as child elements and reads them back. Each class calls its
 * base first and then handles its own fields, with the connection nested in its own "Connection"
 * element. Values left out on saving return as empty or as the defaults given in load().
 */
#include <norvia/gui/mxp/UrlDataSourceDefinitions.h>

#include <QRegularExpression>

namespace norvia::gui::mxp {

namespace {

void writeChild(QDomElement &element, const QString &tag, const QString &text)
{
    // An empty value leaves no element at all; readChild() returns an empty string for a missing
    // one, so both ends agree.
    if (text.isEmpty())
        return;
    QDomDocument document = element.ownerDocument();
    QDomElement child = document.createElement(tag);
    child.appendChild(document.createTextNode(text));
    element.appendChild(child);
}

QString readChild(const QDomElement &element, const QString &tag)
{
    return element.firstChildElement(tag).text();
}

// Returns the given fallback when the element is missing, empty or not an integer.
int readInt(const QDomElement &element, const QString &tag, int empty)
{
    bool ok = false;
    const int value = readChild(element, tag).toInt(&ok);
    return ok ? value : empty;
}

} // namespace

void UrlConnection::save(QDomElement &element) const
{
    // The password part of the URL is dropped, and the password field itself is not written.
    writeChild(element, QStringLiteral("Url"), url.toString(QUrl::RemovePassword));
    writeChild(element, QStringLiteral("CoordSys"), coordSystem);
    writeChild(element, QStringLiteral("User"), user);
}

void UrlConnection::load(const QDomElement &element)
{
    url = QUrl(readChild(element, QStringLiteral("Url")));
    coordSystem = readChild(element, QStringLiteral("CoordSys"));
    user = readChild(element, QStringLiteral("User"));
    // The element carries no password, so one left from an earlier use of this object must not
    // survive next to the newly loaded URL and user.
    password.clear();
}

void UrlDataSourceDefinition::save(QDomElement &element) const
{
    AbstractDataSourceDefinitionType::save(element);
    QDomElement connectionElement = element.ownerDocument().createElement(QStringLiteral("Connection"));
    connection.save(connectionElement);
    element.appendChild(connectionElement);
}

void UrlDataSourceDefinition::load(const QDomElement &element)
{
    AbstractDataSourceDefinitionType::load(element);
    connection.load(element.firstChildElement(QStringLiteral("Connection")));
}

void RestDataSourceDefinition::save(QDomElement &element) const
{
    UrlDataSourceDefinition::save(element);
    // Zero stands for unset, which is also what readInt() yields when the element is absent.
    if (dpi != 0)
        writeChild(element, QStringLiteral("Dpi"), QString::number(dpi));
    writeChild(element, QStringLiteral("Layers"), layers);
    if (size.width() >= 0 && size.height() >= 0)
        writeChild(element, QStringLiteral("Size"), QStringLiteral("%1*%2").arg(size.width()).arg(size.height()));
    writeChild(element, QStringLiteral("Transparent"), transparent ? QStringLiteral("true") : QStringLiteral("false"));
    writeChild(element, QStringLiteral("Format"), format);
    if (imageSR != 0)
        writeChild(element, QStringLiteral("ImageSR"), QString::number(imageSR));
}

void RestDataSourceDefinition::load(const QDomElement &element)
{
    UrlDataSourceDefinition::load(element);
    dpi = readInt(element, QStringLiteral("Dpi"), 0);
    layers = readChild(element, QStringLiteral("Layers"));
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)\\*(\\d+)$"));
    const QRegularExpressionMatch match = sizePattern.match(readChild(element, QStringLiteral("Size")));
    size = match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize(-1, -1);
    // Only the exact text "true" counts; a missing element or another spelling loads as false.
    transparent = readChild(element, QStringLiteral("Transparent")) == QLatin1String("true");
    format = readChild(element, QStringLiteral("Format"));
    imageSR = readInt(element, QStringLiteral("ImageSR"), 0);
}

} // namespace norvia::gui::mxp
