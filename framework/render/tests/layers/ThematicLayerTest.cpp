/*
 * Checks a thematic layer that picks a style by each feature's value, and the legend items and
 * groups that describe such layers. The drawing test renders a small table of points and looks at
 * the pixel in the middle of each one. The legend tests follow layout and ownership through Qt
 * parents: what a group's rectangle spans, which items it deletes, and how groups and the manager
 * forget objects deleted elsewhere.
 */
#include <norvia/render/Legend.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/ThematicLayer.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/PointImpl.h>

#include <QPainter>

#include <QPointer>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::render;

namespace {

// Points along the middle line of a 16 × 16 scene, each with a kind.
class KindsTable : public dp::Table, public dp::TableImpl<KindsTable, dp::QuerySelectAll>
{
public:
    // Three points at x = 2, 8 and 14, all at y = 8. The kind "c" is there to be left without a
    // style by the test.
    KindsTable()
        : m_schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("kind", QMetaType::QString, 10)),
                    dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl("geometry"))})
    {
        const std::pair<const char *, double> points[] = {{"a", 2}, {"b", 8}, {"c", 14}};
        for (const auto &[kind, x] : points)
            m_rows.append(std::make_shared<dp::Feature>(
                m_schema, m_rows.size() + 1,
                QVector<QVariant>{QString::fromLatin1(kind),
                                  QVariant::fromValue(serialization::SerializablePtr(
                                      std::make_shared<geometry::PointImpl>(nullptr, x, 8)))}));
    }

    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        return std::make_unique<dp::InMemorySequence>(m_rows);
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_rows.size()); }

private:
    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_rows;
};

QImage draw(const Layer &layer)
{
    QImage image(160, 160, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // 160 pixels for 16 units make 10 pixels a unit, so the point at (2, 8) has its centre at
    // pixel (20, 80).
    const MapContext ctx(&painter, MapViewport(QRectF(0, 0, 160, 160), QRectF(0, 0, 16, 16)));
    EXPECT_TRUE(layer.render(ctx));
    return image;
}

} // namespace

TEST(IndividualThematic, EachValueDrawsInItsOwnStyleAndOtherValuesNotAtAll)
{
    const IndividualThematicLayer layer(std::make_shared<KindsTable>(), QStringLiteral("kind"),
                                        {{QStringLiteral("a"), IndividualThematicLayer::colourStyle(Qt::red)},
                                         {QStringLiteral("b"), IndividualThematicLayer::colourStyle(Qt::blue)}});
    const std::unique_ptr<Layer> copy(layer.clone());
    // The layer and its clone go through the same checks, since a copy has to keep both the table
    // and the styles.
    for (const Layer *drawn : std::initializer_list<const Layer *>{&layer, copy.get()}) {
        const QImage image = draw(*drawn);
        EXPECT_EQ(image.pixelColor(20, 80), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(80, 80), QColor(Qt::blue));
        // The point "c" has no style in the list, so the white the image was filled with must
        // still be there.
        EXPECT_EQ(image.pixelColor(140, 80), QColor(Qt::white));
    }

    const std::unique_ptr<LegendItem> legend(layer.createLegend());
    EXPECT_EQ(legend->caption(), layer.name());
    ASSERT_EQ(legend->styleItems().size(), 2);
    EXPECT_EQ(legend->styleItems()[0].description, QStringLiteral("a"));
    EXPECT_EQ(legend->styleItems()[1].style, layer.valueStyles()[1].second);
}

TEST(LegendItems, AGroupSpansItsItemsAndTheManagerForgetsGroupsThatAreGone)
{
    LegendItemGroup group;
    EXPECT_TRUE(group.rect().isNull());
    auto *first = new LegendItem(QStringLiteral("Слои"));
    // The second row is marked as not visible; its effect on the height is checked further down.
    first->setStyleItems({{true, QStringLiteral("дороги"), nullptr}, {false, QStringLiteral("скрытый"), nullptr}});
    group.append(first);
    auto *second = new LegendItem(QStringLiteral("Тематика"));
    // Items are placed by the caller: the second starts below the first by its own spacing, so the
    // group has to reach from 0 to the second item's bottom.
    second->setPos(QPointF(0, first->rect().bottom() + second->space()));
    group.append(second);
    // The item was made without a parent, so the group became its parent and deletes it.
    EXPECT_EQ(first->parent(), &group);
    EXPECT_GT(first->rect().height(), 0);
    EXPECT_EQ(group.rect().top(), 0);
    EXPECT_EQ(group.rect().bottom(), second->rect().bottom());
    // A hidden row takes no room.
    LegendItem shown(QStringLiteral("Слои"));
    shown.setStyleItems({{true, QStringLiteral("дороги"), nullptr}});
    EXPECT_EQ(first->rect().height(), shown.rect().height());

    LegendManager manager;
    auto *gone = new LegendItemGroup;
    manager.addLegend(&group);
    manager.addLegend(gone);
    // Adding the same group again must not list it twice.
    manager.addLegend(&group);
    EXPECT_EQ(manager.legends(), (QList<LegendItemGroup *>{&group, gone}));
    // The manager is not told of the deletion, yet it must not keep the dangling pointer.
    delete gone;
    EXPECT_EQ(manager.legends(), QList<LegendItemGroup *>{&group});
}

TEST(LegendItems, AReplacedItemGoesWithItsGroupAndTheNewOneStaysItsOwners)
{
    LegendItemGroup group;
    // A QPointer turns null when its object is deleted, which lets the test see what happened to
    // the item.
    QPointer<LegendItem> first = new LegendItem(QStringLiteral("Слои"));
    group.append(first);
    group.append(new LegendItem(QStringLiteral("Тематика")));
    QObject owner;
    auto *foreign = new LegendItem(QStringLiteral("Дороги"), &owner);
    group.replace(0, foreign);
    // The replaced item belonged to the group and was deleted with the replacement. The new one
    // came with a parent of its own and keeps it.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(group.at(0), foreign);
    EXPECT_EQ(foreign->parent(), &owner);
    // Outside the group nothing changes.
    group.replace(5, new LegendItem(QString(), &owner));
    // An index below zero or past the end is ignored, so the count stays at 2.
    group.remove(-1);
    EXPECT_EQ(group.count(), 2);
    // The owner's item stays when it leaves the group; when its owner deletes it, the group forgets it.
    QPointer<LegendItem> kept = foreign;
    group.remove(0);
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(group.count(), 1);
    // Puts the owner's item back in place of the one that is left, so the deletion below empties
    // the group.
    group.replace(0, foreign);
    delete foreign;
    EXPECT_EQ(group.count(), 0);
}
