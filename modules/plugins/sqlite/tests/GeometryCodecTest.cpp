// Geometries written in each of the five storage forms read back as
// SpatiaLite's shell reads them and as our reader reads them; only a null
// value is written as NULL.

#include "AmbrelTestSupport.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteGeometryCodec.h"

#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/ServiceLocator.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/style/TorvelStyleServiceImpl.h>

#include <QProcess>

namespace norvia::testing {
namespace {

using Definition = SqliteGeometryAttributeDefinition;

// Encodes geometries with SqliteGeometryCodec and holds the result against what SpatiaLite makes
// of the same stored values. The round-trip test writes to a file and asks the spatialite shell,
// while the decoder test compares two decoders in-process on whole and damaged blobs. The two
// window tests fill a BlobTable and compare the row ids that two SQL conditions select. The last
// test covers the values that encode turns into NULL or refuses. The shapes here feed all of these
// tests, so a new entry changes the row counts in each of them.
const char *const shapes[] = {
    "POINT (37.5 55.75)",
    "LINESTRING (0 0, 10 5, 20 -3.25)",
    "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 4 2, 4 4, 2 2))",
    "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))",
    "MULTILINESTRING ((1 1, 2 2), (3 3, 4 5))",
};

QVariant geometryValue(const char *wkt)
{
    // The geometry travels as a SerializablePtr inside the variant, the form encode accepts; the
    // same WKT passed as a plain string is refused, as the last test checks.
    return QVariant::fromValue(serialization::SerializablePtr(geometry::GeometryFactory::fromWkt(QString::fromLatin1(wkt))));
}

QByteArray wkbOf(const serialization::SerializablePtr &value)
{
    // The cast gives null both for an empty pointer and for a value that is no geometry, so either
    // yields empty bytes and the comparison with a real shape's WKB fails instead of crashing.
    const auto *shape = dynamic_cast<const geometry::Geometry *>(value.get());
    return shape ? geometry::GeometryFactory::toWkb(*shape) : QByteArray();
}

TEST(AmbrelGeometryCodec, everyStorageFormReadsBackAsSpatialiteReadsIt)
{
    struct Case
    {
        Definition::FormatGeometry format;
        // An SQL expression over the column g, pasted into the query twice: once to ask for the
        // SRID, once for the text.
        const char *readBack; // SpatiaLite's geometry of the stored value g
        // When false, the SRID the shell reports is not compared, since the form itself does not
        // give it back.
        bool keepsSrid;
    } const cases[] = {
        {Definition::FormatSpatialite, "g", true},
        {Definition::FormatWkb, "GeomFromWkb(g)", false},
        {Definition::FormatFgf, "GeomFromFGF(g)", false},
        {Definition::FormatGpkg, "GeomFromGPB(g)", true},
        {Definition::FormatWkt, "GeomFromText(g)", false},
    };
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("written.sqlite"));
    {
        // This connection and the statement prepared on it end with the block, before the shell
        // opens the same file.
        dp::SqliteDatabaseAccess db(path);
        // The column g has no declared type, so SQLite applies no conversion and keeps a blob as a
        // blob and a text as a text.
        db.exec(QStringLiteral("create table shapes (form integer, id integer, g)"));
        const auto insert = db.prepare(QStringLiteral("insert into shapes values (?, ?, ?)"));
        for (const Case &c : cases) {
            for (int i = 0; i < int(std::size(shapes)); ++i) {
                insert->bind(1, int(c.format));
                insert->bind(2, i);
                insert->bind(3, SqliteGeometryCodec::encode(geometryValue(shapes[i]), c.format, 4326));
                // Stepping the statement is what runs the insert; the reset after it makes the
                // statement ready for the next bindings. The loops leave 25 rows, five shapes in
                // each of five forms.
                insert->moveNext();
                insert->reset();
            }
        }
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.readBack);
        QProcess shell;
        // For the WKB form this becomes SELECT id, ST_Srid(GeomFromWkb(g)),
        // AsText(GeomFromWkb(g)). The order by id lets row i be compared with shapes[i] below.
        const QString sql = QStringLiteral("SELECT id, ST_Srid(%1), AsText(%1) FROM shapes WHERE form = %2 ORDER BY id")
                                .arg(QString::fromLatin1(c.readBack))
                                .arg(int(c.format));
        shell.start(QStringLiteral("spatialite"), {QStringLiteral("-silent"), path, sql});
        ASSERT_TRUE(shell.waitForFinished(60000));
        QStringList rows;
        // A result row has the shape id|srid|wkt and therefore exactly two bars; whatever else the
        // shell prints is dropped. The count check that follows catches rows lost this way and
        // shows the shell's error output.
        for (const QString &line : QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.count(QLatin1Char('|')) == 2)
                rows << line;
        ASSERT_EQ(rows.size(), int(std::size(shapes))) << shell.readAllStandardError().toStdString();
        dp::SqliteDatabaseAccess db(path, dp::SqliteDatabaseAccess::ReadOnly);
        const auto stored = db.prepare(QStringLiteral("select g from shapes where form = ? order by id"));
        stored->bind(1, int(c.format));
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList fields = rows[i].split(QLatin1Char('|'));
            // Both sides go through our WKT reader and then to WKB, so differences in spacing
            // between SpatiaLite's text and ours do not matter.
            const QByteArray expected = wkbOf(geometry::GeometryFactory::fromWkt(QString::fromLatin1(shapes[i])));
            EXPECT_EQ(wkbOf(geometry::GeometryFactory::fromWkt(fields[2])), expected) << fields[2].toStdString();
            if (c.keepsSrid) {
                EXPECT_EQ(fields[1], QStringLiteral("4326"));
            }
            ASSERT_TRUE(stored->moveNext());
            // The second half of the check: the same stored value read by our own decoder, from a
            // statement ordered by id like the shell's rows.
            EXPECT_EQ(wkbOf(SqliteGeometryCodec::decode(stored->read(0), c.format, nullptr)), expected) << shapes[i];
        }
    }
}

