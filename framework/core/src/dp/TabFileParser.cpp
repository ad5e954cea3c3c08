/*
 * Reads the text header of a TAB table into member state and writes parts of such a header back.
 * parse opens the file and hands its bytes to parseHeader, which settles the code page first,
 * walks the lines through tokenize, and resolves the table type and coordinate-system parameters
 * last, once the metadata has been read. Getters such as bounds and orvexString choose between
 * what the header lines said and what the metadata recorded. The print functions write the pieces
 * back in the same syntax, with quoted restoring the quotes that tokenize strips. Charset names
 * and codecs are mapped in both directions through one table.
 */
#include <norvia/dp/TabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/utils/Text.h>
#include <norvia/utils/ToString.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>

#include <cmath>

namespace norvia::dp {

namespace {

// Where a new header keeps the coordinate-system parameters: metadata items
// that other programs pass over.
const QString ClauseKey = QStringLiteral("\\Norvia\\CoordSys\\Clause");
const QString BoundsKey = QStringLiteral("\\Norvia\\CoordSys\\Bounds");
const QString AffineKey = QStringLiteral("\\Norvia\\CoordSys\\Affine");

// Pairs a charset word of the header with the name its codec is looked up by. tabCharset takes the
// first row whose codec matches, so if two rows lead to the same codec the earlier one is written.
struct Charset
{
    const char *tabName;
    const char *codecName;
};

const Charset charsets[] = {
    {"WindowsCyrillic", "Windows-1251"}, {"WindowsLatin1", "Windows-1252"}, {"WindowsLatin2", "Windows-1250"},
    {"WindowsGreek", "Windows-1253"},    {"WindowsTurkish", "Windows-1254"}, {"WindowsHebrew", "Windows-1255"},
    {"WindowsArabic", "Windows-1256"},   {"WindowsBalticRim", "Windows-1257"}, {"WindowsVietnamese", "Windows-1258"},
    {"WindowsThai", "TIS-620"},          {"WindowsJapanese", "Shift_JIS"},  {"WindowsSimpChinese", "GBK"},
    {"WindowsTradChinese", "Big5"},      {"WindowsKorean", "EUC-KR"},       {"ISO8859_1", "ISO-8859-1"},
    {"ISO8859_2", "ISO-8859-2"},         {"ISO8859_3", "ISO-8859-3"},       {"ISO8859_4", "ISO-8859-4"},
    {"ISO8859_5", "ISO-8859-5"},         {"ISO8859_6", "ISO-8859-6"},       {"ISO8859_7", "ISO-8859-7"},
    {"ISO8859_8", "ISO-8859-8"},         {"ISO8859_9", "ISO-8859-9"},       {"PackedEUCJapanese", "EUC-JP"},
    {"CodePage437", "IBM437"},           {"CodePage850", "IBM850"},         {"CodePage852", "IBM852"},
    {"CodePage857", "IBM857"},           {"CodePage860", "IBM860"},         {"CodePage861", "IBM861"},
    {"CodePage863", "IBM863"},           {"CodePage865", "IBM865"},         {"CodePage866", "IBM866"},
    {"MacRoman", "macintosh"},           {"UTF-8", "UTF-8"},                {"UTF-16", "UTF-16LE"},
};

// Several kinds may share a keyword, and the order of the rows matters when reading: the first row
// with the keyword wins. FME therefore first reads as Kml, and fmeKind then finds the real kind.
struct TypeKeyword
{
    TabFileParser::TypeSource type;
    const char *keyword;
};

// The first keyword of a kind is the one written.
const TypeKeyword typeKeywords[] = {
    {TabFileParser::Native, "NATIVE"},   {TabFileParser::Raster, "RASTER"}, {TabFileParser::Shapefile, "SHAPEFILE"},
    {TabFileParser::Dbf, "DBF"},         {TabFileParser::Odbc, "ODBC"},     {TabFileParser::Wms, "WMS"},
    {TabFileParser::NativeX, "NATIVEX"}, {TabFileParser::Linked, "LINKED"}, {TabFileParser::Access, "ACCESS"},
    {TabFileParser::TileServer, "TILESERVER"}, {TabFileParser::Gpkg, "GPKG"}, {TabFileParser::Wfs, "WFS"},
    {TabFileParser::Kml, "FME"},         {TabFileParser::Gml, "FME"},       {TabFileParser::FileGdb, "FME"},
    {TabFileParser::Fme, "FME"},
};

// Tells apart the kinds that share the FME keyword by the format named in the metadata. A missing
// or unlisted format gives plain Fme.
TabFileParser::TypeSource fmeKind(const QString &format)
{
    if (format.compare(QLatin1String("OGCKML"), Qt::CaseInsensitive) == 0)
        return TabFileParser::Kml;
    if (format.compare(QLatin1String("GML"), Qt::CaseInsensitive) == 0)
        return TabFileParser::Gml;
    if (format.compare(QLatin1String("GEODATABASE_FILE"), Qt::CaseInsensitive) == 0)
        return TabFileParser::FileGdb;
    return TabFileParser::Fme;
}

// A header line as words, quoted texts (unquoted, "" inside standing for ")
// and the punctuation ( ) , ;
QStringList tokenize(const QString &line)
{
    QStringList tokens;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        const QChar c = line[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            // The opening quote is skipped by the ++i of the loop. For "a ""b""" the doubled
            // quotes each add one quote and the last single one ends the text, giving a "b".
            // Without a closing quote the text runs to the end of the line, and an empty pair
            // still yields an empty token, so later positions don't shift.
            QString text;
            for (++i; i < n; ++i) {
                if (line[i] == QLatin1Char('"')) {
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        text += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += line[i];
            }
            tokens.append(text);
        } else if (QStringLiteral("(),;").contains(c)) {
            tokens.append(QString(c));
            ++i;
        } else {
            // A word also ends at punctuation or a quote, so Char(10) gives the same four tokens
            // as Char ( 10 ).
            const int start = i;
            while (i < n && !line[i].isSpace() && !QStringLiteral("(),;\"").contains(line[i]))
                ++i;
            tokens.append(line.mid(start, i - start));
        }
    }
    return tokens;
}

bool is(const QString &token, const char *keyword)
{
    return token.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// Inverse of the quote handling in tokenize: inner quotes are doubled before the outer pair is
// added, so a value holding quotes reads back unchanged.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// "name Type (length, precision) Index n ReadOnly ;"
TabField parseField(const QStringList &tokens)
{
    bool known = false;
    const TabFieldType type = tabFieldTypeFromString(tokens.value(1), &known);
    if (!known)
        LOG_WARNING("TAB field %s has an unknown type '%s'", qPrintable(tokens.value(0)), qPrintable(tokens.value(1)));
    // The default length of the type stands unless a parenthesis gives another one, so types
    // written without a size still get a length.
    int length = tabFieldTypeDefaultLength(type);
    int precision = 0;
    bool readOnly = false;
    int index = 0;
    for (int i = 2; i < tokens.size(); ++i) {
        // For "Decimal (12, 3)" the tokens after the type are ( 12 , 3 ) and give length 12 and
        // precision 3; for "Char (10)" the comma test fails and precision stays 0. The inner loop
        // then moves to the closing parenthesis, and the outer ++i steps past it. value() returns
        // an empty string beyond the end, so a cut-off line gives 0 instead of an access out of
        // range.
        if (tokens[i] == QLatin1String("(")) {
            length = tokens.value(i + 1).toInt();
            if (tokens.value(i + 2) == QLatin1String(","))
                precision = tokens.value(i + 3).toInt();
            while (i < tokens.size() && tokens[i] != QLatin1String(")"))
                ++i;
        } else if (is(tokens[i], "Index")) {
            index = tokens.value(++i).toInt();
        } else if (is(tokens[i], "ReadOnly")) {
            readOnly = true;
        }
    }
    TabField field(tokens.value(0), type, length, precision, readOnly);
    field.setIndexNumber(index);
    return field;
}

// Finds the two corner points of a Bounds part in the clause. The corners may come in either
// order: Bounds (0, 10) (100, -5) is normalized to left 0, top -5, width 100 and height 15. A
// clause without such a part gives a null rectangle.
QRectF boundsOfClause(const QString &clause)
{
    static const QRegularExpression bounds(
        QStringLiteral("Bounds\\s*\\(\\s*([^,()\\s]+)\\s*,\\s*([^,()\\s]+)\\s*\\)\\s*\\(\\s*([^,()\\s]+)\\s*,\\s*([^,()\\s]+)\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = bounds.match(clause);
    if (!match.hasMatch())
        return QRectF();
    return QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                  QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()))
        .normalized();
}

// All or nothing: one part that isn't a number empties the whole result, so callers need only
// check the count to reject a damaged item.
QVector<double> numbers(const QString &text)
{
    QVector<double> values;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok)
            return {};
        values.append(value);
    }
    return values;
}

} // namespace

