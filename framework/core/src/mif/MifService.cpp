/*
 * Reads MIF text into geometry objects and writes them back as MIF clauses. A file goes from raw
 * bytes through a codec picked by its Charset line, then a header loop, then the parser, one
 * object at a time until the text ends. Saving asks the registered extensions in turn and takes
 * the first that yields tokens. A parse error carries the number of characters still unread, and
 * the line number is worked out from it, so each view handed to the parser has to be a tail of the
 * full text.
 */
#include <norvia/mif/MifExtension.h>
#include <norvia/mif/MifService.h>

#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Text.h>

#include "PlainMifExtensions.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

namespace norvia::geometry {

namespace {

// 1-based line of the error position in the full text.
MifParseError located(const MifParseError &e, QStringView full)
{
    // The remaining count runs from the end of the text. With full "a\nb\nc" and 1 character left,
    // 5 - 1 = 4 are consumed, they hold 2 newlines, and the line is 3. The bound keeps left() in
    // range when the count does not fit the text.
    const qsizetype consumed = qBound<qsizetype>(0, full.size() - e.remaining(), full.size());
    const int line = int(full.left(consumed).count(QLatin1Char('\n'))) + 1;
    return MifParseError(e.message(), e.remaining(), line);
}

// The codec of a MIF Charset name; the default code page for "Neutral" and unknown names.
QTextCodec *codecForCharset(const QString &charset)
{
    // Keys must be lower case, since the lookup lowers the charset name first.
    static const QHash<QString, QString> names{
        {QStringLiteral("windowslatin1"), QStringLiteral("Windows-1252")},
        {QStringLiteral("windowslatin2"), QStringLiteral("Windows-1250")},
        {QStringLiteral("windowscyrillic"), QStringLiteral("Windows-1251")},
        {QStringLiteral("windowsgreek"), QStringLiteral("Windows-1253")},
        {QStringLiteral("windowsturkish"), QStringLiteral("Windows-1254")},
        {QStringLiteral("windowshebrew"), QStringLiteral("Windows-1255")},
        {QStringLiteral("windowsarabic"), QStringLiteral("Windows-1256")},
        {QStringLiteral("windowsbalticrim"), QStringLiteral("Windows-1257")},
        {QStringLiteral("windowsvietnamese"), QStringLiteral("Windows-1258")},
        {QStringLiteral("windowsthai"), QStringLiteral("TIS-620")},
        {QStringLiteral("windowssimpchinese"), QStringLiteral("GBK")},
        {QStringLiteral("windowstradchinese"), QStringLiteral("Big5")},
        {QStringLiteral("windowsjapanese"), QStringLiteral("Shift_JIS")},
        {QStringLiteral("windowskorean"), QStringLiteral("windows-949")},
        {QStringLiteral("utf-8"), QStringLiteral("UTF-8")},
        {QStringLiteral("utf8"), QStringLiteral("UTF-8")},
        {QStringLiteral("iso8859_1"), QStringLiteral("ISO-8859-1")},
        {QStringLiteral("iso8859_5"), QStringLiteral("ISO-8859-5")},
    };
    const QString name = names.value(charset.trimmed().toLower());
    // A listed name may still have no codec, so the fallback covers a null result as well as an
    // unlisted charset.
    QTextCodec *codec = name.isEmpty() ? nullptr : utils::codecForName(name);
    return codec ? codec : utils::defaultCodec();
}

// Trims outside the quotes only, so a quoted tab or space survives as a delimiter. The size test
// keeps a lone quote from counting as both the opening and the closing one.
QString unquoted(const QString &value)
{
    QString v = value.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

// The header keyword of a line and the rest of it.
bool splitHeaderLine(QStringView line, QString &keyword, QString &rest)
{
    line = line.trimmed();
    qsizetype n = 0;
    while (n < line.size() && line[n].isLetter())
        ++n;
    // Also false for a line that starts with a digit, a quote or another non-letter; readDocument
    // skips such lines like blank ones. "Version 300" gives "version" and "300".
    if (n == 0)
        return false;
    keyword = line.left(n).toString().toLower();
    rest = line.mid(n).trimmed().toString();
    return true;
}

} // namespace

MifService::MifService() : m_plainKinds(makePlainMifExtensions())
{
    // m_plainKinds owns these extensions, while m_extensions holds bare pointers to them, so the
    // vector must keep them for as long as the service is used.
    for (const auto &e : m_plainKinds)
        registerExtension(*e);
}

MifService::~MifService() = default;

QStringList MifService::registerExtension(const MifExtension &extension)
{
    // Only the address is kept: the caller's extension has to outlive the service. Later
    // registrations are asked later by save.
    m_extensions.push_back(&extension);
    return m_parser.addExtension(extension);
}

SerializableArray MifService::loadObject(const QString &text, const MifSetup &setup) const
{
    QStringView rest(text);
    try {
        // readObject moves rest forward as it reads. Whatever follows the first object is not
        // looked at here.
        return m_parser.readObject(rest, setup);
    } catch (const MifParseError &e) {
        throw located(e, text);
    }
}

GeometryPtr MifService::load(const QString &text, const MifSetup &setup) const
{
    const SerializableArray objects = loadObject(text, setup);
    // Null for an empty result, for a null first entry such as None gives, and for an object that
    // is no Geometry. Style objects behind the first entry are dropped.
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<Geometry>(objects.front());
}

QString MifService::save(const SerializableArray &objects, const MifSetup &setup) const
{
    for (const MifExtension *e : m_extensions) {
        const MifTokens tokens = e->serialize(objects, setup);
        // An empty token list means the extension does not handle these objects, so the next one
        // is tried.
        if (!tokens.isEmpty())
            return MifParser::write(tokens);
    }
    const QString kind = objects.empty() || !objects.front() ? QStringLiteral("nothing") : objects.front()->class_id();
    throw err::UnsupportedOperation(QStringLiteral("No MIF clause writes %1").arg(kind));
}

QString MifService::save(const GeometryConstPtr &geometry, const MifSetup &setup) const
{
    // The array holds non-const pointers, hence the cast; serialize takes the array as const. A
    // null geometry becomes an array with a null front, which is written as None.
    return save(SerializableArray{std::const_pointer_cast<Geometry>(geometry)}, setup);
}

MifDocument MifService::readFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw err::FileError(QStringLiteral("Cannot open the MIF file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // The Charset line is ASCII; the rest is decoded with what it names.
    static const QRegularExpression charsetLine(QStringLiteral("^\\s*charset\\s+\"([^\"]*)\""),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::MultilineOption);
    // Latin-1 maps every byte to one character, so this provisional decoding cannot fail and
    // leaves ASCII intact. Only the first 65536 bytes are searched; without a match the default
    // codec is used.
    const QRegularExpressionMatch m = charsetLine.match(QString::fromLatin1(bytes.left(65536)));
    QTextCodec *codec = codecForCharset(m.hasMatch() ? m.captured(1) : QString());
    try {
        return readDocument(codec->toUnicode(bytes));
    } catch (const MifParseError &e) {
        // The line was already worked out against the decoded text, so it is passed on and only
        // the path is added.
        throw MifParseError(QStringLiteral("%1: %2").arg(path, e.message()), e.remaining(), e.line());
    }
}

MifDocument MifService::readDocument(const QString &text) const
{
    MifDocument doc;
    QStringView rest(text);
    // Reports the place where rest stands at the time of the call, and never returns.
    const auto fail = [&](const QString &message) { throw located(MifParseError(message, rest.size()), text); };
    const auto nextLine = [&rest]() {
        const qsizetype end = rest.indexOf(QLatin1Char('\n'));
        const QStringView line = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QStringView() : rest.mid(end + 1);
        return line;
    };
    bool data = false;
    while (!data) {
        if (rest.isEmpty())
            fail(QStringLiteral("The MIF header has no Data line"));
        const QStringView start = rest;
        const QStringView line = nextLine();
        QString keyword, value;
        if (!splitHeaderLine(line, keyword, value))
            continue; // a blank line
        if (keyword == QLatin1String("version")) {
            // A value that is not a number gives 0 and no error.
            doc.version = value.toInt();
        } else if (keyword == QLatin1String("charset")) {
            doc.charset = unquoted(value);
        } else if (keyword == QLatin1String("delimiter")) {
            const QString d = unquoted(value);
            if (d.size() != 1) {
                rest = start;
                fail(QStringLiteral("Invalid delimiter %1").arg(value));
            }
            doc.delimiter = d[0];
        } else if (keyword == QLatin1String("coordsys") || keyword == QLatin1String("orvex")) {
            doc.coordSys = value;
        } else if (keyword == QLatin1String("unique") || keyword == QLatin1String("index")
                   || keyword == QLatin1String("transform")) {
            // Not needed to reach the objects.
        } else if (keyword == QLatin1String("columns")) {
            bool ok = false;
            const int count = value.toInt(&ok);
            if (!ok || count < 0) {
                rest = start;
                fail(QStringLiteral("Invalid column count %1").arg(value));
            }
            // Column lines are taken as they are, without a keyword check, so a column named Data
            // does not end the header.
            for (int i = 0; i < count; ++i) {
                if (rest.isEmpty())
                    fail(QStringLiteral("The MIF header ends inside the column list"));
                doc.columns.append(nextLine().trimmed().toString());
            }
        } else if (keyword == QLatin1String("data")) {
            data = true;
        } else {
            rest = start;
            fail(QStringLiteral("Unknown header clause \"%1\"").arg(line.trimmed().toString()));
        }
    }
    const MifSetup setup;
    try {
        // Starts right after the Data line. Each pass relies on readObject moving rest forward,
        // and stops when atEnd finds nothing more to read.
        while (!MifParser::atEnd(rest))
            doc.objects.push_back(m_parser.readObject(rest, setup));
    } catch (const MifParseError &e) {
        throw located(e, text);
    }
    return doc;
}

} // namespace norvia::geometry