// What a decoding gives, as text: no geometry, a refusal, or the kind and its WKT.
template <typename Decode> std::string outcome(Decode decode)
{
    try {
        const serialization::SerializablePtr value = decode();
        const auto *shape = dynamic_cast<const geometry::Geometry *>(value.get());
        if (!shape)
            return "no geometry";
        // The class id is part of the text, so two decoders that agree on the coordinates but
        // build different kinds of geometry still compare as different.
        return (shape->class_id() + QLatin1Char(' ') + geometry::GeometryFactory::toWkt(*shape)).toStdString();
    } catch (const std::exception &) {
        // Only the fact of a refusal is compared; the two decoders may throw different exceptions
        // with different messages.
        return "refused";
    }
}

TEST(AmbrelGeometryCodec, ourDecoderReadsEveryBlobAsSpatialiteDoes)
{
    // Used by this test only, next to shapes: multi-geometries with a single member, a collection,
    // and a point at the limits of longitude and latitude.
    const char *const more[] = {
        "POINT (-180 90)",
        "MULTIPOINT (1 2, 3 4)",
        "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))",
        "MULTILINESTRING ((1 1, 2 2))",
        "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1))",
    };
    std::vector<const char *> all(std::begin(shapes), std::end(shapes));
    all.insert(all.end(), std::begin(more), std::end(more));
    std::vector<std::pair<QByteArray, Definition::FormatGeometry>> blobs;
    // Three formats, four dimensions and ten shapes give 120 blobs. Each adds itself, two cut
    // copies and eight copies for the byte positions, so 1320 entries are compared before the
    // three written by hand.
    for (const auto format : {Definition::FormatSpatialite, Definition::FormatWkb, Definition::FormatGpkg})
        for (const auto dimension : {Definition::XY, Definition::XYZ, Definition::XYM, Definition::XYZM})
            for (const char *wkt : all) {
                const QByteArray blob = SqliteGeometryCodec::encode(geometryValue(wkt), format, 4326, dimension).toByteArray();
                blobs.emplace_back(blob, format);
                // Damage: cut short, and single bytes changed where headers and markers sit.
                blobs.emplace_back(blob.left(blob.size() - 1), format);
                blobs.emplace_back(blob.left(blob.size() / 2), format);
                for (const int at : {0, 1, 3, 4, 38, 39, 43, blob.size() - 1}) {
                    QByteArray damaged = blob;
                    // A position past the end leaves the copy as it was: a two-dimensional WKB
                    // point has 21 bytes, so 38, 39 and 43 do not touch it. Within the blob the
                    // exclusive or always changes the byte, for example 01 to 5b.
                    if (at < damaged.size())
                        damaged[at] = char(damaged[at] ^ 0x5a);
                    blobs.emplace_back(damaged, format);
                }
            }
    // Big-endian WKB, GeoPackage's empty flag, an empty line string.
    blobs.emplace_back(QByteArray::fromHex("00000000013ff00000000000004000000000000000"), Definition::FormatWkb);
    blobs.emplace_back(QByteArray::fromHex("4750001100000000010100000000000000000000f87f000000000000f87f"), Definition::FormatGpkg);
    blobs.emplace_back(QByteArray::fromHex("010200000000000000"), Definition::FormatWkb);
    for (const auto &[blob, format] : blobs) {
        // SpatiaLite's answer is the reference, refusals included: a damaged blob that it still
        // reads must be read by our decoder with the same result. The names b and f exist because
        // C++17 lambdas cannot capture structured bindings directly.
        const std::string spatialite =
            outcome([&, &b = blob, f = format] { return SqliteGeometryCodec::decodeThroughSpatiaLite(b, f, nullptr); });
        EXPECT_EQ(outcome([&, &b = blob, f = format] { return SqliteGeometryCodec::decode(b, f, nullptr); }), spatialite)
            << int(format) << " " << blob.toHex().toStdString();
    }
}