TabFileParser::TabFileParser() : m_codecFile(utils::defaultCodec()), m_codecData(utils::defaultCodec()) {}

TabFileParser::~TabFileParser() = default;

// Replaces the whole object with a new one, so fields added later are cleared too. The file is
// saved across the assignment because parseHeader calls this first and still needs its folder to
// resolve the File line.
void TabFileParser::reset()
{
    const QFileInfo file = m_tabFile;
    *this = TabFileParser();
    m_tabFile = file;
}

// Null stands for the default codec here and in setCodecData, so callers needn't treat a missing
// codec separately.
void TabFileParser::setCodecFile(QTextCodec *codec)
{
    m_codecFile = codec ? codec : utils::defaultCodec();
}

void TabFileParser::setCodecData(QTextCodec *codec)
{
    m_codecData = codec ? codec : utils::defaultCodec();
}

bool TabFileParser::parse(const QString &path)
{
    m_tabFile = QFileInfo(path);
    return parse();
}

bool TabFileParser::parse()
{
    QFile file(m_tabFile.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_WARNING("Cannot read TAB file %s", qPrintable(m_tabFile.absoluteFilePath()));
        // Clears what an earlier parse left behind, so a failed read doesn't show the values of
        // another table. The file path is kept.
        reset();
        return false;
    }
    return parseHeader(file.readAll());
}

