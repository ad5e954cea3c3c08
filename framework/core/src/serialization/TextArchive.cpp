/*
 * Writes and reads archives as UTF-8 lines. A simple item becomes "name : value", a nested one a
 * block from "name {" to "}", and a value without a name a line that starts with a space. The
 * parser builds the same kind of node tree as other archives but leaves each value as Raw text,
 * which the load methods of InputArchive convert when asked for a type.
 */
#include "ArchiveNode.h"

#include <norvia/serialization/TextArchive.h>
#include <norvia/utils/ToString.h>

#include <QTextStream>

namespace norvia::serialization {

using detail::ArchiveNode;
using detail::ArchiveValue;

namespace {

// Keeps a string on one line, since a real line break would split it in two for the parser. The
// text a"b becomes "a\"b" with the outer quotes included.
QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    result.append(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': result.append(QLatin1String("\\\"")); break;
        case '\\': result.append(QLatin1String("\\\\")); break;
        case '\n': result.append(QLatin1String("\\n")); break;
        case '\r': result.append(QLatin1String("\\r")); break;
        case '\t': result.append(QLatin1String("\\t")); break;
        default: result.append(c); break;
        }
    }
    result.append(QLatin1Char('"'));
    return result;
}

// A name must survive the line form: no line breaks or tabs, no colon (it
// separates name and value), no brace, no leading or trailing blank.
bool isWritableName(const QString &name)
{
    // The parser trims names, so outer blanks would be lost and the item not found again.
    if (name.trimmed() != name)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char(':') || c == QLatin1Char('{') || c == QLatin1Char('}') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

[[noreturn]] void badLine(int number, const QString &why)
{
    throw InputArchiveException(QStringLiteral("Text archive, line %1: %2").arg(number).arg(why));
}

std::unique_ptr<ArchiveNode> parse(const QString &text)
{
    auto root = std::make_unique<ArchiveNode>();
    std::vector<ArchiveNode *> stack{root.get()};
    // The pieces point into text; what the tree keeps is copied with toString.
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QStringRef line = lines.at(n);
        // Accepts Windows line ends. A carriage return inside a string is written escaped, so none
        // is lost here.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // Tabs are only skipped: nesting follows the braces, not the indentation.
        int indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char('\t'))
            ++indent;
        const QStringRef rest = line.mid(indent);
        ArchiveNode &node = *stack.back();
        // Tested first, so an unnamed value that contains a colon or ends with a brace is not
        // taken for an element or a block.
        if (rest.startsWith(QLatin1Char(' '))) {
            // A value without a name.
            ArchiveValue value;
            value.text = rest.trimmed().toString();
            node.values.push_back(std::move(value));
        } else if (rest == QLatin1String("}")) {
            if (stack.size() == 1)
                badLine(n + 1, QStringLiteral("a closing brace without a block"));
            // The first colon ends the name, and names hold none, so a value may contain more: in
            // key : "a:b" the name is key and the value "a:b" with its quotes.
            stack.pop_back();
        } else if (const int colon = rest.indexOf(QLatin1Char(':')); colon > 0) {
            const QString name = rest.left(colon).trimmed().toString();
            ArchiveValue value;
            value.text = rest.mid(colon + 1).trimmed().toString();
            if (name.isEmpty() || value.text.isEmpty())
                badLine(n + 1, QStringLiteral("an element needs a name and a value"));
            // An element becomes a child with one value, the same shape a simple item has in a
            // binary archive.
            node.addChild(name)->values.push_back(std::move(value));
        } else if (rest.endsWith(QLatin1Char('{'))) {
            const QString name = rest.chopped(1).trimmed().toString();
            if (name.isEmpty())
                badLine(n + 1, QStringLiteral("a block needs a name"));
            if (int(stack.size()) > detail::MaxArchiveDepth)
                badLine(n + 1, QStringLiteral("blocks nest too deeply"));
            stack.push_back(node.addChild(name));
        } else {
            badLine(n + 1, QStringLiteral("neither an element nor a block"));
        }
    }
    if (stack.size() != 1)
        throw InputArchiveException(QStringLiteral("Text archive: the block \"%1\" is not closed").arg(stack.back()->name));
    return root;
}

} // namespace

