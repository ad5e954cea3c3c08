#include <norvia/dbf/DbfFieldConverter.h>

#include <norvia/decimal/QDecNumber.h>

#include <QDate>
#include <QMutex>
#include <QTextCodec>
#include <QtEndian>

#include <array>
#include <cstring>
#include <map>
#include <memory>

namespace dbf {

namespace {

template <class Converter>
DbfFieldConverterPtr single()
{
    static const DbfFieldConverterPtr converter = std::make_shared<const Converter>();
    return converter;
}

// Binary fields: the little-endian value at the start, zeros behind it; a
// field narrower than the value gets the whole value (and so overflows).
template <class T>
QByteArray binaryBytes(T value, int length)
{
    QByteArray bytes(qMax(length, int(sizeof(T))), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

template <class T>
T binaryValue(const char *bytes, int length)
{
    char buffer[sizeof(T)] = {};
    std::memcpy(buffer, bytes, qMin(size_t(length), sizeof(T)));
    return qFromLittleEndian<T>(buffer);
}

template <class T>
T binaryValue(const QByteArray &bytes)
{
    return binaryValue<T>(bytes.constData(), bytes.size());
}

double binaryDouble(const char *bytes, int length)
{
    const quint64 bits = binaryValue<quint64>(bytes, length);
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// Some writers pad texts with NULs, others with blanks: the text ends before both.
int textLength(const char *bytes, int length)
{
    const void *nul = std::memchr(bytes, '\0', size_t(length));
    int end = nul ? int(static_cast<const char *>(nul) - bytes) : length;
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return end;
}

// Texts go through the codec only when they must: in a single-byte code
// page every byte is one character, so a table built once per codec gives
// the same text; ASCII text of a code page that leaves ASCII as it is reads
// as Latin-1. Code pages with shift states (ISO-2022, UTF-7, HZ) are on
// neither list, as their ASCII bytes can switch the meaning of what follows.
class TextConversion
{
public:
    static const TextConversion &of(QTextCodec *codec)
    {
        // One codec serves a table for its lifetime; codecs live until exit.
        thread_local QTextCodec *lastCodec = nullptr;
        thread_local const TextConversion *lastConversion = nullptr;
        if (codec != lastCodec) {
            static QMutex mutex;
            static std::map<QTextCodec *, std::unique_ptr<const TextConversion>> conversions;
            const QMutexLocker lock(&mutex);
            auto &conversion = conversions[codec];
            if (!conversion)
                conversion = std::make_unique<const TextConversion>(codec);
            lastCodec = codec;
            lastConversion = conversion.get();
        }
        return *lastConversion;
    }

    explicit TextConversion(QTextCodec *codec)
        : m_codec(codec), m_empty(codec->toUnicode("", 0)), m_emptyBytes(codec->fromUnicode(QString()))
    {
        const int mib = codec->mibEnum();
        m_byTable = isSingleByte(mib) && buildTable();
        m_asciiAsLatin1 = m_byTable || (keepsAscii(mib) && leavesAsciiAlone());
        m_encodesAsciiAsLatin1 = (isSingleByte(mib) || keepsAscii(mib)) && writesAsciiAlone();
    }

    // A codec without a conversion state opens a new ICU converter for every
    // call: ASCII text of a code page that writes ASCII as it is skips it.
    QByteArray encode(const QString &text) const
    {
        if (text.isEmpty())
            return m_emptyBytes;
        if (m_encodesAsciiAsLatin1 && isAscii(text))
            return text.toLatin1();
        return m_codec->fromUnicode(text);
    }

    // Writes the text into the string `value` holds, made one if it holds
    // something else: a value reused from row to row keeps its storage.
    void decodeInto(const char *data, int size, QVariant &value) const
    {
        const bool widens = size > 0 && (m_byTable || (m_asciiAsLatin1 && isAscii(data, size)));
        if (!widens) {
            // Empty text keeps the codec's own form (null or empty).
            value.setValue(size == 0 ? m_empty : m_codec->toUnicode(data, size));
            return;
        }
        if (value.userType() != QMetaType::QString)
            value.setValue(QString());
        // resize() keeps the storage of a string nobody shares and leaves a shared one to its other copies.
        QString &text = *static_cast<QString *>(value.data());
        text.resize(size);
        QChar *out = text.data();
        if (m_byTable) {
            for (int i = 0; i < size; ++i)
                out[i] = m_table[uchar(data[i])];
        } else {
            for (int i = 0; i < size; ++i)
                out[i] = QLatin1Char(data[i]);
        }
    }

private:
    static bool isAscii(const char *data, int size)
    {
        for (int i = 0; i < size; ++i) {
            if (uchar(data[i]) >= 0x80)
                return false;
        }
        return true;
    }

    static bool isAscii(const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() == 0 || c.unicode() >= 0x80)
                return false;
        }
        return true;
    }

    static bool isSingleByte(int mib)
    {
        // US-ASCII, ISO-8859-1..10 and 13..16, the Windows, KOI8, DOS, Mac
        // Roman and Thai code pages.
        return (mib >= 3 && mib <= 13) || (mib >= 109 && mib <= 112) || (mib >= 2250 && mib <= 2258)
            || mib == 2084 || mib == 2088 || (mib >= 2009 && mib <= 2011) || (mib >= 2046 && mib <= 2054)
            || mib == 2086 || mib == 2027 || mib == 2259 || mib == 2109;
    }

    static bool keepsAscii(int mib)
    {
        // UTF-8 and the East Asian multi-byte code pages whose lead bytes are all above 0x7F.
        return mib == 106 || mib == 113 || mib == 114 || mib == 2025 || mib == 2026 || mib == 2101 || mib == 18
            || mib == 38 || mib == 17 || mib == 2024;
    }

    bool buildTable()
    {
        // Texts end at their first NUL: byte 0 never reaches the table.
        QByteArray all;
        QString joined;
        for (int byte = 1; byte < 256; ++byte) {
            const char c = char(byte);
            const QString one = m_codec->toUnicode(&c, 1);
            if (one.size() != 1)
                return false;
            m_table[size_t(byte)] = one[0];
            all.append(c);
            joined.append(one);
        }
        // A codec that decodes a byte differently beside others is no table codec.
        return m_codec->toUnicode(all) == joined;
    }

    bool leavesAsciiAlone() const
    {
        QByteArray ascii;
        for (int byte = 1; byte < 0x80; ++byte) {
            const char c = char(byte);
            if (m_codec->toUnicode(&c, 1) != QString(QChar(byte)))
                return false;
            ascii.append(c);
        }
        return m_codec->toUnicode(ascii) == QString::fromLatin1(ascii);
    }

    bool writesAsciiAlone() const
    {
        QByteArray ascii;
        for (int byte = 1; byte < 0x80; ++byte)
            ascii.append(char(byte));
        const QString text = QString::fromLatin1(ascii);
        for (const QChar c : text) {
            if (m_codec->fromUnicode(QString(c)) != QByteArray(1, char(c.unicode())))
                return false;
        }
        return m_codec->fromUnicode(text) == ascii;
    }

    QTextCodec *m_codec;
    QString m_empty;
    QByteArray m_emptyBytes;
    std::array<QChar, 256> m_table{};
    bool m_byTable = false;
    bool m_asciiAsLatin1 = false;
    bool m_encodesAsciiAsLatin1 = false;
};

QByteArray rightAligned(const QByteArray &text, int length)
{
    return text.size() >= length ? text : QByteArray(length - text.size(), ' ') + text;
}

} // namespace

QByteArray DbfFieldConverter::defaultBytes(int length) const
{
    return QByteArray(length, ' ');
}

bool DbfFieldConverter::decodeInto(const char *, int, const DbfSchema &, const DbfFieldDescriptor &, QVariant &) const
{
    return false;
}

DbfFieldConverterPtr DbfByteArrayConverter::instance() { return single<DbfByteArrayConverter>(); }

QByteArray DbfByteArrayConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return value.toByteArray();
}

QVariant DbfByteArrayConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return bytes;
}