bool TabFileParser::parseHeader(const QByteArray &bytes)
{
    reset();
    // The code page is named inside the text it applies to; the keywords are ASCII.
    static const QRegularExpression charsetLine(QStringLiteral("^\\s*!charset\\s+(\\S+)"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::MultilineOption);
    // Latin-1 turns each byte into one character, so the search works before the real codec is
    // known. Without a !charset line the default codec set by reset stays.
    const auto charset = charsetLine.match(QString::fromLatin1(bytes));
    if (charset.hasMatch()) {
        m_fileCharset = charset.captured(1);
        setCodecFile(codecForTabCharset(m_fileCharset));
    }
    // Table data uses the header's code page unless a Charset word on the Type line replaces it.
    // This has to precede the loop, or it would overwrite that choice.
    m_codecData = m_codecFile;
    m_dataCharset = m_fileCharset;
    const QString text = m_codecFile->toUnicode(bytes);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);

    bool isTable = false;
    bool definition = false;
    bool inMetadata = false;
    int fieldsLeft = 0;
    QString typeKeyword;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Inside the block nothing but its end is recognised, so an item that looks like a header
        // keyword has no effect.
        if (inMetadata) {
            if (is(trimmed, "end_metadata")) {
                inMetadata = false;
                continue;
            }
            const QStringList tokens = tokenize(trimmed);
            if (tokens.size() >= 3 && tokens[1] == QLatin1String("="))
                m_metadata.setValue(tokens[0], tokens[2]);
            continue;
        }
        const QStringList tokens = tokenize(trimmed);
        // Field lines are counted, not recognised: after "Fields 2" the next two non-blank lines
        // are fields whatever they start with, so a field called File or Type isn't mistaken for a
        // keyword.
        if (fieldsLeft > 0) {
            --fieldsLeft;
            m_fields.append(parseField(tokens));
            continue;
        }
        const QString &head = tokens.first();
        if (is(head, "!table")) {
            isTable = true;
        } else if (is(head, "!version")) {
            m_version = tokens.value(1).toInt();
        } else if (is(head, "begin_metadata")) {
            inMetadata = true;
        } else if (is(head, "Definition") && is(tokens.value(1), "Table")) {
            definition = true;
        } else if (is(head, "CoordSys") || is(head, "Orvex")) {
            m_clause = trimmed;
        } else if (is(head, "Bounds") && !m_clause.isEmpty()) {
            // Bounds may stand on a line of its own after the coordinate system. Joining it to the
            // clause lets boundsOfClause find it there.
            m_clause += QLatin1Char(' ') + trimmed;
        } else if (definition && is(head, "File") && tokens.size() > 1) {
            QString name = tokens[1];
            // Header paths may use backslashes, which are ordinary name characters outside
            // Windows. A relative name is then resolved against the folder of the TAB file, while
            // an absolute one is taken as it is.
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            m_externalFile = QFileInfo(QDir(m_tabFile.absolutePath()), name);
        } else if (definition && is(head, "Type") && tokens.size() > 1) {
            // Only remembered here, because the FME format that decides the final type is in the
            // metadata and may come later.
            typeKeyword = tokens[1];
            static const QRegularExpression charsetWord(QStringLiteral("^charset$"),
                                                        QRegularExpression::CaseInsensitiveOption);
            const int charsetAt = tokens.indexOf(charsetWord);
            // Position 0 is the word Type itself and -1 means no match, so only a positive index
            // is a Charset word. The token after it names the charset of the data alone; the
            // header codec is left as it is.
            if (charsetAt > 0) {
                m_dataCharset = tokens.value(charsetAt + 1);
                setCodecData(codecForTabCharset(m_dataCharset));
            }
        } else if (is(head, "RasterStyle") && tokens.size() > 2) {
            readRasterStyle(tokens[1].toInt(), tokens[2].toLongLong());
        } else if (definition && is(head, "Fields")) {
            // A negative or unreadable count becomes 0, so the lines that follow are read as
            // ordinary header lines.
            fieldsLeft = qMax(0, tokens.value(1).toInt());
        }
    }
    if (!isTable) {
        reset();
        return false;
    }

    m_typeSource = Unknown;
    for (const auto &known : typeKeywords) {
        if (is(typeKeyword, known.keyword)) {
            // Kml here means that FME was read, since its row is the first of the four with that
            // keyword. If another FME row were moved ahead of it, fmeKind would no longer be
            // called.
            m_typeSource = known.type == Kml ? fmeKind(m_metadata.value(TabMetaKey::FmeFormat)) : known.type;
            break;
        }
    }
    m_orvex.clause = m_metadata.value(ClauseKey);
    const QVector<double> bounds = numbers(m_metadata.value(BoundsKey));
    if (bounds.size() == 4)
        m_orvex.bounds = QRectF(QPointF(bounds[0], bounds[1]), QPointF(bounds[2], bounds[3])).normalized();
    const QVector<double> affine = numbers(m_metadata.value(AffineKey));
    if (affine.size() == 6)
        m_orvex.affine = QTransform(affine[0], affine[1], affine[2], affine[3], affine[4], affine[5]);
    // From here on these values live only in m_orvex. printMetadataBlock adds them again from
    // there, so leaving them in m_metadata would write an old value after the parameters were
    // cleared.
    for (const QString &key : {ClauseKey, BoundsKey, AffineKey})
        m_metadata.remove(key);
    return true;
}

