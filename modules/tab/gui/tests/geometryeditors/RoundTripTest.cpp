// The round trip of the item properties dialog: objects of a TAB file read
// through our provider, edited in their editors, written back from the
// editors' map geometries and saved; GDAL then reads the edits, and our
// reader gives back the same kinds.

#include "EditorSupport.h"

#include "../../../tests/rewrite/RewriteSupport.h"

#include <norvia/tabgui/EllipseGeometryEditorWidget.h>
#include <norvia/tabgui/RoundRectangleGeometryEditorWidget.h>
#include <norvia/tabgui/TextGeometryEditorWidget.h>

#include <norvia/testing/GdalPeer.h>

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::testing;

namespace {

geometry::GeometryPtr geometryOf(const dp::FeaturePtr &feature)
{
    return std::dynamic_pointer_cast<geometry::Geometry>(
        feature->getAttribute(QStringLiteral("object")).value<std::shared_ptr<serialization::Serializable>>());
}

// The first stored feature whose geometry is a T; -1 for none.
template <class T>
int firstOfKind(TabTable &table)
{
    const int records = int(table.count(dp::QuerySelectAll(QStringList())));
    for (int id = 0; id < records; ++id) {
        const dp::FeaturePtr feature = storedFeature(table, id);
        if (feature && std::dynamic_pointer_cast<T>(geometryOf(feature)))
            return id;
    }
    return -1;
}

// Loads the feature's geometry into the editor, runs the edits and gives the feature with the edited geometry.
template <class T, class W>
dp::FeaturePtr edited(TabTable &table, int id, const std::function<void(W &)> &edit)
{
    const dp::FeaturePtr feature = storedFeature(table, id);
    const auto geometry = std::dynamic_pointer_cast<T>(geometryOf(feature));
    if (!geometry)
        return nullptr;
    W editor;
    editor.nodesModel()->setVerticalInversion(true); // as a map window shows it
    editor << *geometry;
    editor.show();
    edit(editor);
    feature->setAttribute(QStringLiteral("object"),
                          QVariant::fromValue(std::shared_ptr<serialization::Serializable>(editor.mapGeometry())), true);
    return feature;
}

void expectWithin(const OGREnvelope &inner, const QRectF &outer)
{
    const double slack = 1e-6;
    EXPECT_GE(inner.MinX, outer.left() - slack);
    EXPECT_LE(inner.MaxX, outer.right() + slack);
    EXPECT_GE(inner.MinY, outer.top() - slack);
    EXPECT_LE(inner.MaxY, outer.bottom() + slack);
}

} // namespace