void DbfByteArrayConverter::convertVariant(QVariant &value) const { value = value.toByteArray(); }

QByteArray DbfByteArrayConverter::defaultBytes(int length) const { return QByteArray(length, '\0'); }

DbfFieldConverterPtr DbfStringConverter::instance() { return single<DbfStringConverter>(); }

QByteArray DbfStringConverter::toByteArray(const QVariant &value, const DbfSchema &schema, const DbfFieldDescriptor &) const
{
    return TextConversion::of(schema.textCodec()).encode(value.toString());
}

QVariant DbfStringConverter::toVariant(const QByteArray &bytes, const DbfSchema &schema, const DbfFieldDescriptor &) const
{
    QVariant value;
    TextConversion::of(schema.textCodec()).decodeInto(bytes.constData(), textLength(bytes.constData(), bytes.size()), value);
    return value;
}

bool DbfStringConverter::decodeInto(const char *bytes, int length, const DbfSchema &schema, const DbfFieldDescriptor &,
                                    QVariant &value) const
{
    TextConversion::of(schema.textCodec()).decodeInto(bytes, textLength(bytes, length), value);
    return true;
}

void DbfStringConverter::convertVariant(QVariant &value) const { value = value.toString(); }

// NULs, as MapInfo pads its DAT texts: its readers keep trailing blanks as
// part of the text, while DBF readers stop at the NUL.
QByteArray DbfStringConverter::defaultBytes(int length) const { return QByteArray(length, '\0'); }

QByteArray DbfBinaryConverter::defaultBytes(int length) const { return QByteArray(length, '\0'); }

DbfFieldConverterPtr DbfIntConverter::instance() { return single<DbfIntConverter>(); }

QByteArray DbfIntConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    return binaryBytes<qint32>(value.toInt(), field.length());
}

QVariant DbfIntConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return int(binaryValue<qint32>(bytes));
}