QString TabFileParser::tabTypeSource() const
{
    for (const auto &known : typeKeywords) {
        if (known.type == m_typeSource)
            return QString::fromLatin1(known.keyword);
    }
    return QString();
}

// A rectangle from the metadata wins if it has positive width and height. Otherwise the clause of
// the header line is searched, and the recorded clause only when there was no such line.
QRectF TabFileParser::bounds() const
{
    if (!m_orvex.bounds.isEmpty())
        return m_orvex.bounds;
    return boundsOfClause(m_clause.isEmpty() ? m_orvex.clause : m_clause);
}

QString TabFileParser::orvexString() const
{
    const QString recorded = m_metadata.value(TabMetaKey::CoordSysText);
    if (!recorded.isEmpty())
        return recorded;
    return m_clause.isEmpty() ? m_orvex.clause : m_clause;
}

// The recorded type counts only together with the recorded text it describes. A string from any
// other source, or a recorded one without a type, is reported as "prj"; no string at all gives an
// empty type.
QString TabFileParser::orvexType() const
{
    if (!m_metadata.value(TabMetaKey::CoordSysText).isEmpty()) {
        const QString type = m_metadata.value(TabMetaKey::CoordSysType);
        if (!type.isEmpty())
            return type;
    }
    return orvexString().isEmpty() ? QString() : QStringLiteral("prj");
}

QString TabFileParser::orvexDescription() const
{
    return m_metadata.value(TabMetaKey::CoordSysDescription);
}

bool TabFileParser::hasGraphics() const
{
    return false;
}

void TabFileParser::printHeaderBlockImpl(QTextStream &stream, int version) const
{
    stream << "!table\n"
           << "!version " << version << "\n"
           << "!charset " << fileCharset() << "\n\n"
           << "Definition Table\n";
}

// Out-of-range percentages are clamped, and unknown styles change no property but still mark the
// header as having raster settings.
void TabFileParser::readRasterStyle(int style, qint64 value)
{
    m_hasRaster = true;
    switch (style) {
    case 1:
        m_raster.brightness = int(qBound<qint64>(0, value, 100));
        break;
    case 2:
        m_raster.contrast = int(qBound<qint64>(0, value, 100));
        break;
    case 3:
        m_raster.grayscale = value != 0;
        break;
    case 4:
        m_raster.useTransparentColor = value != 0;
        break;
    case 7:
        // The colour is packed as red, green, blue from the high byte down: 16711680 is 0xFF0000,
        // pure red.
        m_raster.transparentColor = QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
        break;
    case 8:
        // Opacity is 0 to 255 in the header and a percentage in memory. 128 gives 50.2, stored as
        // 50, and printRasterProperties turns 50 into 127.5, written as 128. Percent steps are
        // coarser, so 127 is also stored as 50.
        m_raster.opacity = int(std::lround(qBound<qint64>(0, value, 255) * 100.0 / 255));
        break;
    default:
        break;
    }
}