// A scratch table t of one column g, and the row ids a condition on g selects, in order.
struct BlobTable
{
    AmbrelDatabaseAccess db{QDir(newScratchDir()).filePath(QStringLiteral("window.sqlite")),
                            dp::SqliteDatabaseAccess::CreateReadWrite};
    // Must stay declared after db: the initializer uses the open connection, and creates t first
    // because an insert into a missing table cannot be prepared. Members are destroyed in reverse
    // order, so the statement also goes before its connection.
    std::unique_ptr<dp::SqliteStatementAccess> insert = [this] {
        db.exec(QStringLiteral("create table t (g)"));
        return db.prepare(QStringLiteral("insert into t values (?)"));
    }();

    void add(const QVariant &value)
    {
        insert->bind(1, value);
        insert->moveNext();
        insert->reset();
    }
    // A condition that evaluates to NULL selects nothing, just like a false one. Row ids follow
    // the order of the add calls, so a differing id in a failure points to the value that was
    // added.
    QStringList rows(const QString &condition)
    {
        QStringList found;
        const auto query = db.prepare(QStringLiteral("select rowid from t where ") + condition + QStringLiteral(" order by rowid"));
        while (query->moveNext())
            found << query->read(0).toString();
        return found;
    }
};

TEST(AmbrelGeometryCodec, theGpkgWindowTestAnswersAsSpatialitesMbrTest)
{
    BlobTable t;
    const auto add = [&](const QVariant &value) { t.add(value); };
    // Each of the ten blobs is followed by its own cut copy, so rows 1 to 20 alternate between
    // whole and cut; the null, the junk bytes and the empty geometry are rows 21 to 23.
    for (const char *wkt : shapes)
        for (const auto dimension : {Definition::XY, Definition::XYZM}) {
            const QByteArray blob =
                SqliteGeometryCodec::encode(geometryValue(wkt), Definition::FormatGpkg, 4326, dimension).toByteArray();
            add(blob);
            add(blob.left(9)); // the header without its WKB
        }
    add(QVariant());
    add(QByteArray("not a geometry"));
    add(QByteArray::fromHex("4750001100000000010100000000000000000000f87f000000000000f87f")); // empty
    // Written as min x, min y, max x, max y. The first has a corner exactly on the point and the
    // second just misses it; the fourth lies within the polygon's bounds around its hole; 20.5,
    // -4, 21, -3.5 passes just outside the line string's bounds; the last has no extent.
    const char *const boxes[] = {"37.5, 55.75, 40, 60", "37.6, 55.8, 40, 60", "-1, -1, 0, 0", "2.1, 2.1, 3.9, 3.9",
                                 "-100, -100, 100, 100", "20.5, -4, 21, -3.5", "4, 5, 4, 5"};
    // The window's SQL before: the blob whole (the envelope its flags name, a WKB byte order after it),
    // then SpatiaLite's MBR test on its geometry.
    const QString envelope = QStringLiteral(
        "(case (instr('0123456789ABCDEF', substr(hex(substr(g, 4, 1)), 2, 1)) - 1) / 2 when 0 then 0 when 1 then 32 "
        "when 2 then 48 when 3 then 48 when 4 then 64 else 1000000000 end)");
    // The 13 is the fixed 8-byte header plus WKB's byte order and type, 1 and 4 bytes. With a
    // 32-byte envelope the blob needs 45 bytes, and the byte order is the 41st, counted from 1 as
    // substr does.
    const QString before = QStringLiteral("length(g) >= 13 + %1 and substr(g, 9 + %1, 1) in (x'00', x'01') and "
                                          "MbrIntersects(GeomFromGPB(g), BuildMbr(%2)) = 1");
    const auto rows = [&](const QString &condition) { return t.rows(condition); };
    int met = 0;
    for (const char *box : boxes) {
        const QStringList expected = rows(before.arg(envelope, QLatin1String(box)));
        EXPECT_EQ(rows(QStringLiteral("NorviaGpkgMeetsBox(g, %1) = 1").arg(QLatin1String(box))), expected) << box;
        met += expected.isEmpty() ? 0 : 1;
    }
    // Equal lists prove little if both are empty, so at least four of the seven boxes must select
    // something.
    EXPECT_GE(met, 4) << "most boxes meet some rows";
}

