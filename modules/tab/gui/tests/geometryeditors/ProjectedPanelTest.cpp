// A panel in another coordinate system than the map's: the map geometry in
// latitude and longitude, the panel in UTM metres. Positions typed in
// metres land where cs2cs puts them.

#include "EditorSupport.h"

#include "../../../../coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/tabgui/EllipseGeometryEditorWidget.h>
#include <norvia/tabgui/TextGeometryEditorWidget.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>

#include <QLocale>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;

namespace {

// cs2cs between two EPSG systems (EPSG:4326 takes and gives latitude first).
QPointF cs2cs(int from, int to, const QPointF &point)
{
    // Each failure path below returns NaN. NaN is never within a tolerance, so EXPECT_NEAR fails
    // instead of passing on a made-up point.
    QProcess process;
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.12f"), QStringLiteral("EPSG:%1").arg(from),
                                            QStringLiteral("EPSG:%1").arg(to)});
    // Twelve decimals go in and, through -f, come out, so rounding in the text stays far below the
    // 1e-8 degrees the tests allow.
    process.write(QStringLiteral("%1 %2\n").arg(point.x(), 0, 'f', 12).arg(point.y(), 0, 'f', 12).toLatin1());
    // End of input is what lets cs2cs finish; without it the wait below would run its full 30
    // seconds and fail.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return QPointF(qQNaN(), qQNaN());
    // Only the first two numbers are used; whatever cs2cs prints after them, such as a height, is
    // ignored.
    const QStringList parts = QString::fromLatin1(process.readAllStandardOutput()).split(QRegExp(QStringLiteral("\\s+")),
                                                                                         Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return QPointF(qQNaN(), qQNaN());
    return QPointF(parts[0].toDouble(), parts[1].toDouble());
}

// Longitude and latitude to UTM 37N metres, and back.
QPointF toUtm(const QPointF &lonLat)
{
    // Only the degrees are swapped: (37.6, 55.75) is sent as "55.75 37.6", while the metres come
    // back easting first, already in x, y order.
    return cs2cs(4326, 32637, QPointF(lonLat.y(), lonLat.x()));
}

QPointF fromUtm(const QPointF &metres)
{
    const QPointF latLon = cs2cs(32637, 4326, metres);
    return QPointF(latLon.y(), latLon.x());
}

QPointF shownPoint(const QModelIndex &index)
{
    const QStringList parts = index.data().toString().split(QStringLiteral("; "));
    return parts.size() == 2 ? QPointF(parts[0].toDouble(), parts[1].toDouble()) : QPointF(qQNaN(), qQNaN());
}

class ProjectedPanel : public cs::testing::ShippedFactoryTest
{
protected:
    void SetUp() override
    {
        cs::testing::ShippedFactoryTest::SetUp();
        QLocale::setDefault(QLocale::c());
        latLong = factory().createFromEpsg(4326);
        utm = factory().createFromEpsg(32637);
        // A fatal failure here makes Google Test skip the test body, so the tests can use both
        // systems without checking them.
        ASSERT_TRUE(latLong && utm);
    }
    // The default locale is shared by the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Called after the geometry is loaded, so the view system changes under an ellipse or text
    // already given in degrees. Three decimals of a metre round by at most 0.0005, within the
    // 0.001 allowed for shown points.
    void prepare(gui::GeometryEditorWidget &editor)
    {
        editor.setPrecision(3);
        editor.setViewCoordSystem(utm);
        editor.resize(500, 400);
        editor.show();
    }

    cs::CoordSystemPtr latLong;
    cs::CoordSystemPtr utm;
};

void expectNear(const QPointF &actual, const QPointF &expected, double tolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

} // namespace

TEST_F(ProjectedPanel, ACentreTypedInMetresLandsWhereCs2csPutsIt)
{
    const QPointF centre(37.6, 55.75);
    EllipseGeometryEditorWidget editor;
    editor << geometry::EllipseImpl(latLong, centre, 0.01, 0.005);
    prepare(editor);
    ASSERT_TRUE(std::dynamic_pointer_cast<geometry::EllipseImpl>(editor.viewGeometry()))
        << "the panel shows the ellipse as an ellipse";

    const QPointF metres = toUtm(centre);
    // Stops here when cs2cs could not run or answer, before NaN is typed into the editor.
    ASSERT_FALSE(std::isnan(metres.x()));
    expectNear(shownPoint(rowAt(editor, {0, 0})), metres, 0.001);
    // A degree of latitude is about 111.3 km, so 0.005 degrees is about 556 m, and 0.01 degrees of
    // longitude is 1113 m times cos 55.75, about 626 m. The tolerance of 5 covers these rounded
    // figures.
    const QPointF radii = shownPoint(rowAt(editor, {0, 1}));
    EXPECT_NEAR(radii.x(), 626, 5) << "0.01 degrees of longitude at 55.75 degrees north in metres";
    EXPECT_NEAR(radii.y(), 556, 5) << "0.005 degrees of latitude in metres";

    // The spy's count adds up over the test: 1 after the centre is typed, 2 after the centroid.
    QSignalSpy edited(&editor, &gui::GeometryEditorWidget::geometryEdited);
    const QPointF typed(metres.x() + 1000.5, metres.y() - 2500.25);
    ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {0, 0}), typed));
    EXPECT_EQ(edited.count(), 1);
    const auto map = std::dynamic_pointer_cast<geometry::EllipseImpl>(editor.mapGeometry());
    ASSERT_TRUE(map);
    EXPECT_TRUE(geometry::Geometry::orvexEqual(map->coordSystem(), latLong));
    // 1e-8 degrees of latitude is about a millimetre on the ground.
    expectNear(map->center(), fromUtm(typed), 1e-8);
    // The radii tolerance is much looser, about a metre, as lengths in degrees and metres don't
    // convert exactly between the systems.
    EXPECT_NEAR(map->majorSemiAxis(), 0.01, 1e-5) << "the radii stay about the same";
    EXPECT_NEAR(map->minorSemiAxis(), 0.005, 1e-5);

    // An explicit centroid is carried across the systems exactly.
    const QPointF centroid(typed.x() + 200, typed.y() + 100);
    ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {1}), centroid));
    EXPECT_EQ(edited.count(), 2);
    EXPECT_EQ(editor.mapGeometry()->centroidState(), geometry::CentroidState::Set);
    expectNear(editor.mapGeometry()->centroid(), fromUtm(centroid), 1e-8);
    // The centroid edit keeps the centre.
    expectNear(map->center(), fromUtm(typed), 1e-8);
}

TEST_F(ProjectedPanel, ATextStartPointTypedInMetres)
{
    const QPointF start(37.6, 55.75);
    TextGeometryEditorWidget editor;
    // The second point lies 0.01 degrees east of the start and the third 0.002 degrees north of
    // it.
    editor << geometry::TextImpl(latLong, QVector<QPointF>{start, start + QPointF(0.01, 0), start + QPointF(0, 0.002)},
                                 QStringLiteral("Москва"));
    prepare(editor);
    expectNear(shownPoint(rowAt(editor, {1})), toUtm(start), 0.001);
    const QPointF typed = toUtm(start) + QPointF(300, 400);
    ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {1}), typed));
    const auto map = std::dynamic_pointer_cast<geometry::TextImpl>(editor.mapGeometry());
    ASSERT_TRUE(map);
    // The expected point comes from cs2cs, not from the editor's own conversion, so an error there
    // can't cancel itself out.
    expectNear(map->startPoint(), fromUtm(typed), 1e-8);
    EXPECT_EQ(map->text(), QStringLiteral("Москва"));
}
