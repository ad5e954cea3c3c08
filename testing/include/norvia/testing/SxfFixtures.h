/*
 * Each file is built in memory and written with a single call. Layers and kinds come from a
 * Classifier and map objects from an Exchange; the two share only codes, since a Record's excode
 * and local are meant to match a Kind, whose layer names a numbered layer. The writers do not
 * check these links. The helpers in detail copy raw values in the machine's own byte order, so the
 * output is little-endian only on such a host. The sample functions give a pair whose codes match.
 */
#pragma once
// Small exchange files (SXF 4.0) and classifiers (RSC) of the kit library,
// laid out byte by byte as GDAL's SXF driver reads them: a 400-byte
// passport in plane metres (Pulkovo 1942 / Gauss-Krueger by its corners),
// the data descriptor, records of doubles with Windows-1251 semantics, and
// the classifier's layers and object kinds. Tests check what they write
// against GDAL's own reading.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextCodec>
#include <QVector>

#include <cstring>
#include <utility>

namespace norvia::testing::sxf {

struct Kind
{
    int excode = 0, local = 0, layer = 0; // local: 0 line, 1 area, 2 point
    QString name;
};

struct Classifier
{
    QList<std::pair<int, QString>> layers; // number, name
    QList<Kind> kinds;
};

struct Record
{
    int excode = 0, local = 0;
    QVector<QVector<QPointF>> parts; // the object, then its subjects; x the northing, y the easting
    QList<std::pair<int, QString>> semantics; // code, text
};

struct Exchange
{
    QString nomenclature = QStringLiteral("N-37-001"); // empty: a site
    QString name = QStringLiteral("Sheet");
    int scale = 10000;
    double frame[4] = {6200000, 7300000, 6201000, 7301000}; // X1 Y1 X2 Y2, X the northing
    // Geodetic radians of the frame's centre: Gauss-Krueger zone 7.
    double latitude = 0.9756, longitude = 0.6737;
    QList<Record> records;
    QString classifier; // named in a trailing block when not empty
};

namespace detail {

inline QByteArray cp1251(const QString &text)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

// The type of value decides how many bytes are written, which is why the callers cast to quint32,
// qint32 and so on. There is no bounds check: offset plus that size must lie inside bytes. Copying
// with memcpy also allows offsets that are not aligned for T.
template <class T>
void put(QByteArray &bytes, int offset, const T &value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

inline void putText(QByteArray &bytes, int offset, const QString &text, int size)
{
    // Cutting at size - 1 leaves the last byte of the field at the zero its buffer was filled
    // with, so a 32-byte field holds up to 31 characters and still ends in a terminator.
    const QByteArray encoded = cp1251(text).left(size - 1);
    std::memcpy(bytes.data() + offset, encoded.constData(), std::size_t(encoded.size()));
}

template <class T>
void append(QByteArray &bytes, const T &value)
{
    bytes.append(reinterpret_cast<const char *>(&value), int(sizeof value));
}

} // namespace detail

inline bool writeClassifier(const QString &path, const Classifier &classifier)
{
    using namespace detail;
    constexpr int HeaderSize = 328, LayerSize = 60, KindSize = 112;
    QByteArray header(HeaderSize, '\0');
    QByteArray body;
    // The length 4 takes in the literal's terminating zero. kindsAt is therefore 328 + 4 = 332:
    // the offsets stored in the header point at the first entry, past the marker.
    body.append("OBJ", 4);
    const int kindsAt = HeaderSize + body.size();
    for (int i = 0; i < classifier.kinds.size(); ++i) {
        const Kind &k = classifier.kinds[i];
        QByteArray record(KindSize, '\0');
        put(record, 0, quint32(KindSize));
        put(record, 4, quint32(k.excode));
        put(record, 8, quint32(i + 1));
        put(record, 12, quint32(i + 1));
        // The key is a letter for the localization followed by the code: local 0 with excode
        // 31410000 gives L31410000. local indexes the literal directly, so it must stay within 0
        // to 3.
        putText(record, 16, QStringLiteral("%1%2").arg(QLatin1Char("LSPT"[k.local])).arg(k.excode), 32);
        putText(record, 48, k.name, 32);
        record[80] = char(k.local);
        record[81] = char(k.layer);
        body += record;
    }
    body.append("SEG", 4);
    const int layersAt = HeaderSize + body.size();
    for (const auto &[number, name] : classifier.layers) {
        QByteArray record(LayerSize, '\0');
        put(record, 0, quint32(LayerSize));
        putText(record, 4, name, 32);
        putText(record, 36, QStringLiteral("l%1").arg(number), 16);
        record[52] = char(number);
        record[53] = char(number);
        body += record;
    }
    // The header is filled last because the total length and both offsets depend on the finished
    // body. For the sample classifier the body takes 4 + 4 * 112 + 4 + 2 * 60 = 576 bytes, so the
    // length is 904 and the layers start at 784.
    std::memcpy(header.data(), "RSC", 4);
    put(header, 4, quint32(HeaderSize + body.size()));
    put(header, 8, quint32(0x0702));
    put(header, 12, quint32(126)); // Windows-1251
    put(header, 24, quint32(2));   // Russian
    putText(header, 80, QStringLiteral("test"), 32);
    put(header, 120, quint32(kindsAt));
    put(header, 124, quint32(classifier.kinds.size() * KindSize));
    put(header, 128, quint32(classifier.kinds.size()));
    put(header, 180, quint32(layersAt));
    put(header, 184, quint32(classifier.layers.size() * LayerSize));
    put(header, 188, quint32(classifier.layers.size()));
    put(header, 320, quint32(126)); // the names' encoding
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + body) == header.size() + body.size();
}

inline bool writeExchange(const QString &path, const Exchange &exchange)
{
    using namespace detail;
    QByteArray passport(400, '\0');
    std::memcpy(passport.data(), "SXF", 4);
    put(passport, 4, quint32(400));
    passport[10] = 4; // version 4.0
    putText(passport, 16, QStringLiteral("20261228"), 12);
    putText(passport, 28, exchange.nomenclature, 32);
    put(passport, 60, qint32(exchange.scale));
    putText(passport, 64, exchange.name, 32);
    // Complete data in its projection, real coordinates, Windows-1251 texts.
    passport[96] = char(0x17);
    passport[97] = 1;
    const double *f = exchange.frame;
    // The corners run south-west, north-west, north-east, south-east, each as northing then
    // easting. The default frame starts with (6200000, 7300000) and (6201000, 7300000).
    const double corners[8] = {f[0], f[1], f[2], f[1], f[2], f[3], f[0], f[3]};
    std::memcpy(passport.data() + 104, corners, sizeof corners);
    // All four geodetic corners get the same point, the frame's centre, so they place the sheet
    // but do not outline it. The pairs fill bytes 168 to 231, right up to the basis bytes.
    for (int i = 0; i < 4; ++i) {
        put(passport, 168 + 16 * i, exchange.latitude);
        put(passport, 176 + 16 * i, exchange.longitude);
    }
    // Krassowsky, Gauss-Krueger, Pulkovo 1942, metres; the device's resolution.
    const char basis[8] = {1, 0, 1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i)
        passport[232 + i] = basis[i];
    put(passport, 312, quint32(10000));

    QByteArray descriptor(52, '\0');
    std::memcpy(descriptor.data(), "DAT", 4);
    put(descriptor, 4, quint32(52));
    putText(descriptor, 8, exchange.nomenclature, 32);
    put(descriptor, 40, quint32(exchange.records.size()));

    QByteArray records;
    for (int n = 0; n < exchange.records.size(); ++n) {
        const Record &r = exchange.records[n];
        QByteArray metric;
        for (int p = 0; p < r.parts.size(); ++p) {
            // Each subject is preceded by four bytes, a zero and its point count. The object
            // itself has no such prefix, as its count stands in the record's header.
            if (p > 0) {
                append(metric, quint16(0));
                append(metric, quint16(r.parts[p].size()));
            }
            for (const QPointF &point : r.parts[p]) {
                append(metric, point.x());
                append(metric, point.y());
            }
        }
        QByteArray semantics;
        for (const auto &[code, text] : r.semantics) {
            const QByteArray value = cp1251(text);
            append(semantics, quint16(code));
            semantics.append(char(126)); // a Windows-1251 text
            // The length byte counts the text without the zero appended below, so a text must fit
            // in 255 bytes. A three-letter name takes 2 + 1 + 1 + 3 + 1 = 8 bytes.
            semantics.append(char(value.size()));
            semantics += value;
            semantics.append('\0');
        }
        // The localization, semantics, doubles.
        const quint32 flags = quint32(r.local) | (r.semantics.isEmpty() ? 0u : 1u << 9) | 1u << 10 | 1u << 18;
        const quint16 points = quint16(r.parts.isEmpty() ? 0 : r.parts.first().size());
        append(records, quint32(0x7FFF7FFF));
        // The length covers the 32 bytes of header fields appended here, the metric and the
        // semantics. The sample lake has 5 * 16 bytes of outline, 4 + 4 * 16 of island and 12 + 7
        // of semantics: 32 + 148 + 19 = 199. Adding or resizing a header field means changing the
        // 32.
        append(records, quint32(32 + metric.size() + semantics.size()));
        append(records, quint32(metric.size()));
        append(records, quint32(r.excode));
        append(records, quint16(n + 1));
        append(records, quint16(n + 1));
        append(records, flags);
        append(records, quint32(points));
        append(records, quint16(r.parts.size() > 1 ? r.parts.size() - 1 : 0));
        append(records, points);
        records += metric + semantics;
    }
    // This block follows the last record and is not part of the count in the descriptor. The name
    // is stored without a terminator, its length coming first.
    if (!exchange.classifier.isEmpty()) {
        const QByteArray name = cp1251(exchange.classifier);
        records.append("RSC", 4);
        append(records, quint32(name.size()));
        records += name;
    }
    const QByteArray bytes = passport + descriptor + records;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Two layers, three kinds of four; a river with a name, a lake with an island, a post.
inline Classifier sampleClassifier()
{
    Classifier c;
    c.layers = {{0, QStringLiteral("Гидрография")}, {1, QStringLiteral("Дороги")}};
    c.kinds = {{31410000, 0, 0, QStringLiteral("Река")},
               {31120000, 1, 0, QStringLiteral("Озеро")},
               {62131000, 0, 1, QStringLiteral("Дорога")},
               {51000000, 2, 1, QStringLiteral("Столб")}};
    return c;
}

// The points lie inside the default frame, and the rings repeat their first point at the end. The
// fractions are sums of powers of two, so the doubles hold them exactly. The post has no
// semantics, which leaves bit 9 of its flags clear, and no object uses the road kind.
inline Exchange sampleExchange()
{
    Exchange e;
    e.records = {{31410000, 0, {{{6200100.5, 7300100.25}, {6200900.75, 7300900.125}}}, {{9, QStringLiteral("Ока")}}},
                 {31120000,
                  1,
                  {{{6200200, 7300200}, {6200200, 7300600}, {6200600, 7300600}, {6200600, 7300200}, {6200200, 7300200}},
                   {{6200300, 7300300}, {6200300, 7300400}, {6200400, 7300400}, {6200300, 7300300}}},
                  {{9, QStringLiteral("Круглое")}, {5, QStringLiteral("12")}}},
                 {51000000, 2, {{{6200800, 7300200}}}, {}}};
    return e;
}

} // namespace norvia::testing::sxf
