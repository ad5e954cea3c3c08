#include <norvia/style/SymbolStyleModels.h>

#include "../fonts/TestFonts.h"

#include <norvia/render/SimpleStyles.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia;

namespace {

const QSize Cell(32, 32);

void loadSymbols3()
{
    Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
}

void writeImage(const QString &path, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

template <class StyleT>
std::shared_ptr<StyleT> rowStyle(const gui::DecorationStyleModel &model, int row)
{
    return std::dynamic_pointer_cast<StyleT>(model.styleAtIndex(model.index(row)));
}

} // namespace

TEST(SymbolStyleModels, Symbol3ModelHoldsTheWholeSetInAnyCollection)
{
    loadSymbols3();
    const Torvel3SymbolManager &manager = Torvel3SymbolManager::instance();
    Torvel3SymbolStyleModelExtension extension;
    EXPECT_EQ(extension.styleClassName(), QStringLiteral("Torvel3SymbolStyle"));
    EXPECT_EQ(extension.styleType(), typeid(Torvel3SymbolStyle));
    EXPECT_TRUE(extension.availableCollections().isEmpty());
    EXPECT_TRUE(extension.collectionForStyle(std::make_shared<Torvel3SymbolStyle>(24, manager.firstSymbol(), Qt::red)).isEmpty());

    QObject owner;
    auto *model = dynamic_cast<Torvel3SymbolStyleModel *>(extension.createModel(&owner));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->parent(), &owner);
    const int rows = manager.lastSymbol() - manager.firstSymbol() + 1;
    ASSERT_GT(rows, 1);
    ASSERT_EQ(model->rowCount(), rows);
    extension.loadModelData(model, QStringLiteral("whatever"));
    ASSERT_EQ(model->rowCount(), rows);
    const auto last = rowStyle<Torvel3SymbolStyle>(*model, rows - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->symbol(), manager.lastSymbol());
    EXPECT_EQ(last->pointSize(), 24);
    EXPECT_EQ(last->color(), QColor(Qt::red));

    // Size and colour do not matter, only the number.
    const int wanted = manager.firstSymbol() + 1;
    EXPECT_EQ(model->indexFromItem(std::make_shared<Torvel3SymbolStyle>(60, wanted, Qt::blue)).row(), 1);
    EXPECT_FALSE(model->indexFromItem(std::make_shared<Torvel3SymbolStyle>(24, manager.lastSymbol() + 1, Qt::red)).isValid());
    EXPECT_FALSE(model->indexFromItem(std::make_shared<FontSymbolStyle>()).isValid());
    EXPECT_FALSE(model->indexFromItem(nullptr).isValid());
}

TEST(SymbolStyleModels, PointSamplesAreCentredAndShrunkWithoutTouchingTheRow)
{
    loadSymbols3();
    const int number = Torvel3SymbolManager::instance().firstSymbol() + 1;
    Torvel3SymbolStyleModel model;
    model.setPixmapSize(Cell);
    auto big = std::make_shared<Torvel3SymbolStyle>(200, number, Qt::red);
    auto small = std::make_shared<Torvel3SymbolStyle>(10, number, Qt::red);
    model.appendRows({big, small, std::make_shared<render::LineStringStyleImpl>()});

    const QPixmap bigSample = model.data(model.index(0), Qt::DecorationRole).value<QPixmap>();
    ASSERT_EQ(bigSample.size(), Cell);
    const QRect bigBox = norvia::testing::paintedRect(bigSample.toImage());
    ASSERT_FALSE(bigBox.isEmpty());
    // Drawn at full size the symbol would cover the whole cell.
    EXPECT_GT(bigBox.top(), 0);
    EXPECT_LT(bigBox.bottom(), Cell.height() - 1);
    EXPECT_GT(bigBox.height(), Cell.height() / 3);
    EXPECT_EQ(big->pointSize(), 200);

    const QRect smallBox = norvia::testing::paintedRect(model.pixmapAt(model.index(1)).toImage());
    ASSERT_FALSE(smallBox.isEmpty());
    EXPECT_LT(smallBox.height(), bigBox.height());
    EXPECT_NEAR(smallBox.center().x(), 16, 1.5);
    EXPECT_NEAR(smallBox.center().y(), 16, 1.5);

    EXPECT_TRUE(model.pixmapAt(model.index(2)).isNull());
    EXPECT_TRUE(model.pixmapAt(model.index(3)).isNull());
}