// TextOutputArchive ----------------------------------------------------------

TextOutputArchive::TextOutputArchive(QTextStream &stream) : m_stream(stream)
{
    // Must come before the first output, or names and strings would be encoded differently from
    // what the reader expects.
    m_stream.setCodec("UTF-8");
}

TextOutputArchive::~TextOutputArchive()
{
    // Pushes out text that the stream still buffers; the stream must therefore outlive the
    // archive.
    m_stream.flush();
}

void TextOutputArchive::writeIndent(int level)
{
    for (int i = 0; i < level; ++i)
        m_stream << '\t';
}

void TextOutputArchive::openItem_impl(const ItemKey &key, ItemKind kind)
{
    if (!isWritableName(key.name))
        throw ArchiveException(QStringLiteral("\"%1\" cannot name an item of a text archive").arg(key.name));
    if (!m_open.isEmpty() && m_open.last().kind == ItemKind::Simple)
        throw ArchiveException(QStringLiteral("The simple item \"%1\" cannot hold items").arg(m_open.last().name));
    // A simple item writes nothing yet: its name waits for the value so that both go on one line.
    if (kind == ItemKind::Nested) {
        writeIndent(m_open.size());
        m_stream << key.name << " {\n";
    }
    m_open.append(Open{key.name, kind, false});
}

void TextOutputArchive::closeItem_impl()
{
    // The entry is removed first, so the size of m_open is then the item's own level and the
    // closing brace lines up with its opening line.
    const Open item = m_open.takeLast();
    if (item.kind == ItemKind::Simple && !item.valueWritten) {
        // A simple item that got no value reads back as an empty block.
        writeIndent(m_open.size());
        m_stream << item.name << " {\n";
    } else if (item.kind == ItemKind::Simple) {
        // writeValue has already written the whole line, so there is nothing to close.
        return;
    }
    writeIndent(m_open.size());
    m_stream << "}\n";
}

void TextOutputArchive::writeValue(const QString &text)
{
    if (m_open.isEmpty() || m_open.last().kind == ItemKind::Nested) {
        // The leading space marks a value without a name, and it must not be dropped.
        m_stream << ' ' << text << '\n';
        return;
    }
    Open &item = m_open.last();
    if (item.valueWritten)
        throw ArchiveException(QStringLiteral("The simple item \"%1\" holds one value only").arg(item.name));
    // The open item itself is counted in m_open, hence one level less.
    writeIndent(m_open.size() - 1);
    m_stream << item.name << " : " << text << '\n';
    item.valueWritten = true;
}

// Writes nothing, so a version leaves no line and does not count as the value of a simple item.
void TextOutputArchive::saveVersion_impl(quint16) {}

void TextOutputArchive::saveBool_impl(bool value)
{
    // These are the exact words loadBool accepts, unquoted so that they differ from strings.
    writeValue(value ? QStringLiteral("true") : QStringLiteral("false"));
}

void TextOutputArchive::saveInt_impl(qint64 value)
{
    writeValue(QString::number(value));
}

void TextOutputArchive::saveUInt_impl(quint64 value)
{
    // The text does not record signedness; loadInt and loadUInt each check that it fits.
    writeValue(QString::number(value));
}

void TextOutputArchive::saveDouble_impl(double value)
{
    writeValue(utils::toString(value));
}

void TextOutputArchive::saveString_impl(const QString &value)
{
    writeValue(escaped(value));
}

void TextOutputArchive::saveBytes_impl(const QByteArray &value)
{
    // Base64 contains no quote, backslash or line break, so it needs no escaping.
    writeValue(QLatin1Char('"') + QString::fromLatin1(value.toBase64()) + QLatin1Char('"'));
}

// TextInputArchive -----------------------------------------------------------

TextInputArchive::TextInputArchive(QTextStream &stream)
{
    // Set before readAll, which decodes the text with the stream's current codec.
    stream.setCodec("UTF-8");
    setRoot(parse(stream.readAll()));
}

} // namespace norvia::serialization
