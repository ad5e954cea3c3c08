/*
 * Checks the reader and the look-ups of the catalogue of projections, ellipsoids, datums and
 * units. One group of tests shares an English and a Russian copy of the shipped catalogue, loaded
 * once, and pins ids, counts and values, so a change to the shipped data has to be matched here.
 * The other group mostly writes small XML files to scratch folders and checks which rows are
 * taken, which are refused and what is logged. The last test replaces the process-wide default
 * factory and has to put it back to null.
 */
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/Logger.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace norvia::cs;
using norvia::log::Level;
using norvia::log::LogCapture;

namespace {

// A Qt resource path: the shipped catalogue is read from the resources linked into the program,
// not from disk.
const QDir kShipped(QStringLiteral(":/CoordSystem"));

// A catalogue file of the given body in a fresh folder.
QDir writeCatalogue(const QString &body, const QString &language = QStringLiteral("xx"))
{
    const QDir dir(norvia::testing::newScratchDir());
    // The language is part of the file name, so a test must pass the same one to initFromXML, or
    // the file is not found.
    QFile file(dir.filePath(QStringLiteral("projection_%1.xml").arg(language)));
    // ASSERT_TRUE works only in functions returning void, so a failed open is recorded here and
    // the helper runs on.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tr>\n") + body.toUtf8()
               + QByteArrayLiteral("\n</tr>\n"));
    return dir;
}

// Keeps two loaded catalogues for the whole suite, so the files are not parsed again for each
// test. Tests must treat both as read-only, since a change would show up in the tests that run
// later.
class ShippedCatalogue : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The two managers differ in the language alone
    // and read from the same folder.
    static void SetUpTestSuite()
    {
        en = new ProjectionParamsManager;
        ru = new ProjectionParamsManager;
        ASSERT_TRUE(en->initFromXML(kShipped, QStringLiteral("en")));
        ASSERT_TRUE(ru->initFromXML(kShipped, QStringLiteral("ru")));
    }
    static void TearDownTestSuite()
    {
        delete en;
        delete ru;
    }
    static ProjectionParamsManager *en;
    static ProjectionParamsManager *ru;
};

// Static members need a definition outside the class; they stay null until SetUpTestSuite fills
// them.
ProjectionParamsManager *ShippedCatalogue::en = nullptr;
ProjectionParamsManager *ShippedCatalogue::ru = nullptr;

} // namespace

TEST_F(ShippedCatalogue, LoadsEveryTableAndLogsTheCounts)
{
    LogCapture capture;
    // A catalogue of its own is loaded because the shared ones were read before this capture
    // began, so their messages cannot be seen here.
    ProjectionParamsManager catalogue;
    ASSERT_TRUE(catalogue.initFromXML(kShipped, QStringLiteral("ru")));
    EXPECT_TRUE(capture.contains(Level::Info, QStringLiteral("Файл с параметрами проекций: :/CoordSystem/projection_ru.xml")));
    EXPECT_TRUE(capture.contains(Level::Debug,
                                 QStringLiteral("projections=34, ellipsoids=58, datums=204, lunits=14, aunits=17")));
    // Calculation modes have the ids 0 to 2, and an id past the end gives null rather than an
    // exception.
    for (int id : {0, 1, 2})
        EXPECT_NE(catalogue.calcModeById(id), nullptr) << id;
    EXPECT_EQ(catalogue.calcModeById(3), nullptr);
}

