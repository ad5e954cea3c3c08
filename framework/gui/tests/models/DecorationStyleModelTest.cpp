/*
 * Checks a list model of styles, and the extension that builds and fills one, by giving each style
 * a sample of one flat colour so that a single pixel tells which row was drawn. The test model
 * overrides only the drawing, leaving rows, look-up and roles to the class under test. The test
 * extension ties that model to point styles and decides what a collection name loads, and a model
 * it creates is expected to arrive filled already.
 */
#include <norvia/gui/DecorationStyleModel.h>
#include <norvia/gui/DecorationStyleModelExtension.h>

#include <norvia/render/SimpleStyles.h>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

render::StylePtr point(const QColor &color)
{
    return std::make_shared<render::PointStyleImpl>(color);
}

// A model whose samples are filled with a style's colour, so the decoration
// role shows which row was drawn.
class ColourModel : public gui::DecorationStyleModel
{
public:
    using gui::DecorationStyleModel::DecorationStyleModel;

    QPixmap pixmapAt(const QModelIndex &index) const override
    {
        QPixmap pixmap(pixmapSize());
        // Needs a valid index of a point style, because the cast result is used unchecked; a
        // request past the last row has to be answered before it gets here.
        pixmap.fill(std::dynamic_pointer_cast<render::PointStyleImpl>(styleAtIndex(index))->color());
        return pixmap;
    }
};

class ColourExtension : public gui::DecorationStyleModelExtensionTemplate<render::PointStyleImpl, ColourModel>
{
public:
    void loadModelData(gui::DecorationStyleModel *model, const QString &collection) const override
    {
        model->clear();
        // With no name given the row is green, which the extension test looks for; any other name
        // is read as a colour, so "red" would load one red point.
        model->appendRows({point(collection.isEmpty() ? Qt::green : QColor(collection))});
    }
};

} // namespace

TEST(DecorationStyleModel, RowsStylesAndLookUp)
{
    gui::DecorationStyleModel model;
    int inserted = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; });
    const QList<render::StylePtr> styles{point(Qt::red), point(Qt::blue), point(Qt::blue)};
    model.appendRows(styles);
    // Appending nothing must not announce an insertion: after both calls the counter still stands
    // at 1.
    model.appendRows({});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(model.styleAtIndex(model.index(1)), styles[1]);
    // Three rows are numbered 0 to 2, so index 3 is past the end and gives null, as an invalid
    // index does.
    EXPECT_EQ(model.styleAtIndex(model.index(3)), nullptr);
    EXPECT_EQ(model.styleAtIndex(QModelIndex()), nullptr);

    // Equal, not only identical, styles are found; the first of two equal rows wins.
    EXPECT_EQ(model.indexFromItem(point(Qt::blue)).row(), 1);
    EXPECT_FALSE(model.indexFromItem(point(Qt::yellow)).isValid());
    EXPECT_FALSE(model.indexFromItem(nullptr).isValid());

    // Takes rows 0 and 1 and leaves one. The same call then asks for two rows where one is left
    // and is refused whole, so the last style survives.
    EXPECT_TRUE(model.removeRows(0, 2));
    EXPECT_FALSE(model.removeRows(0, 2));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.styleAtIndex(model.index(0)), styles[2]);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DecorationStyleModel, DecorationIsTheSampleOfTheRow)
{
    ColourModel model;
    EXPECT_EQ(model.pixmapSize(), QSize(32, 32));
    model.setPixmapSize(QSize(20, 10));
    model.appendRows({point(Qt::red), point(Qt::blue)});
    const QPixmap sample = model.data(model.index(1), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(sample.size(), QSize(20, 10));
    EXPECT_EQ(sample.toImage().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_FALSE(model.data(model.index(1), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(2), Qt::DecorationRole).isValid());
    EXPECT_TRUE(gui::DecorationStyleModel().pixmapAt(model.index(0)).isNull());
}

TEST(DecorationStyleModelExtension, MakesAModelFilledWithTheDefaultCollection)
{
    ColourExtension extension;
    EXPECT_EQ(extension.styleClassName(), render::PointStyleImpl().class_id());
    EXPECT_EQ(extension.styleType(), typeid(render::PointStyleImpl));
    EXPECT_TRUE(extension.availableCollections().isEmpty());
    EXPECT_TRUE(extension.collectionForStyle(point(Qt::red)).isEmpty());

    QObject owner;
    gui::DecorationStyleModel *model = extension.createModel(&owner);
    ASSERT_NE(dynamic_cast<ColourModel *>(model), nullptr);
    EXPECT_EQ(model->parent(), &owner);
    ASSERT_EQ(model->rowCount(), 1);
    // Compared by value, since the extension makes its own green point and no pointer to it is at
    // hand.
    EXPECT_TRUE(model->styleAtIndex(model->index(0))->isEqual(point(Qt::green).get()));
}