TEST(AmbrelGeometryCodec, theSpatialiteWindowTestAnswersAsSpatialitesMbrTest)
{
    BlobTable t;
    const auto add = [&](const QVariant &value) { t.add(value); };
    // Counts the encoded blobs, ten in all, for the check at the end that the function answers for
    // them itself.
    int plain = 0;
    for (const char *wkt : shapes)
        for (const auto dimension : {Definition::XY, Definition::XYZM}) {
            add(SqliteGeometryCodec::encode(geometryValue(wkt), Definition::FormatSpatialite, 4326, dimension));
            ++plain;
        }
    // POINT (1 1) by hand: big-endian; a header MBR of (10 10) over its vertex;
    // the MBR reversed; cut to the header, a class and the end (45 bytes) and one byte shorter;
    // a NaN in the MBR; byte order 2; no end marker.
    const QByteArray one = QByteArrayLiteral("000000000000F03F");
    const QByteArray ten = QByteArrayLiteral("0000000000002440");
    // These are 78 hex digits, or 39 bytes. Six more bytes make the 45-byte case below, and five
    // make the one that is a byte short.
    const QByteArray head = "0001E6100000" + one + one + one + one + "7C";
    for (const QByteArray &hex :
         {QByteArray("0000000010E6" + QByteArrayLiteral("3FF0000000000000").repeated(4) + "7C00000001" +
                     QByteArrayLiteral("3FF0000000000000").repeated(2) + "FE"),
          QByteArray("0001E6100000" + ten + ten + ten + ten + "7C01000000" + one + one + "FE"),
          QByteArray("0001E6100000" + ten + ten + one + one + "7C01000000" + one + one + "FE"),
          QByteArray(head + "0100000000FE"), QByteArray(head + "01000000FE"),
          QByteArray("0001E610000000000000F87F" + one + one + one + "7C01000000" + one + one + "FE"),
          QByteArray("0002E6100000" + one + one + one + one + "7C01000000" + one + one + "FE"),
          QByteArray(head + "01000000" + one + one + "FF")})
        add(QByteArray::fromHex(hex));
    add(QVariant());
    add(QByteArray("not a geometry"));
    // A text and, after it, an integer: g takes any storage class, so the function also meets
    // values that are no blobs.
    add(QStringLiteral("POINT (1 1)"));
    add(7);
    // SpatiaLite's compact points, which carry no MBR.
    t.db.exec(QStringLiteral("select EnableTinyPoint()"));
    // Both points have to be made between the two switching calls, since the compact form applies
    // only while it is enabled.
    t.db.exec(QStringLiteral("insert into t values (MakePoint(1, 1, 4326)), (MakePointZ(37.5, 55.75, 3, 4326))"));
    t.db.exec(QStringLiteral("select DisableTinyPoint()"));
    // The boxes around 1 and around 10 tell whether the header's MBR or the vertex decides for the
    // blob where they differ. One box has its corners swapped, and the last has a NULL corner.
    const char *const boxes[] = {"37.5, 55.75, 40, 60", "37.6, 55.8, 40, 60", "-1, -1, 0, 0",  "2.1, 2.1, 3.9, 3.9",
                                 "-100, -100, 100, 100", "0.5, 0.5, 1.5, 1.5", "9.5, 9.5, 10.5, 10.5", "40, 60, 37.5, 55.75",
                                 "1, 1, 2, 2",         "4, 5, 4, 5",          "NULL, 0, 1, 1"};
    const auto rows = [&](const QString &condition) { return t.rows(condition); };
    int met = 0;
    for (const char *box : boxes) {
        const QString corners = QLatin1String(box);
        const QStringList expected = rows(QStringLiteral("MbrIntersects(g, BuildMbr(%1)) = 1").arg(corners));
        // The function may answer NULL for a value it leaves undecided, and MbrIntersects then
        // decides. The pair has to select the same rows as MbrIntersects alone, so a wrong 0 or 1
        // from the function shows up here.
        EXPECT_EQ(rows(QStringLiteral("coalesce(NorviaSpatialiteMeetsBox(g, %1), MbrIntersects(g, BuildMbr(%1)) = 1)")
                           .arg(corners)),
                  expected)
            << box;
        met += expected.isEmpty() ? 0 : 1;
    }
    EXPECT_GE(met, 6) << "most boxes meet some rows";
    // Without this, a function that always answered NULL would pass the loop above through
    // coalesce. At least 13 rows need an answer of its own: the ten encoded blobs and three
    // others.
    EXPECT_GE(rows(QStringLiteral("NorviaSpatialiteMeetsBox(g, -100, -100, 100, 100) is not null")).size(), plain + 3)
        << "the function itself answers for plain blobs";
}

