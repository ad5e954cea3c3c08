// Lines with heights and measures in each of the five storage forms: an
// edited line keeps the height and measure of every vertex it kept, a new
// one gets zeros, and the column keeps its dimensions, as the spatialite
// shell and GDAL read them.

#include "AmbrelTestSupport.h"

#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gdal.h>
#include <ogr_api.h>

namespace norvia::testing {
namespace {

// Builds a table holding one line for each pairing of five storage forms and three dimensions,
// edits it through a TransactionalTable and reads the saved file back with outside tools.
// makeTable creates the file with ogr2ogr and adjusts it with the spatialite shell; spatialiteRows
// and gdalRows then return the lines as normalized text in row order. This function runs those
// tools, passing SQL on standard input and closing it so that the shell sees the end and exits. It
// returns only the trimmed standard output, so a failed step shows up later as missing or
// different rows.
QString run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// "LINESTRING Z(0 0 5, 1 1 6)" and "LINESTRING Z (0 0 5,1 1 6)" alike.
QString normalWkt(QString wkt)
{
    wkt.replace(QRegularExpression(QStringLiteral("\\s*,\\s*")), QStringLiteral(","));
    // Blanks on both sides of a parenthesis are swallowed and one is put before it, so "Z(0" and
    // "Z (0" both end as "Z (0".
    wkt.replace(QRegularExpression(QStringLiteral("\\s*\\(\\s*")), QStringLiteral(" ("));
    return wkt.trimmed();
}

// One storage form: how to create it, how SpatiaLite reads it, and the flags that choose the extra
// steps in makeTable and the checks in the test.
struct Form
{
    const char *name;
    QStringList ogr2ogr;  // the options that make the form
    const char *readBack; // SpatiaLite's geometry of the stored value g
    const char *column;
    bool fdo;             // the plain SQLite catalogue, whose dimension is set by hand
    // When false, as for FGF, the comparison with GDAL's reading is left out and only the
    // spatialite shell is asked.
    bool gdalReads;
};

struct Dimension
{
    const char *suffix;      // of the OGR geometry type and the WKT keyword
    // Pasted into the update statement as it stands, which is why 'XYM' brings its own quotes
    // while 3 and 4 go in as numbers.
    const char *fdoDimension; // the catalogue's coord_dimension of the plain SQLite forms
    // The second argument of AsFGF, used both to store the line and to compute the bytes expected
    // after the edit.
    int fgfDimension;
    // Written only for WKT and FGF. The other forms get the same coordinates from the CSV file, so
    // a change here must be made there too.
    const char *stored;      // the line before the edit
    const char *kept;        // the edited line
    const char *added;       // the new line
};

const Form forms[] = {
    {"GeoPackage", {"-f", "GPKG"}, "GeomFromGPB(g)", "geom", false, true},
    {"SpatiaLite", {"-f", "SQLite", "-dsco", "SPATIALITE=YES"}, "g", "geometry", false, true},
    {"WKB", {"-f", "SQLite"}, "GeomFromWKB(g)", "geometry", true, true},
    {"WKT", {"-f", "SQLite", "-lco", "FORMAT=WKT"}, "GeomFromText(g)", "WKT_GEOMETRY", true, true},
    // SpatiaLite misreads FGF with heights or measures but writes it right:
    // the stored bytes are compared with its own.
    {"FGF", {"-f", "SQLite"}, "", "geometry", true, false},
};

// In each entry the edit moves the last vertex from 10 10 to 12 12. For ZM the first two vertices
// keep 5 50 and 6 60, and the moved one ends with 0 0 instead of 7 70.
const Dimension dimensions[] = {
    {"Z", "3", 1, "LINESTRING Z(0 0 5, 10 0 6, 10 10 7)", "LINESTRING Z (0 0 5,10 0 6,12 12 0)",
     "LINESTRING Z (1 1 0,2 2 0)"},
    {"M", "'XYM'", 2, "LINESTRING M(0 0 50, 10 0 60, 10 10 70)", "LINESTRING M (0 0 50,10 0 60,12 12 0)",
     "LINESTRING M (1 1 0,2 2 0)"},
    {"ZM", "4", 3, "LINESTRING ZM(0 0 5 50, 10 0 6 60, 10 10 7 70)", "LINESTRING ZM (0 0 5 50,10 0 6 60,12 12 0 0)",
     "LINESTRING ZM (1 1 0 0,2 2 0 0)"},
};

QString makeTable(const Form &form, const Dimension &dimension)
{
    const QDir dir(newScratchDir());
    const QString csv = dir.filePath(QStringLiteral("line.csv"));
    QFile text(csv);
    text.open(QIODevice::WriteOnly);
    // The line always has both height and measure, and the -nlt option below reduces it to the
    // dimension under test. Its quotes are needed because the WKT contains commas.
    text.write("id,WKT\n1,\"LINESTRING ZM (0 0 5 50,10 0 6 60,10 10 7 70)\"\n");
    text.close();
    const QString file = dir.filePath(QStringLiteral("lines.") + (form.name == QLatin1String("GeoPackage") ? "gpkg" : "sqlite"));
    // The two -oo options make the CSV reader take the WKT column as the geometry and not also
    // keep it as a text attribute.
    run(QStringLiteral("ogr2ogr"), form.ogr2ogr + QStringList{file, csv, "-nln", "lines", "-nlt",
                                                              QStringLiteral("LINESTRING") + dimension.suffix, "-oo",
                                                              "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
    if (form.fdo)
        run(QStringLiteral("spatialite"), {QStringLiteral("-silent"), file},
            QStringLiteral("update geometry_columns set coord_dimension = %1;\n").arg(dimension.fdoDimension).toUtf8());
    // GDAL writes these two forms without measures (WKT also without the Z
    // keyword SpatiaLite needs): their line is SpatiaLite's.
    if (QLatin1String(form.name) == QLatin1String("FGF"))
        run(QStringLiteral("spatialite"), {QStringLiteral("-silent"), file},
            QStringLiteral("update lines set GEOMETRY = AsFGF(GeomFromText('%1'), %2);\n"
                           "update geometry_columns set geometry_format = 'FGF';\n")
                .arg(dimension.stored)
                .arg(dimension.fgfDimension)
                .toUtf8());
    if (QLatin1String(form.name) == QLatin1String("WKT"))
        run(QStringLiteral("spatialite"), {QStringLiteral("-silent"), file},
            QStringLiteral("update lines set WKT_GEOMETRY = AsText(GeomFromText('%1'));\n").arg(dimension.stored).toUtf8());
    return file;
}

QStringList spatialiteRows(const QString &file, const Form &form)
{
    const QString read = QLatin1String(form.name) == QLatin1String("FGF") ? QStringLiteral("hex(g)")
                                                                          : QStringLiteral("AsText(%1)").arg(form.readBack);
    // The inner select renames the form's own geometry column to g, the name the readBack
    // expressions use. Ordering by rowid puts the edited line before the added one.
    const QString sql = QStringLiteral("select %1 from (select %2 as g from lines order by rowid);\n")
                            .arg(read, QString::fromLatin1(form.column));
    QStringList rows;
    // Blank lines and lines starting with three asterisks are not rows. For FGF the rows are hex
    // digits, which normalWkt leaves unchanged.
    for (const QString &line : run(QStringLiteral("spatialite"), {QStringLiteral("-silent"), file}, sql.toUtf8()).split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("***")))
            rows << normalWkt(line);
    return rows;
}

QStringList gdalRows(const QString &file)
{
    QStringList rows;
    // If the file or the layer cannot be opened, the list stays empty and the caller's comparison
    // fails.
    const handles::GdalDataset dataset(GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!dataset)
        return rows;
    OGRLayerH layer = GDALDatasetGetLayerByName(dataset.get(), "lines");
    if (!layer)
        return rows;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        char *wkt = nullptr;
        // The geometry belongs to the feature, so it is exported before the feature is destroyed.
        // The ISO export writes the Z, M or ZM keyword that the expected texts contain.
        if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature))
            OGR_G_ExportToIsoWkt(geometry, &wkt);
        // A feature without a geometry still adds an empty entry, so a lost geometry shows as a
        // difference and does not shift the rows. The text and the feature belong to the caller
        // and are freed in each round.
        rows << normalWkt(QString::fromUtf8(wkt ? wkt : ""));
        CPLFree(wkt);
        OGR_F_Destroy(feature);
    }
    return rows;
}

