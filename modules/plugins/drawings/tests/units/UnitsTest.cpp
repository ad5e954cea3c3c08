/*
 * Checks how a drawing's units and coordinate system are worked out. The library's unit codes are
 * mapped to the program's own, with one log line when a unit is replaced or not known. The
 * coordinate system is sought in a fixed order: one already set is kept, then the .prj beside the
 * drawing is read, and failing that a non-earth system in the drawing's unit is used. A failed
 * read of the .prj does not throw at once but stays pending in the services, to be logged or
 * rethrown.
 */
#include <norvia/drawings/DwgDgnErrors.h>
#include <norvia/drawings/DwgDgnGeoServices.h>

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <QDir>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::drawings;
using namespace norvia::testing::drawings;

namespace {

// The log text takes three forms: empty for a silent mapping, "from|to" for two unit names to put
// into kReplaced, or the whole message where there is no bar. With an empty text the level has no
// effect.
struct UnitCase
{
    int library;
    int norvia;
    log::Level level; // of the one expected log line
    const char *log;  // empty: nothing logged
};

const QString kReplaced = QStringLiteral("DWG-DGN: единицы измерения '%1' не поддерживаются. Заменено на '%2'");

} // namespace

TEST(DrawingUnits, MapTheLibrarysCodesAndLogSubstitutions)
{
    const UnitCase cases[] = {
        {1, 2, log::Level::Warning, ""},
        {2, 3, log::Level::Warning, ""},
        {3, 0, log::Level::Warning, ""},
        {4, 5, log::Level::Warning, ""},
        {5, 6, log::Level::Warning, ""},
        {6, 7, log::Level::Warning, ""},
        {7, 1, log::Level::Warning, ""},
        {10, 4, log::Level::Warning, ""},
        {8, 2, log::Level::Warning, "микродюймы|дюймы"},
        {9, 2, log::Level::Warning, "тысячные|дюймы"},
        {11, 5, log::Level::Warning, "ангстремы|миллиметры"},
        {12, 5, log::Level::Warning, "нанометры|миллиметры"},
        {13, 5, log::Level::Warning, "микроны|миллиметры"},
        {14, 7, log::Level::Warning, "дециметры|метры"},
        {15, 7, log::Level::Warning, "декаметры|метры"},
        {16, 7, log::Level::Warning, "гектометры|метры"},
        {17, 1, log::Level::Warning, "гигаметры|километры"},
        {18, 1, log::Level::Warning, "астрономические единицы|километры"},
        {19, 1, log::Level::Warning, "световые годы|километры"},
        {20, 1, log::Level::Warning, "парсеки|километры"},
        {-1, 7, log::Level::Error, "Ошибка при получении единиц измерения DWG-DGN"},
        {0, 7, log::Level::Warning, "Неизвестные единицы измерения DWG-DGN"},
        {99, 7, log::Level::Warning, "Неизвестные единицы измерения DWG-DGN"},
    };
    for (const UnitCase &c : cases) {
        // Made anew before each call, so that it holds the lines of this code alone.
        log::LogCapture capture;
        // The codes -1, 0 and 99 have no unit to map and still end in metres, code 7.
        EXPECT_EQ(norviaLinearUnitCode(DwgDgn::LinearUnitCode(c.library)), c.norvia) << c.library;
        const QString expected = QString::fromUtf8(c.log);
        const QStringList warnings = capture.messages(log::Level::Warning);
        const QStringList errors = capture.messages(log::Level::Error);
        if (expected.isEmpty()) {
            EXPECT_TRUE(warnings.isEmpty() && errors.isEmpty()) << c.library;
            continue;
        }
        const QStringList &lines = c.level == log::Level::Error ? errors : warnings;
        ASSERT_EQ(lines.size(), 1) << c.library;
        const QStringList names = expected.split(QLatin1Char('|'));
        // Code 14 gives "дециметры|метры", two names for the template; a message without a bar is
        // split into a single piece and used whole.
        const QString text = names.size() == 2 ? kReplaced.arg(names[0], names[1]) : expected;
        EXPECT_TRUE(lines.first().contains(text)) << c.library << ": " << qPrintable(lines.first());
    }
}

TEST(DrawingUnits, VersionPrintsItsSignedBytes)
{
    // The bytes are signed: -2 has to print as such and not as 254.
    EXPECT_EQ(toString(TesquoVersion{{3, 1, 0, -2}}), QStringLiteral("3.1.0.-2"));
}

namespace {

class DrawingBestOrvex : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_factory = norvia::testing::shippedFactory();
        m_dir = norvia::testing::newScratchDir();
        // $INSUNITS 4 is millimetres in DXF, which the mapping above turns into code 5; the
        // fallback test relies on it. The Cyrillic file name also puts the wide-character path of
        // open() to use.
        m_drawing = ezdxfDrawing(QDir(m_dir).filePath(QStringLiteral("план.dxf")),
                                 QStringLiteral("doc.header['$INSUNITS'] = 4\nmsp.add_line((0, 0), (5, 5))"));
    }

    DwgDgn::UniquePtr<DwgDgn::Model> open() const
    {
        // The library's raw pointer is owned from here on and may be null, which the tests check
        // before use. The wide string is a temporary that lasts until the call is over.
        return DwgDgn::UniquePtr<DwgDgn::Model>(
            DwgDgn_createSystemInterface()->openDwgFile(m_drawing.toStdWString().c_str(), nullptr));
    }

    QString prj() const { return QDir(m_dir).filePath(QStringLiteral("план.prj")); }

    std::shared_ptr<cs::OrvexFactory> m_factory;
    QString m_dir;
    QString m_drawing;
};

} // namespace