bool DbfIntConverter::decodeInto(const char *bytes, int length, const DbfSchema &, const DbfFieldDescriptor &,
                                 QVariant &value) const
{
    value.setValue(int(binaryValue<qint32>(bytes, length)));
    return true;
}

void DbfIntConverter::convertVariant(QVariant &value) const { value = value.toInt(); }

DbfFieldConverterPtr DbfSmallIntConverter::instance() { return single<DbfSmallIntConverter>(); }

QByteArray DbfSmallIntConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    return binaryBytes<qint16>(qint16(value.toInt()), field.length());
}

QVariant DbfSmallIntConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return QVariant::fromValue(short(binaryValue<qint16>(bytes)));
}

bool DbfSmallIntConverter::decodeInto(const char *bytes, int length, const DbfSchema &, const DbfFieldDescriptor &,
                                      QVariant &value) const
{
    value.setValue(short(binaryValue<qint16>(bytes, length)));
    return true;
}

void DbfSmallIntConverter::convertVariant(QVariant &value) const { value = QVariant::fromValue(short(value.toInt())); }

DbfFieldConverterPtr DbfLargeIntConverter::instance() { return single<DbfLargeIntConverter>(); }

QByteArray DbfLargeIntConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    return binaryBytes<qint64>(value.toLongLong(), field.length());
}

QVariant DbfLargeIntConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return qlonglong(binaryValue<qint64>(bytes));
}

bool DbfLargeIntConverter::decodeInto(const char *bytes, int length, const DbfSchema &, const DbfFieldDescriptor &,
                                      QVariant &value) const
{
    value.setValue(qlonglong(binaryValue<qint64>(bytes, length)));
    return true;
}

void DbfLargeIntConverter::convertVariant(QVariant &value) const { value = value.toLongLong(); }

DbfFieldConverterPtr DbfBinaryDoubleConverter::instance() { return single<DbfBinaryDoubleConverter>(); }

QByteArray DbfBinaryDoubleConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    quint64 bits = 0;
    const double number = value.toDouble();
    std::memcpy(&bits, &number, sizeof bits);
    return binaryBytes<quint64>(bits, field.length());
}

QVariant DbfBinaryDoubleConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return binaryDouble(bytes.constData(), bytes.size());
}

bool DbfBinaryDoubleConverter::decodeInto(const char *bytes, int length, const DbfSchema &, const DbfFieldDescriptor &,
                                          QVariant &value) const
{
    value.setValue(binaryDouble(bytes, length));
    return true;
}

void DbfBinaryDoubleConverter::convertVariant(QVariant &value) const { value = value.toDouble(); }

DbfFieldConverterPtr DbfNumericConverter::instance()
{
    QDecNumber::registerMetaType();
    return single<DbfNumericConverter>();
}

QByteArray DbfNumericConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    QVariant number = value;
    convertVariant(number);
    const QDecNumber decimal = number.value<QDecNumber>();
    if (decimal.isNaN())
        return defaultBytes(field.length());
    return rightAligned(decimal.rescaled(field.decimals()).toString().toLatin1(), field.length());
}

QVariant DbfNumericConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    // Blanks and the '*' fill of an overflowed value are no number.
    const QDecNumber decimal = QDecNumber::fromString(QString::fromLatin1(bytes));
    return decimal.isNaN() ? QVariant() : QVariant::fromValue(decimal);
}

void DbfNumericConverter::convertVariant(QVariant &value) const
{
    const int id = QDecNumber::registerMetaType();
    if (value.userType() != id && !value.convert(id))
        value = QVariant::fromValue(QDecNumber::nan());
}

DbfFieldConverterPtr DbfDateConverter::instance() { return single<DbfDateConverter>(); }

QByteArray DbfDateConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const
{
    const QDate date = value.toDate();
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(8, ' ');
}

QVariant DbfDateConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    const QByteArray text = bytes.trimmed();
    if (text.isEmpty())
        return QDate();
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
}

void DbfDateConverter::convertVariant(QVariant &value) const { value = value.toDate(); }

DbfFieldConverterPtr DbfBoolConverter::instance() { return single<DbfBoolConverter>(); }

QByteArray DbfBoolConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return value.toBool() ? "T" : "F";
}

QVariant DbfBoolConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    switch (bytes.isEmpty() ? ' ' : bytes[0]) {
    case 'T': case 't': case 'Y': case 'y':
        return true;
    case 'F': case 'f': case 'N': case 'n':
        return false;
    default:
        return QVariant();
    }
}

void DbfBoolConverter::convertVariant(QVariant &value) const { value = value.toBool(); }

DbfFieldConverterPtr defaultConverter(char type)
{
    switch (type) {
    case 'C':
        return DbfStringConverter::instance();
    case 'N':
    case 'F':
        return DbfNumericConverter::instance();
    case 'D':
        return DbfDateConverter::instance();
    case 'L':
        return DbfBoolConverter::instance();
    default:
        return DbfByteArrayConverter::instance();
    }
}

} // namespace dbf