// The two files may differ in the names shown to users, but ids, keys and numbers must agree, or
// the same clause would mean different things in different languages.
TEST_F(ShippedCatalogue, BothLanguagesHoldTheSameNumbersAndKeys)
{
    // The equal size matters as much as the loop: the loop finds English rows missing from the
    // Russian table, and the count finds extra Russian ones.
    ASSERT_EQ(en->datums().size(), ru->datums().size());
    for (const auto &d : en->datums()) {
        const MIDatumParam *r = ru->datumByID(d->id);
        ASSERT_NE(r, nullptr) << d->id;
        EXPECT_EQ(r->nameMitab, d->nameMitab);
        EXPECT_EQ(r->epsgMitab, d->epsgMitab);
        EXPECT_EQ(r->ellipsoidId, d->ellipsoidId);
        // Doubles are compared exactly on purpose: the same digits in both files parse to the same
        // value, so the smallest difference means that the files differ.
        const double a[] = {d->dx, d->dy, d->dz, d->rx, d->ry, d->rz, d->scale, d->primeMeridian};
        const double b[] = {r->dx, r->dy, r->dz, r->rx, r->ry, r->rz, r->scale, r->primeMeridian};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(a[i], b[i]) << "datum " << d->id << " value " << i;
        // A datum refers to its ellipsoid by id, so this also catches a reference to a row that
        // does not exist.
        EXPECT_NE(en->ellipsoidByID(d->ellipsoidId), nullptr) << "datum " << d->id;
    }
    for (const auto &e : en->ellipsoids()) {
        const MIEllipsoidParam *r = ru->ellipsoidByID(e->id);
        ASSERT_NE(r, nullptr) << e->id;
        EXPECT_EQ(r->nameMitab, e->nameMitab);
        EXPECT_EQ(r->semiMajor, e->semiMajor);
        EXPECT_EQ(r->invFlattening, e->invFlattening);
    }
    // Projection ids run from 1 to 34 without a gap, which fits the projections=34 in the log line
    // checked above.
    for (int id = 1; id <= 34; ++id) {
        ASSERT_NE(ru->projectionByID(id), nullptr) << id;
        EXPECT_EQ(ru->projectionByID(id)->calcMode, en->projectionByID(id)->calcMode) << id;
    }
    const QList<LinearUnit> enUnits = en->coordinateUnits();
    const QList<LinearUnit> ruUnits = ru->coordinateUnits();
    ASSERT_EQ(enUnits.size(), ruUnits.size());
    // Units are compared by position, so their order in the two files has to agree too.
    for (int i = 0; i < enUnits.size(); ++i) {
        EXPECT_EQ(enUnits[i].unitCode(), ruUnits[i].unitCode());
        EXPECT_EQ(enUnits[i].name(), ruUnits[i].name());
        EXPECT_EQ(enUnits[i].conversion(), ruUnits[i].conversion());
        EXPECT_EQ(en->unitByID(enUnits[i].unitCode()).nameProj4, ru->unitByID(enUnits[i].unitCode()).nameProj4);
    }
    // The display name is what the language changes, which shows that two different files were
    // read.
    EXPECT_EQ(en->projectionByID(8)->name, QStringLiteral("Transverse Mercator, (also known as Gauss-Kruger)"));
    EXPECT_EQ(ru->projectionByID(8)->name, QStringLiteral("Поперечная Меркатора ( Гаусса-Крюгера)"));
}