TEST(SymbolStyleModels, FontModelFindsCharactersPerFamily)
{
    ASSERT_TRUE(norvia::testing::loadTestFonts());
    FontSymbolStyleModelExtension extension;
    EXPECT_EQ(extension.styleClassName(), QStringLiteral("FontSymbolStyle"));
    FontSymbolStyleModel model;
    model.setPixmapSize(Cell);
    extension.loadModelData(&model, norvia::testing::SymbolsFamily);
    ASSERT_EQ(model.rowCount(), 1 + 0xF11F - 0xF021 + 1);
    const auto entry = rowStyle<FontSymbolStyle>(model, 4);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(extension.collectionForStyle(entry), norvia::testing::SymbolsFamily);
    EXPECT_TRUE(extension.collectionForStyle(std::make_shared<Torvel3SymbolStyle>()).isEmpty());

    const QChar symbol(0xF024);
    auto same = std::make_shared<FontSymbolStyle>(QFont(norvia::testing::SymbolsFamily, 30), symbol, Qt::blue, 45, true);
    EXPECT_EQ(model.indexFromItem(same).row(), 4);
    auto otherFont = std::make_shared<FontSymbolStyle>(QFont(norvia::testing::SparseFamily), symbol, Qt::black, 0, false);
    EXPECT_FALSE(model.indexFromItem(otherFont).isValid());
    EXPECT_FALSE(model.indexFromItem(std::make_shared<Torvel3SymbolStyle>()).isValid());

    // The model draws its own preview: the blank entry shows as a letter.
    const QPixmap blank = model.pixmapAt(model.index(0));
    ASSERT_EQ(blank.size(), Cell);
    EXPECT_FALSE(norvia::testing::paintedRect(blank.toImage()).isEmpty());

    // Reloading replaces the rows rather than adding to them.
    extension.loadModelData(&model, norvia::testing::SparseFamily);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.indexFromItem(otherFont).row(), -1);
    EXPECT_EQ(rowStyle<FontSymbolStyle>(model, 1)->symbol(), QChar(0xF021));
}

TEST(SymbolStyleModels, PictureModelListsOneFolderSizedToTheCell)
{
    const QString root = norvia::testing::newScratchDir();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("arrows/red")));
    writeImage(root + "/wide.png", QSize(100, 50));
    writeImage(root + "/shared.png", QSize(8, 8));
    writeImage(root + "/arrows/red/shared.png", QSize(8, 8));
    writeImage(root + "/arrows/red/tall.png", QSize(20, 40));
    PictureSymbolStyle::sPictureSymbolStylePath.setRootImagesPath(root);

    PictureSymbolStyleModelExtension extension;
    EXPECT_EQ(extension.styleClassName(), QStringLiteral("PictureSymbolStyle"));
    EXPECT_EQ(extension.availableCollections().first(), QStringLiteral("Растровые символы"));
    EXPECT_TRUE(extension.availableCollections().contains(QStringLiteral("arrows/red")));

    PictureSymbolStyleModel model;
    model.setPixmapSize(Cell);
    extension.loadModelData(&model, QString());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(rowStyle<PictureSymbolStyle>(model, 0)->filename(), QStringLiteral("shared.png"));
    EXPECT_EQ(rowStyle<PictureSymbolStyle>(model, 1)->unitSize(), render::UnitSize(render::Unit::pixel(), 27, 11));

    // The size of a cell is the model's own.
    PictureSymbolStyleModel wideCells;
    wideCells.setPixmapSize(QSize(64, 16));
    extension.loadModelData(&wideCells, QStringLiteral("arrows/red"));
    ASSERT_EQ(wideCells.rowCount(), 2);
    const auto tall = rowStyle<PictureSymbolStyle>(wideCells, 1);
    EXPECT_EQ(tall->filename(), QStringLiteral("tall.png"));
    EXPECT_EQ(tall->unitSize(), render::UnitSize(render::Unit::pixel(), 3, 11));
    EXPECT_EQ(extension.collectionForStyle(tall), QStringLiteral("arrows/red"));
    // A file in two folders belongs to the first listed.
    EXPECT_EQ(extension.collectionForStyle(rowStyle<PictureSymbolStyle>(wideCells, 0)), QStringLiteral("Растровые символы"));

    auto wanted = std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::pixel(), 5), QStringLiteral("wide.png"));
    EXPECT_EQ(model.indexFromItem(wanted).row(), 1);
    EXPECT_FALSE(model.indexFromItem(std::make_shared<PictureSymbolStyle>(render::UnitSize(), QStringLiteral("Wide.png"))).isValid());
    EXPECT_FALSE(model.indexFromItem(std::make_shared<Torvel3SymbolStyle>()).isValid());

    // Samples come from the point-style model, in the model's cell.
    const QPixmap sample = model.pixmapAt(model.index(1));
    ASSERT_EQ(sample.size(), Cell);
    EXPECT_FALSE(norvia::testing::paintedRect(sample.toImage()).isEmpty());
}