TEST(AmbrelGeometryCodec, onlyANullValueIsWrittenAsNull)
{
    serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
    for (const auto format : {Definition::FormatSpatialite, Definition::FormatWkb, Definition::FormatFgf,
                              Definition::FormatGpkg, Definition::FormatWkt}) {
        // Null comes in two forms, an invalid variant and a valid one that holds an empty pointer;
        // both must give an invalid variant.
        EXPECT_FALSE(SqliteGeometryCodec::encode(QVariant(), format, 4326).isValid());
        EXPECT_FALSE(SqliteGeometryCodec::encode(QVariant::fromValue(serialization::SerializablePtr()), format, 4326)
                         .isValid());
        EXPECT_THROW(SqliteGeometryCodec::encode(QVariant(QStringLiteral("POINT (1 2)")), format, 4326),
                     std::invalid_argument)
            << "a text is no geometry";
        EXPECT_THROW(SqliteGeometryCodec::encode(QVariant(42), format, 4326), std::invalid_argument);
        // A style is a shared value of the same kind, but no geometry.
        const QVariant style = render::MapBasicRenditionAttributeDefinition::mbStringToVariant(
            QStringLiteral("Brush (2, 16711680, 16777215)"));
        // Needed before the next check: an empty pointer would be encoded as NULL rather than
        // refused, and the failure would then point at the wrong cause.
        ASSERT_TRUE(style.value<serialization::SerializablePtr>());
        EXPECT_THROW(SqliteGeometryCodec::encode(style, format, 4326), std::invalid_argument);
    }
    // A missing format is the caller's error and raises a logic_error, while stored bytes that
    // cannot be read raise a runtime_error. The two bytes below are shorter than WKB's five-byte
    // start.
    EXPECT_THROW(SqliteGeometryCodec::encode(geometryValue(shapes[0]), Definition::FormatNone, 4326), std::logic_error);
    EXPECT_THROW(SqliteGeometryCodec::decode(QByteArray("\x01\x02"), Definition::FormatWkb, nullptr), std::runtime_error);
    serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
}

} // namespace
} // namespace norvia::testing