TEST_F(ShippedCatalogue, TellingDatumRowsAreAsWritten)
{
    // The values stand in the order of the array built in the loop: three shifts, three rotations,
    // the scale and the prime meridian. Datum 1001, for example, has shifts 24, -123, -94,
    // rotations -0.02, 0.25, 0.13, scale 1.1 and meridian 0.
    struct Row { int id; int epsg; int ellipsoid; double v[9]; };
    const Row rows[] = {
        {0, 0, 29, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 6201, 6, {-162, -12, 206, 0, 0, 0, 0, 0, 0}},
        {33, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {74, 6269, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {104, 0, 28, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1000, 0, 10, {582, 105, 414, -1.04, -0.35, 3.08, 8.3, 0}},
        {1001, 6284, 3, {24, -123, -94, -0.02, 0.25, 0.13, 1.1, 0}},
        {1002, 6807, 30, {-168, -60, 320, 0, 0, 0, 0, 2.337229166667}},
        {1013, 0, 52, {23.92, -141.27, -80.9, 0, -0.35, -0.82, -0.12, 0}},
        {1014, 0, 52, {24.82, -131.21, -82.66, 0, 0, -0.16, -0.12, 0}},
        {1020, 6818, 10, {589, 76, 480, 0, 0, 0, 0, -17.666666666667}},
        {1028, 0, 0, {-0.06155, 0.01087, 0.04019, 0.0394924, 0.0327221, 0.0328979, 0.009994, 0}},
    };
    for (const Row &row : rows) {
        const MIDatumParam *d = en->datumByID(row.id);
        // ASSERT rather than EXPECT, because the lines below dereference the pointer.
        ASSERT_NE(d, nullptr) << row.id;
        EXPECT_EQ(d->epsgMitab, row.epsg) << row.id;
        EXPECT_EQ(d->ellipsoidId, row.ellipsoid) << row.id;
        const double v[] = {d->dx, d->dy, d->dz, d->rx, d->ry, d->rz, d->scale, d->primeMeridian};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(v[i], row.v[i]) << "datum " << row.id << " value " << i;
    }
    EXPECT_EQ(en->datumByID(1001)->name, QStringLiteral("Pulkovo 1942"));
    EXPECT_EQ(en->datumByID(1001)->nameMitab, QStringLiteral("Pulkovo_1942"));
    EXPECT_EQ(en->datumByID(1016)->nameMitab, QStringLiteral("Finnish_KKJ"));
    // Keys are matched character for character, so this expects the name just as the file spells
    // it, open bracket included.
    EXPECT_EQ(en->ellipsoidByID(13)->nameMitab, QStringLiteral("Airy 1930 (modified for Ireland 1965"));
    EXPECT_EQ(en->ellipsoidByID(54)->invFlattening, 0.0);
    // Datum ids have gaps, and a missing one gives null. An id is therefore no index into the
    // list, which holds 204 rows while ids go beyond 1000.
    EXPECT_EQ(en->datumByID(175), nullptr);
    EXPECT_EQ(en->datumByID(999), nullptr);
}

TEST_F(ShippedCatalogue, ParameterCountsOfTheDatums)
{
    int withEpsg = 0;
    for (const auto &d : en->datums()) {
        if (d->id >= 1000) {
            // From id 1000 on, these three datums have shifts without rotations or scale, and the
            // others there have the full set. A zero among the rotations does not matter: 1013 has
            // rx = 0 and still counts as having seven parameters.
            const bool threeOnly = d->id == 1002 || d->id == 1015 || d->id == 1020;
            EXPECT_EQ(d->has7Params(), !threeOnly) << d->id;
            EXPECT_TRUE(d->has3Params()) << d->id;
        }
        // Datum 1002 is counted from 2.337229166667 degrees and 1020 from -17.666666666667; the
        // other datums have 0.
        const bool ownMeridian = d->id == 1002 || d->id == 1020;
        EXPECT_EQ(d->primeMeridian != 0.0, ownMeridian) << d->id;
        withEpsg += d->epsgMitab != 0 ? 1 : 0;
    }
    EXPECT_EQ(withEpsg, 102);
    EXPECT_TRUE(en->datumByID(1)->has3Params());
    EXPECT_FALSE(en->datumByID(1)->has7Params());

    // A fresh record holds zeros, so these three records test one thing at a time. A prime
    // meridian alone counts neither as three nor as seven parameters.
    MIDatumParam meridianOnly;
    meridianOnly.primeMeridian = 2.337229166667;
    EXPECT_FALSE(meridianOnly.has3Params());
    EXPECT_FALSE(meridianOnly.has7Params());
    // Rotation and scale without a shift do not make seven parameters either.
    MIDatumParam rotationsOnly;
    rotationsOnly.rx = 0.5;
    rotationsOnly.scale = 1;
    EXPECT_FALSE(rotationsOnly.has3Params());
    EXPECT_FALSE(rotationsOnly.has7Params());
    // The comparison with zero has a tolerance: a shift of 1e-13 counts as none.
    MIDatumParam tiny;
    tiny.dz = 1e-13;
    EXPECT_FALSE(tiny.has3Params());
}

TEST_F(ShippedCatalogue, UnitsByNameIdAndDescription)
{
    // An id of -1 stands for a null result, that is, a text which names no unit.
    struct Case { const char *text; int id; };
    // Names are case-sensitive, may be quoted, and differ from descriptions such as "meters". Text
    // beginning with a digit is taken as an id, so "7m" does not fail but ends up at 0, which is
    // the id of a real unit.
    const Case cases[] = {
        {"7", 7},        {"\"m\"", 7},   {"m", 7},       {"7m", 0}, // a leading digit makes it an id
        {"meters", -1},  {"M", -1},      {"degree", 13}, {"\"survey ft\"", 8},
        {"survey ft", 8}, {"13", 13},    {"99", -1},     {"", -1},
    };
    for (const Case &c : cases) {
        const MIUnitConvParam *unit = en->unitByName(QString::fromUtf8(c.text), std::nothrow);
        EXPECT_EQ(unit ? unit->id : -1, c.id) << c.text;
    }
    // Localized names count in the language loaded.
    ASSERT_NE(ru->unitByName(QStringLiteral("м"), std::nothrow), nullptr);
    EXPECT_EQ(ru->unitByName(QStringLiteral("м"), std::nothrow)->id, 7);
    // The Cyrillic name belongs to the Russian file and means nothing to the English catalogue.
    EXPECT_EQ(en->unitByName(QStringLiteral("м"), std::nothrow), nullptr);
    EXPECT_EQ(en->unitByName(QStringLiteral("°")).id, 13);

    // unitByDescr looks at the long description, which unitByName refuses, and it is
    // case-sensitive as well.
    EXPECT_EQ(en->unitByDescr(QStringLiteral("meters"))->id, 7);
    EXPECT_EQ(en->unitByDescr(QStringLiteral("Meters")), nullptr);
    EXPECT_EQ(ru->unitByDescr(QStringLiteral("метры"))->id, 7);

    EXPECT_EQ(en->unitByID(4).conversion(), 0.914);
    EXPECT_EQ(en->unitByID(8).nameProj4, QStringLiteral("us-ft"));
    EXPECT_EQ(en->unitByID(32).nameProj4, QStringLiteral("-"));
    EXPECT_EQ(en->areaUnitByName(QStringLiteral("hectare"), std::nothrow)->id, 29);
    EXPECT_EQ(ru->areaUnitByName(QStringLiteral("га"), std::nothrow)->id, 29);
    // Area look-up is stricter than unitByName: neither an id written in digits nor a quoted name
    // is accepted, although 29 is a valid area id.
    EXPECT_EQ(en->areaUnitByName(QStringLiteral("29"), std::nothrow), nullptr);
    EXPECT_EQ(en->areaUnitByName(QStringLiteral("\"sq m\""), std::nothrow), nullptr);
    EXPECT_EQ(en->areaUnitByID(37).conversion(), 1011.718152469);
    EXPECT_EQ(en->areaUnitByID(37).unitCode(), 37);
}

TEST_F(ShippedCatalogue, ThrowingLookUpsNameTheUnknownUnit)
{
    // The calls are wrapped in functions so that they run inside the try block below and not while
    // the table is being built.
    struct Case { std::function<void()> call; const char *message; };
    const Case cases[] = {
        {[] { en->unitByID(99); }, "Неизвестная единица измерения: #99"},
        {[] { en->areaUnitByID(7); }, "Неизвестная единица измерения: #7"},
        {[] { en->unitByName(QStringLiteral("meters")); }, "Неизвестная единица измерения: meters"},
        {[] { en->areaUnitByName(QStringLiteral("sq parsec")); }, "Неизвестная единица измерения: sq parsec"},
    };
    for (const Case &c : cases) {
        try {
            c.call();
            // Reached when the call returned normally. The failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const UnknownUnitException &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The std::nothrow overloads report the same unknown ids as null. Id 7 is a linear unit but no
    // area unit, as the two kinds are looked up apart.
    EXPECT_EQ(en->unitByID(99, std::nothrow), nullptr);
    EXPECT_EQ(en->areaUnitByID(7, std::nothrow), nullptr);
}

// The order of the lists is that of the rows in the file, not of the ids: the first coordinate
// unit has id 13 and the first distance unit has id 0.
TEST_F(ShippedCatalogue, UnitListsInFileOrder)
{
    const QList<LinearUnit> coordinate = en->coordinateUnits();
    ASSERT_EQ(coordinate.size(), 14);
    EXPECT_EQ(coordinate.first().unitCode(), 13);
    EXPECT_TRUE(coordinate.first().isDegree());
    EXPECT_EQ(coordinate.last().unitCode(), 32);

    // Distance units are the coordinate units without the degree: 14 - 1 = 13.
    const QList<LinearUnit> distance = en->distanceUnits();
    ASSERT_EQ(distance.size(), 13);
    for (const LinearUnit &unit : distance)
        EXPECT_NE(unit.unitCode(), 13);
    EXPECT_EQ(distance.first().unitCode(), 0);

    const QList<LinearUnit> areas = ru->areaUnits();
    ASSERT_EQ(areas.size(), 17);
    EXPECT_EQ(areas.first().unitCode(), 14);
    EXPECT_EQ(areas.first().localizedName(), QStringLiteral("кв. мили"));
    EXPECT_EQ(areas.last().unitCode(), 37);
}

// Several datums can share the same values, so the order of rows in the shipped file decides the
// answer. Moving a row can change the id found without changing a number.
TEST_F(ShippedCatalogue, DatumByParamsGivesTheFirstMatchInFileOrder)
{
    struct Case { int ellipsoid; double v[8]; int id; };
    // The next double above 23.92, about 3.6e-15 away. It must still match 1013, while the last
    // case is off by 1e-6 and must not, so the two bound the tolerance from both sides.
    const double almost = std::nextafter(23.92, 24.0);
    // The result is -1 when nothing matches. Datums 1002 and 107 have the same ellipsoid and
    // shifts, so the prime meridian alone separates them.
    const Case cases[] = {
        {28, {0, 0, 0, 0, 0, 0, 0, 0}, 104},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, 33}, // ahead of 74, also on GRS 80
        {29, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {3, {24, -123, -94, -0.02, 0.25, 0.13, 1.1, 0}, 1001},
        {52, {almost, -141.27, -80.9, 0, -0.35, -0.82, -0.12, 0}, 1013}, // last digits differ
        {30, {-168, -60, 320, 0, 0, 0, 0, 2.337229166667}, 1002},
        {30, {-168, -60, 320, 0, 0, 0, 0, 0}, 107}, // NTF on Greenwich: the prime meridian counts
        {28, {1, 2, 3, 0, 0, 0, 0, 0}, -1},
        {3, {24, -123, -94, -0.02, 0.25, 0.13, 1.1 + 1e-6, 0}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(en->findDatumByParams(c.ellipsoid, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.v[6], c.v[7]), c.id)
            << "ellipsoid " << c.ellipsoid << " expected " << c.id;
}

// A failed reading returns false, logs the path and leaves the catalogue empty, whether the file
// is missing or malformed.
TEST(CatalogueFile, ReadingFailures)
{
    struct Case { const char *name; QDir dir; const char *log; };
    // The expected texts end with the opening quote, so adding the folder gives the start of the
    // path named in the message. The second body is broken by a projection element that is not
    // closed.
    const Case cases[] = {
        {"missing file", QDir(norvia::testing::newScratchDir()), "Не могу открыть файл '"},
        {"syntax error", writeCatalogue(QStringLiteral("<projections><projection id=\"1\" name=\"x\"></projections>")),
         "Ошибка разбора файла '"},
    };
    for (const Case &c : cases) {
        LogCapture capture;
        ProjectionParamsManager catalogue;
        // A row put in beforehand shows that a failed reading also drops what the catalogue held
        // before.
        catalogue.appendMIProjectionParam(MIProjectionParam{5, QStringLiteral("old"), 1});
        EXPECT_FALSE(catalogue.initFromXML(c.dir, QStringLiteral("xx"))) << c.name;
        EXPECT_TRUE(capture.contains(Level::Error, QString::fromUtf8(c.log) + c.dir.path())) << c.name;
        EXPECT_EQ(catalogue.projectionByID(5), nullptr) << c.name;
        EXPECT_TRUE(catalogue.coordinateUnits().isEmpty()) << c.name;
    }
}

TEST(CatalogueFile, RowsAndSectionsAsTheReaderTakesThem)
{
    const QDir dir = writeCatalogue(QStringLiteral(R"(
<projections>
  <projection name="only a name"/>
  <projection id="8" name="tm" calc_mode="0"/>
  <projection id="9" name="empty mode" calc_mode=""/>
</projections>
<!-- sections may repeat and come in any order -->
<datums>
  <datum id="1" ellipsoid="6" dx="-162" dy="x" dz="206"/>
  <datum id="2" ellipsoid="3"/>
  <!-- a comment ends the section -->
  <datum id="3" ellipsoid="3"/>
</datums>
<unknown><projection id="20"/></unknown>
<projections>
  <whatever id="10" name="row element names are not checked"/>
</projections>
<datums><datum id="4"/></datums>
<Datums><datum id="5"/></Datums>
<units>
  <unit name_mi="m" conv="1" id="7" descr="meters" name_l10n="m" name_proj4="m"/>
  <unit name_mi="" conv="1" id="40"/>
  <unit name_mi="neg" conv="-1" id="41"/>
  <unit name_mi="ft" conv="0.3048" id="3"/>
</units>
<areas>
  <area name_mi="" conv="1" id="21"/>
  <area name_mi="sq m" conv="1" id="21" name_l10n="кв. м"/>
</areas>
)"));
    LogCapture capture;
    ProjectionParamsManager catalogue;
    ASSERT_TRUE(catalogue.initFromXML(dir, QStringLiteral("xx")));

    // A row without an id is not refused but is stored under id 0.
    ASSERT_NE(catalogue.projectionByID(0), nullptr);
    EXPECT_EQ(catalogue.projectionByID(0)->name, QStringLiteral("only a name"));
    // A missing calc_mode gives 1, whereas an empty one, as in row 9, gives 0.
    EXPECT_EQ(catalogue.projectionByID(0)->calcMode, 1);
    EXPECT_EQ(catalogue.projectionByID(8)->calcMode, 0);
    EXPECT_EQ(catalogue.projectionByID(9)->calcMode, 0);
    EXPECT_NE(catalogue.projectionByID(10), nullptr);
    // The row is well formed, but its section has an unknown name and is passed over without an
    // error.
    EXPECT_EQ(catalogue.projectionByID(20), nullptr);

    ASSERT_NE(catalogue.datumByID(1), nullptr);
    EXPECT_EQ(catalogue.datumByID(1)->dy, 0.0); // malformed number
    EXPECT_EQ(catalogue.datumByID(1)->dz, 206.0);
    EXPECT_NE(catalogue.datumByID(2), nullptr);
    // The comment before this row ended the section. That affects the one section, and datum 4
    // from the later section is still taken.
    EXPECT_EQ(catalogue.datumByID(3), nullptr);
    EXPECT_NE(catalogue.datumByID(4), nullptr);
    EXPECT_EQ(catalogue.datumByID(5), nullptr); // names are case-sensitive

    EXPECT_NE(catalogue.unitByID(7, std::nothrow), nullptr);
    EXPECT_NE(catalogue.unitByID(3, std::nothrow), nullptr);
    // Linear units with an empty name or a negative conversion are refused one by one; the valid
    // row after them is still read.
    EXPECT_EQ(catalogue.unitByID(40, std::nothrow), nullptr);
    EXPECT_EQ(catalogue.unitByID(41, std::nothrow), nullptr);
    // The refused row had the same id 21, and it does not block the valid row that follows.
    ASSERT_NE(catalogue.areaUnitByID(21, std::nothrow), nullptr);
    EXPECT_EQ(catalogue.areaUnitByID(21, std::nothrow)->localizedName(), QStringLiteral("кв. м"));

    const QStringList errors = capture.messages(Level::Error);
    // Fatal on a wrong count, because the lines below index the list. Messages come in file order:
    // two linear units, then one area unit.
    ASSERT_EQ(errors.size(), 3) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral(": Не удалось добавить линейную единицу измерения: Ошибка name")));
    EXPECT_TRUE(errors[1].endsWith(QStringLiteral(": Не удалось добавить линейную единицу измерения: Ошибка conversion")));
    EXPECT_TRUE(errors[2].endsWith(QStringLiteral(": Не удалось добавить площадную единицу измерения: Ошибка name")));
    // The row text carries the element's line in the file.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Строка 24:"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Строка 25:"))) << errors[1].toStdString();
    // Projections 0, 8, 9 and 10, datums 1, 2 and 4, linear units 7 and 3, and area unit 21
    // remain; refused rows are not counted.
    EXPECT_TRUE(capture.contains(Level::Debug, QStringLiteral("projections=4, ellipsoids=0, datums=3, lunits=2, aunits=1")));
}

// Where a section's rows end and which files count as broken, case by case.
TEST(CatalogueFile, SectionRowsEndAtTheFirstChildThatIsNoElement)
{
    struct Case { const char *name; const char *body; std::vector<int> datums; };
    // White space lets the rows go on even when written as a character reference, but not inside
    // CDATA. Whatever ends the rows does so without failing the load. Id 9 sits inside another row
    // and id 8 in a section that is not directly under the root, so neither is taken.
    const Case cases[] = {
        {"white space as a character reference", "<datums><datum id=\"1\"/>&#32;&#10;<datum id=\"2\"/></datums>", {1, 2}},
        {"text", "<datums><datum id=\"1\"/> x <datum id=\"2\"/></datums>", {1}},
        {"an entity's text", "<datums><datum id=\"1\"/>&amp;<datum id=\"2\"/></datums>", {1}},
        {"white space in CDATA", "<datums><datum id=\"1\"/><![CDATA[ ]]><datum id=\"2\"/></datums>", {1}},
        {"a processing instruction", "<datums><datum id=\"1\"/><?pi x?><datum id=\"2\"/></datums>", {1}},
        {"children of rows and deeper sections do not count",
         "<datums><datum id=\"1\"><datum id=\"9\"/><!-- c --></datum><datum id=\"2\"/></datums>"
         "<a><datums><datum id=\"8\"/></datums></a>",
         {1, 2}},
        {"text beside the sections", "hello <datums><datum id=\"1\"/></datums> there", {1}},
        {"no sections", "", {}},
    };
    for (const Case &c : cases) {
        ProjectionParamsManager catalogue;
        ASSERT_TRUE(catalogue.initFromXML(writeCatalogue(QString::fromUtf8(c.body)), QStringLiteral("xx"))) << c.name;
        // Ids are gathered in stored order, so the comparison covers the order of the rows as well
        // as their number.
        std::vector<int> ids;
        for (const auto &datum : catalogue.datums())
            ids.push_back(datum->id);
        EXPECT_EQ(ids, c.datums) << c.name;
    }

    // A broken part is found after the rows that were taken, or past the root.
    const char *const broken[] = {
        "<datums><datum id=\"1\"/><!-- c --><datum id=\"2\"><b></datum></datums>",
        "<datums><datum id=\"1\"/></datums>\n</tr><x/>",
    };
    for (const char *body : broken) {
        LogCapture capture;
        ProjectionParamsManager catalogue;
        EXPECT_FALSE(catalogue.initFromXML(writeCatalogue(QString::fromUtf8(body)), QStringLiteral("xx"))) << body;
        // Datum 1 comes before the error in both bodies, and it must not be left behind.
        EXPECT_TRUE(catalogue.datums().empty()) << body;
        EXPECT_TRUE(capture.contains(Level::Error, QStringLiteral("Ошибка разбора файла '"))) << body;
    }
}

TEST(CatalogueFile, RowOverSeveralLinesIsNamedByTheLineItsTagEnds)
{
    const QDir dir = writeCatalogue(QStringLiteral("<units>\n<unit\n  name_mi=\"\"\n  conv=\"1\" id=\"40\"/>\n</units>"));
    LogCapture capture;
    ProjectionParamsManager catalogue;
    ASSERT_TRUE(catalogue.initFromXML(dir, QStringLiteral("xx")));
    const QStringList errors = capture.messages(Level::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Строка 6:"))) << errors[0].toStdString();
}

TEST(CatalogueFile, SecondReadingReplacesTheTables)
{
    ProjectionParamsManager catalogue;
    ASSERT_TRUE(catalogue.initFromXML(kShipped, QStringLiteral("en")));
    ASSERT_NE(catalogue.datumByID(104), nullptr);
    // This file has a datum section and nothing else, so the unit look-up below shows that tables
    // it does not mention are emptied too.
    ASSERT_TRUE(catalogue.initFromXML(writeCatalogue(QStringLiteral("<datums><datum id=\"7\"/></datums>")),
                                      QStringLiteral("xx")));
    EXPECT_EQ(catalogue.datumByID(104), nullptr);
    EXPECT_NE(catalogue.datumByID(7), nullptr);
    EXPECT_EQ(catalogue.unitByID(7, std::nothrow), nullptr);
    catalogue.clear();
    EXPECT_EQ(catalogue.datumByID(7), nullptr);
}

TEST(CatalogueFile, DefaultFactoryGivesFolderLanguageAndUnitCopies)
{
    // Without arguments, initFromXML takes folder and language from the default factory, so with
    // none set it must fail. Clearing it first keeps the result independent of earlier tests.
    OrvexFactory::setDefaultOrvexFactory(nullptr);
    ProjectionParamsManager catalogue;
    EXPECT_FALSE(catalogue.initFromXML());

    auto factory = std::make_shared<OrvexFactory>(kShipped, QDir(norvia::testing::newScratchDir()), QStringLiteral("ru"));
    EXPECT_TRUE(factory->projectionParamsManager()->coordinateUnits().isEmpty()); // nothing read yet
    OrvexFactory::setDefaultOrvexFactory(factory);
    EXPECT_TRUE(catalogue.initFromXML());
    // The Cyrillic name shows that the language came from the factory, not just the folder.
    EXPECT_EQ(catalogue.unitByID(7).localizedName(), QStringLiteral("м"));

    // The call above filled the separate catalogue of this test; the factory's own one is still
    // empty and has to be read itself.
    ASSERT_TRUE(factory->projectionParamsManager()->initFromXML());
    EXPECT_EQ(factory->unitById(LinearUnit::Meters).name(), QStringLiteral("m"));
    EXPECT_EQ(factory->areaUnitById(LinearUnit::Hectares).localizedName(), QStringLiteral("га"));
    // No unit has id 12. The factory returns units by value, so it answers with an invalid,
    // nameless unit instead of null or an exception.
    const LinearUnit none = factory->unitById(static_cast<LinearUnit::MIUnitCode>(12));
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.name().isEmpty());
    EXPECT_FALSE(factory->areaUnitById(LinearUnit::Meters).isValid());
    // The default factory is global to the process and would otherwise reach the tests that run
    // later.
    OrvexFactory::setDefaultOrvexFactory(nullptr);
    EXPECT_EQ(OrvexFactory::defaultOrvexFactory(), nullptr);
}