TEST_F(DrawingBestOrvex, KeepsAPresetSystemWithoutAskingTheDrawing)
{
    // The .prj names another system than the preset, so reading it would be noticed.
    writeText(
        prj(),
        run(QStringLiteral("gdalsrsinfo"), {QStringLiteral("-o"), QStringLiteral("wkt1"), QStringLiteral("EPSG:32637")})
            .toUtf8());
    auto model = open();
    ASSERT_NE(model, nullptr);
    const cs::CoordSystemPtr preset = m_factory->LatLongCoordSystem();
    DwgDgnGeoServices services;
    services.setCoordSystem(preset);
    EXPECT_TRUE(services.readBestOrvex(*model));
    EXPECT_EQ(services.coordSystem(), preset);
}

TEST_F(DrawingBestOrvex, ReadsThePrjBesideTheDrawing)
{
    writeText(
        prj(),
        run(QStringLiteral("gdalsrsinfo"), {QStringLiteral("-o"), QStringLiteral("wkt1"), QStringLiteral("EPSG:32637")})
            .toUtf8());
    auto model = open();
    ASSERT_NE(model, nullptr);
    DwgDgnGeoServices services;
    EXPECT_TRUE(services.readBestOrvex(*model));
    ASSERT_NE(services.coordSystem(), nullptr);
    // orvex's isEqual compares the PROJ objects strictly, and the names of a
    // WKT1 text differ from its catalogue's: the clause and code must agree.
    const cs::CoordSystemPtr expected = m_factory->createFromEpsg(32637);
    EXPECT_EQ(services.coordSystem()->prjStr(), expected->prjStr());
    EXPECT_EQ(services.coordSystem()->epsg(), 32637);
    EXPECT_FALSE(services.hasPendingException());
}

TEST_F(DrawingBestOrvex, FallsBackToANonEarthSystemInTheDrawingsUnit)
{
    auto model = open();
    ASSERT_NE(model, nullptr);
    DwgDgnGeoServices services;
    // False means that the drawing gave no system of its own: the fallback is set all the same,
    // and no error is left pending.
    EXPECT_FALSE(services.readBestOrvex(*model));
    ASSERT_NE(services.coordSystem(), nullptr);
    EXPECT_TRUE(services.coordSystem()->isNonEarth());
    EXPECT_EQ(services.coordSystem()->unit().unitCode(), 5);
    EXPECT_FALSE(services.hasPendingException());
}

TEST_F(DrawingBestOrvex, KeepsTheFactorysErrorOfAGarbagePrjPending)
{
    writeText(prj(), "это не WKT");
    auto model = open();
    ASSERT_NE(model, nullptr);
    DwgDgnGeoServices services;
    EXPECT_FALSE(services.readBestOrvex(*model));
    EXPECT_TRUE(services.coordSystem()->isNonEarth());
    ASSERT_TRUE(services.hasPendingException());
    // Capturing starts after the read, so just the line written by logTraceException is counted.
    log::LogCapture capture;
    services.logTraceException();
    const QStringList errors = capture.messages(log::Level::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("это не WKT"))) << qPrintable(errors.first());
    // Logging does not use the error up; it can still be thrown afterwards.
    EXPECT_THROW(services.rethrowException(), std::exception);
}

TEST_F(DrawingBestOrvex, TurnsAnUnreadablePrjIntoADrawingError)
{
    // A folder under the .prj name: it exists but cannot be read as a file.
    QDir().mkpath(prj());
    auto model = open();
    ASSERT_NE(model, nullptr);
    DwgDgnGeoServices services;
    EXPECT_FALSE(services.readBestOrvex(*model));
    try {
        services.rethrowException();
        ADD_FAILURE() << "no pending error";
    } catch (const DwgDgnException &error) {
        // The message has the cause on its first line and the outer context on its last.
        const QStringList lines = error.message().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.last(), QStringLiteral("Чтение геоданных"));
        EXPECT_TRUE(lines.first().contains(QStringLiteral("план.prj"))) << qPrintable(lines.first());
    }
}

TEST(DrawingPoints, CrossBetweenQtAndTheLibrary)
{
    vmath::vec2<double> v;
    v << QPointF(1.5, -2);
    EXPECT_EQ(v.x, 1.5);
    EXPECT_EQ(v.y, -2);
    const QPointF p = QPointF() << vmath::vec2<double>{3, 4};
    EXPECT_EQ(p, QPointF(3, 4));
    const vmath::vec2<double> w = vmath::vec2<double>() << QPointF(7, 8);
    EXPECT_EQ(w.x, 7);
    QPointF q;
    // The operator writes into its left operand and returns a reference to it, not a copy.
    EXPECT_EQ(&(q << w), &q);
}