TEST(PropertiesRoundTrip, EditedObjectsReadBackInGdal)
{
    QLocale::setDefault(QLocale::c());
    const QString dir = newScratchDir();
    copyTestDataSet(QStringLiteral("tab"), QStringLiteral("all_geoms"), dir);
    const QString path = QDir(dir).filePath(QStringLiteral("all_geoms.tab"));

    int ellipseId = -1, roundId = -1, textId = -1;
    std::shared_ptr<geometry::TextImpl> editedText;
    {
        const OpenedTab opened = openTab(path);
        ASSERT_TRUE(opened.table);
        TabTable &table = *opened.table;
        ellipseId = firstOfKind<geometry::EllipseImpl>(table);
        roundId = firstOfKind<geometry::RoundRectangleImpl>(table);
        textId = firstOfKind<geometry::TextImpl>(table);
        ASSERT_GE(ellipseId, 0);
        ASSERT_GE(roundId, 0);
        ASSERT_GE(textId, 0);

        const auto ellipse = edited<geometry::EllipseImpl, EllipseGeometryEditorWidget>(
            table, ellipseId, [](EllipseGeometryEditorWidget &editor) {
                ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {0, 0}), QPointF(10, 10)));
                ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {0, 1}), QPointF(2, 1)));
            });
        const auto rounded = edited<geometry::RoundRectangleImpl, RoundRectangleGeometryEditorWidget>(
            table, roundId, [](RoundRectangleGeometryEditorWidget &editor) {
                // With the y axis inverted the first corner is the top left one.
                // Moved far, a corner passes the other one first; the third edit puts it right.
                ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {0, 0, 0}), QPointF(20, 25)));
                ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {0, 0, 1}), QPointF(30, 20)));
                ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {0, 0, 0}), QPointF(20, 25)));
                ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {0, 1}), QStringLiteral("10")));
            });
        const auto text = edited<geometry::TextImpl, TextGeometryEditorWidget>(
            table, textId, [](TextGeometryEditorWidget &editor) {
                ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {1}), QPointF(40, 40)));
                ASSERT_TRUE(typeIntoRow(editor, rowAt(editor, {2}), QStringLiteral("45")));
            });
        ASSERT_TRUE(ellipse && rounded && text);
        editedText = std::dynamic_pointer_cast<geometry::TextImpl>(geometryOf(text));
        ASSERT_TRUE(editedText);
        dp::SaveInfo info;
        info.snapshot = snapshotOf({{ellipseId, ellipse}, {roundId, rounded}, {textId, text}});
        table.save(info);
    }

    const std::vector<GdalRow> rows = gdalRows(path);
    const GdalRow *ellipse = rowByFid(rows, ellipseId + 1);
    const GdalRow *rounded = rowByFid(rows, roundId + 1);
    const GdalRow *text = rowByFid(rows, textId + 1);
    ASSERT_TRUE(ellipse && rounded && text);
    EXPECT_TRUE(ellipse->wkt.startsWith(QStringLiteral("POLYGON"))) << ellipse->wkt.left(40).toStdString();
    expectWithin(ellipse->envelope, QRectF(QPointF(8, 9), QPointF(12, 11)));
    EXPECT_NEAR(ellipse->envelope.MaxX - ellipse->envelope.MinX, 4, 0.01);
    EXPECT_TRUE(rounded->wkt.startsWith(QStringLiteral("POLYGON"))) << rounded->wkt.left(40).toStdString();
    expectWithin(rounded->envelope, QRectF(QPointF(20, 20), QPointF(30, 25)));
    EXPECT_NEAR(rounded->envelope.MaxY - rounded->envelope.MinY, 5, 0.01);
    // The point GDAL gives a text is the corner our reader puts across the
    // height from the start point (the file's text sits below its base line).
    EXPECT_EQ(editedText->startPoint(), QPointF(40, 40));
    const handles::OgrGeometry anchor = gdalGeometry(text->wkt);
    ASSERT_TRUE(anchor);
    // Within the step of the file's coordinate grid.
    const double grid = 1e-3;
    EXPECT_NEAR(OGR_G_GetX(anchor.get(), 0), editedText->topLeft().x(), grid);
    EXPECT_NEAR(OGR_G_GetY(anchor.get(), 0), editedText->topLeft().y(), grid);
    const QRegularExpressionMatch angle = QRegularExpression(QStringLiteral("LABEL\\([^)]*a:([-0-9.]+)")).match(text->style);
    ASSERT_TRUE(angle.hasMatch()) << text->style.toStdString();
    EXPECT_NEAR(angle.captured(1).toDouble(), 45, 0.01) << text->style.toStdString();

    const OpenedTab reopened = openTab(path, dp::Access_ReadOnly);
    ASSERT_TRUE(reopened.table);
    const auto e = std::dynamic_pointer_cast<geometry::EllipseImpl>(geometryOf(storedFeature(*reopened.table, ellipseId)));
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->center().x(), 10, 1e-6);
    EXPECT_NEAR(e->majorSemiAxis(), 2, 1e-6);
    EXPECT_NEAR(e->minorSemiAxis(), 1, 1e-6);
    const auto r = std::dynamic_pointer_cast<geometry::RoundRectangleImpl>(geometryOf(storedFeature(*reopened.table, roundId)));
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->rect().left(), 20, 1e-6);
    EXPECT_NEAR(r->rect().bottom(), 25, 1e-6);
    EXPECT_NEAR(r->xRadius(), 1, 1e-6) << "10 % of the width 10";
    const auto t = std::dynamic_pointer_cast<geometry::TextImpl>(geometryOf(storedFeature(*reopened.table, textId)));
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->startPoint().x(), 40, grid);
    EXPECT_NEAR(t->startPoint().y(), 40, grid);
    EXPECT_NEAR(t->angle(), 45, 0.01);
    QLocale::setDefault(QLocale::system());
}