void TabFileParser::printRasterProperties(QTextStream &stream) const
{
    const TabRasterLayerProperties &r = m_raster;
    stream << "  RasterStyle 1 " << r.brightness << "\n";
    stream << "  RasterStyle 2 " << r.contrast << "\n";
    if (r.grayscale)
        stream << "  RasterStyle 3 1\n";
    if (r.useTransparentColor) {
        const QColor c = r.transparentColor;
        stream << "  RasterStyle 4 1\n";
        stream << "  RasterStyle 7 " << ((qint64(c.red()) << 16) | (c.green() << 8) | c.blue()) << "\n";
    }
    stream << "  RasterStyle 8 " << std::lround(r.opacity * 255.0 / 100) << "\n";
}

void TabFileParser::printMetadataBlock(QTextStream &stream) const
{
    // Works on a copy, so writing leaves the parser's own metadata without the three parameter
    // items. The number order below must stay the one parseHeader reads: two corners for the
    // bounds, then m11 m12 m21 m22 dx dy for the transform.
    TabMetadata items = m_metadata;
    if (!m_orvex.clause.isEmpty())
        items.setValue(ClauseKey, m_orvex.clause);
    if (!m_orvex.bounds.isEmpty()) {
        const QRectF &b = m_orvex.bounds;
        items.setValue(BoundsKey, QStringList{utils::toString(b.left()), utils::toString(b.top()),
                                              utils::toString(b.right()), utils::toString(b.bottom())}
                                      .join(QLatin1Char(' ')));
    }
    if (!m_orvex.affine.isIdentity()) {
        const QTransform &t = m_orvex.affine;
        QStringList values;
        for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
            values.append(utils::toString(v));
        items.setValue(AffineKey, values.join(QLatin1Char(' ')));
    }
    if (items.isEmpty())
        return;
    stream << "begin_metadata\n";
    for (const auto &item : items.items())
        stream << quoted(item.first) << " = " << quoted(item.second) << "\n";
    stream << "end_metadata\n";
}

QString TabFileParser::tabCharset(QTextCodec *codec)
{
    if (!codec)
        return QStringLiteral("Neutral");
    for (const auto &charset : charsets) {
        const QTextCodec *known = utils::codecForName(QLatin1String(charset.codecName));
        // Codecs are compared by MIB number, not by pointer, so two objects for the same encoding
        // count as equal.
        if (known && known->mibEnum() == codec->mibEnum())
            return QString::fromLatin1(charset.tabName);
    }
    return QStringLiteral("Neutral");
}

// Keeps the charset word that was read as long as it still leads to the codec in use. A header
// saying Neutral thus goes on saying so while the default codec is in use, instead of getting that
// codec's own name.
QString TabFileParser::charsetName(const QString &read, QTextCodec *codec)
{
    if (!read.isEmpty() && codec && codecForTabCharset(read)->mibEnum() == codec->mibEnum())
        return read;
    return tabCharset(codec);
}

// An unlisted name, or a listed one whose codec isn't available at run time, falls back to the
// default codec.
QTextCodec *TabFileParser::codecForTabCharset(const QString &name)
{
    for (const auto &charset : charsets) {
        if (is(name, charset.tabName)) {
            if (QTextCodec *codec = utils::codecForName(QLatin1String(charset.codecName)))
                return codec;
        }
    }
    return utils::defaultCodec();
}

// A file in or below the TAB folder is written relative, so both can be moved together. With the
// folder /data/a, /data/a/x/r.tif becomes x/r.tif, while /data/b/r.tif would need ".." and is
// written in full. On Windows a file on another drive has no relative path and is written in full
// too.
void printExternalFileName(QTextStream &stream, const QString &tabDir, const QString &path)
{
    const QString relative = QDir(tabDir).relativeFilePath(path);
    const bool below = !relative.startsWith(QLatin1String("..")) && QFileInfo(relative).isRelative();
    stream << "  File " << quoted(QDir::toNativeSeparators(below ? relative : QFileInfo(path).absoluteFilePath())) << "\n";
}

} // namespace norvia::dp