QVariant geometryValue(const char *wkt)
{
    return QVariant::fromValue(serialization::SerializablePtr(geometry::GeometryFactory::fromWkt(QString::fromLatin1(wkt))));
}

TEST(AmbrelHeightsAndMeasures, aSavedLineKeepsTheHeightsOfItsKeptVerticesInEveryForm)
{
    for (const Form &form : forms) {
        for (const Dimension &dimension : dimensions) {
            SCOPED_TRACE(std::string(form.name) + " " + dimension.suffix);
            const QString file = makeTable(form, dimension);
            const auto opened = std::dynamic_pointer_cast<dp::EditableTable>(openSqliteTable(openSqlite(file), "lines"));
            ASSERT_TRUE(opened);
            // Collects the modified and the new feature until saveChanges, so the readers below
            // must run after that call.
            const auto table = std::make_shared<dp::TransactionalTable>(opened);
            const auto cursor = table->select(dp::QuerySelectAll());
            const QVector<dp::FeaturePtr> rows = readAll(*cursor);
            ASSERT_EQ(rows.size(), 1);
            int geometry = -1;
            for (int i = 0; i < rows[0]->schema().count(); ++i)
                if (dynamic_cast<const dp::GeometryAttributeDefinition *>(&rows[0]->schema().attribute(i)))
                    geometry = i;
            ASSERT_GE(geometry, 0);
            // The edit works on a copy of the row as read. Its modified marks are cleared first,
            // so that only the geometry set next counts as a change.
            const auto moved = std::make_shared<dp::Feature>(*rows[0]);
            moved->resetModified();
            // The new line has neither heights nor measures, so those expected for 0 0 and 10 0
            // can only come from the stored line.
            moved->setAttribute(geometry, geometryValue("LINESTRING (0 0, 10 0, 12 12)"), true);
            table->modifyFeature(moved);
            auto added = std::make_shared<dp::Feature>(table->tableSchema(), dp::FeatureId());
            added->setAttribute(added->schema().indexOf("id"), 2);
            added->setAttribute(geometry, geometryValue("LINESTRING (1 1, 2 2)"), true);
            table->insertFeature(added);
            table->saveChanges();

            QStringList expected{QString::fromLatin1(dimension.kept), QString::fromLatin1(dimension.added)};
            if (QLatin1String(form.name) == QLatin1String("FGF")) {
                QStringList bytes;
                // The expected FGF bytes are computed by SpatiaLite itself, in an in-memory
                // database, from the same WKT the other forms are compared with.
                for (const QString &wkt : expected)
                    bytes << run(QStringLiteral("spatialite"), {QStringLiteral("-silent"), QStringLiteral(":memory:")},
                                 QStringLiteral("select hex(AsFGF(GeomFromText('%1'), %2));\n")
                                     .arg(wkt)
                                     .arg(dimension.fgfDimension)
                                     .toUtf8())
                                 .split('\n')
                                 .first();
                EXPECT_EQ(spatialiteRows(file, form), bytes);
            } else {
                EXPECT_EQ(spatialiteRows(file, form), expected);
            }
            if (form.gdalReads) {
                EXPECT_EQ(gdalRows(file), expected);
            }
        }
    }
}

} // namespace
} // namespace norvia::testing
