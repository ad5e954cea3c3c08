/*
 * Checks the models that list symbol, font and picture styles for a picker, together with the
 * extensions that name the collections and fill the models. A typical test prepares the source,
 * loads a model through its extension, then reads rows back as styles, looks styles up by their
 * identity and examines the preview pixmaps. The symbol manager, the picture path and the loaded
 * fonts are shared by the whole process, so each test sets up the ones it needs before it creates
 * or loads a model. Previews are judged by their painted area or against a reference drawn
 * directly.
 */
#include <norvia/stylemodels/SymbolStyleModels.h>

#include "../fonts/TestFonts.h"

#include <norvia/render/SimpleStyles.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Context.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia;

namespace {

// Some expected numbers below, such as the centre at 16 and the picture sizes, follow from these
// 32 pixels.
const QSize Cell(32, 32);

// Has to run before firstSymbol() and lastSymbol() are read, as the tests take their row counts
// and symbol numbers from the loaded set.
void loadSymbols3()
{
    Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
}

// ASSERT only leaves this helper. When saving fails the test is marked as failed, but the calling
// test goes on.
void writeImage(const QString &path, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// The red symbol's pixels, without the blue-on-white number label.
QRect redRect(const QImage &image)
{
    // A null rectangle united with a pixel becomes that pixel, so the box grows from nothing and
    // stays empty if no red is found. White has red equal to green and so has blue, as do blends
    // of the two; red blended with white still counts.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > qGreen(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

template <class StyleT>
std::shared_ptr<StyleT> rowStyle(const gui::DecorationStyleModel &model, int row)
{
    // Gives null when the row holds another type of style. Callers that dereference the result
    // directly rely on the row being of the type they ask for.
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
    // There is just the one set, so a symbol's style has no collection name either.
    EXPECT_TRUE(extension.collectionForStyle(std::make_shared<Torvel3SymbolStyle>(24, manager.firstSymbol(), Qt::red)).isEmpty());

    // The created model becomes a child of owner and is deleted with it, so the test must not
    // delete it.
    QObject owner;
    auto *model = dynamic_cast<Torvel3SymbolStyleModel *>(extension.createModel(&owner));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->parent(), &owner);
    // Both ends of the range are included, hence the + 1.
    const int rows = manager.lastSymbol() - manager.firstSymbol() + 1;
    ASSERT_GT(rows, 1);
    ASSERT_EQ(model->rowCount(), rows);
    // An unknown collection name must neither empty the model nor add the symbols a second time.
    extension.loadModelData(model, QStringLiteral("whatever"));
    ASSERT_EQ(model->rowCount(), rows);
    const auto last = rowStyle<Torvel3SymbolStyle>(*model, rows - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->symbol(), manager.lastSymbol());
    EXPECT_EQ(last->pointSize(), 24);
    EXPECT_EQ(last->color(), QColor(Qt::red));

    // Size and colour do not matter, only the number.
    const int wanted = manager.firstSymbol() + 1;
    // The row is the symbol number less firstSymbol(), so the second symbol is found in row 1.
    EXPECT_EQ(model->indexFromItem(std::make_shared<Torvel3SymbolStyle>(60, wanted, Qt::blue)).row(), 1);
    // One number past the end of the set has no row.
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
    // The third row is a line style, which the point model accepts as a row but cannot draw as a
    // point.
    model.appendRows({big, small, std::make_shared<render::LineStringStyleImpl>()});

    // This sample is taken through data(), the way a view asks for it; the ones below come from
    // pixmapAt().
    const QPixmap bigSample = model.data(model.index(0), Qt::DecorationRole).value<QPixmap>();
    ASSERT_EQ(bigSample.size(), Cell);
    const QRect bigBox = redRect(bigSample.toImage());
    ASSERT_FALSE(bigBox.isEmpty());
    // Drawn at full size the symbol would cover the whole cell.
    EXPECT_GT(bigBox.top(), 0);
    // At least one pixel row stays free at the bottom as at the top, while the height must exceed
    // 32 / 3 = 10, so the symbol may not be shrunk to a speck.
    EXPECT_LT(bigBox.bottom(), Cell.height() - 1);
    EXPECT_GT(bigBox.height(), Cell.height() / 3);
    // The shrinking is for the sample alone; the style itself must keep its 200 points.
    EXPECT_EQ(big->pointSize(), 200);

    const QRect smallBox = redRect(model.pixmapAt(model.index(1)).toImage());
    ASSERT_FALSE(smallBox.isEmpty());
    // A symbol that already fits is not enlarged to fill the cell.
    EXPECT_LT(smallBox.height(), bigBox.height());
    // QRect::center() rounds to whole pixels, so the middle is allowed to be off by 1.5.
    EXPECT_NEAR(smallBox.center().x(), 16, 1.5);
    EXPECT_NEAR(smallBox.center().y(), 16, 1.5);

    // Row 2 is the line style, and row 3 lies past the end; neither has a sample.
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
    // The range has 0xF11F - 0xF021 + 1 = 255 characters, and the blank entry in front makes 256
    // rows.
    ASSERT_EQ(model.rowCount(), 1 + 0xF11F - 0xF021 + 1);
    // Row 0 is the blank entry and row 1 is 0xF021, so row 4 is 0xF024, the character looked up
    // below.
    const auto entry = rowStyle<FontSymbolStyle>(model, 4);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(extension.collectionForStyle(entry), norvia::testing::SymbolsFamily);
    EXPECT_TRUE(extension.collectionForStyle(std::make_shared<Torvel3SymbolStyle>()).isEmpty());

    const QChar symbol(0xF024);
    // Size, colour and the last two arguments differ from the listed entry; family and character
    // alone decide the match.
    auto same = std::make_shared<FontSymbolStyle>(QFont(norvia::testing::SymbolsFamily, 30), symbol, Qt::blue, 45, true);
    EXPECT_EQ(model.indexFromItem(same).row(), 4);
    // The same character in another family is a different entry.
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
    // The family now matches, but this font offers only the blank entry and 0xF021, so 0xF024 is
    // still not found.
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
    // The folders are read from this shared path, so it must be set before the extension is asked
    // for collections.
    PictureSymbolStyle::sPictureSymbolStylePath.setRootImagesPath(root);

    PictureSymbolStyleModelExtension extension;
    EXPECT_EQ(extension.styleClassName(), QStringLiteral("PictureSymbolStyle"));
    EXPECT_EQ(extension.availableCollections().first(), QStringLiteral("Растровые символы"));
    EXPECT_TRUE(extension.availableCollections().contains(QStringLiteral("arrows/red")));

    PictureSymbolStyleModel model;
    model.setPixmapSize(Cell);
    // A null name loads the root folder itself. Its two files are listed by name, and those in
    // arrows/red are left out.
    extension.loadModelData(&model, QString());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(rowStyle<PictureSymbolStyle>(model, 0)->filename(), QStringLiteral("shared.png"));
    // The numbers agree with fitting the picture into the cell and taking 5 off each dimension:
    // 100 by 50 becomes 32 by 16, then 27 by 11.
    EXPECT_EQ(rowStyle<PictureSymbolStyle>(model, 1)->unitSize(), render::UnitSize(render::Unit::pixel(), 27, 11));

    // The size of a cell is the model's own.
    PictureSymbolStyleModel wideCells;
    wideCells.setPixmapSize(QSize(64, 16));
    extension.loadModelData(&wideCells, QStringLiteral("arrows/red"));
    ASSERT_EQ(wideCells.rowCount(), 2);
    const auto tall = rowStyle<PictureSymbolStyle>(wideCells, 1);
    EXPECT_EQ(tall->filename(), QStringLiteral("tall.png"));
    // Here the height is the limit: 20 by 40 fits a 64 by 16 cell as 8 by 16, and 5 less each way
    // gives 3 by 11.
    EXPECT_EQ(tall->unitSize(), render::UnitSize(render::Unit::pixel(), 3, 11));
    EXPECT_EQ(extension.collectionForStyle(tall), QStringLiteral("arrows/red"));
    // A file in two folders belongs to the first listed.
    EXPECT_EQ(extension.collectionForStyle(rowStyle<PictureSymbolStyle>(wideCells, 0)), QStringLiteral("Растровые символы"));

    auto wanted = std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::pixel(), 5), QStringLiteral("wide.png"));
    // Found although its size is 5 and not 27 by 11, so the file name alone identifies a picture.
    EXPECT_EQ(model.indexFromItem(wanted).row(), 1);
    // The name is compared with case: "Wide.png" is not "wide.png".
    EXPECT_FALSE(model.indexFromItem(std::make_shared<PictureSymbolStyle>(render::UnitSize(), QStringLiteral("Wide.png"))).isValid());
    EXPECT_FALSE(model.indexFromItem(std::make_shared<Torvel3SymbolStyle>()).isValid());

    // Samples come from the point-style model, in the model's cell.
    const QPixmap sample = model.pixmapAt(model.index(1));
    ASSERT_EQ(sample.size(), Cell);
    EXPECT_FALSE(norvia::testing::paintedRect(sample.toImage()).isEmpty());
}

namespace {

// A point sample as the point model draws it, with or without a label.
QImage pointSample(const render::StylePtr &style, const QSize &cell, int label)
{
    // Builds the reference that the model's samples are compared with pixel by pixel, so it has to
    // repeat the model's steps: white ground, style at the centre, then the label on top. A
    // negative label means none.
    QPixmap pixmap(cell);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    // The viewport gets the same rectangle twice, so the point can be given in pixels of the cell.
    const QRectF rect(0, 0, cell.width(), cell.height());
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect), render::defaultScreenPhysicalDpi());
    style->draw(std::make_shared<geometry::PointImpl>(nullptr, cell.width() * 0.5, cell.height() * 0.5), ctx);
    if (label >= 0)
        gui::DecorationStyleModel::drawNumberOverPixmap(ctx, label, cell);
    painter.end();
    return pixmap.toImage();
}

} // namespace

TEST(SymbolStyleModels, Symbol3SamplesAreLabelledWithTheMapNumber)
{
    loadSymbols3();
    const QSize cell(40, 40);
    Torvel3SymbolStyleModel model;
    model.setPixmapSize(cell);
    // The style keeps the MAP number plus one; 32 has no picture, only the label.
    for (const int symbol : {33, 32, 68}) {
        SCOPED_TRACE(symbol);
        const auto style = std::make_shared<Torvel3SymbolStyle>(12, symbol, Qt::red);
        // Replaces the previous symbol's row, so index 0 is the current one.
        model.setStyles({style});
        const QImage sample = model.pixmapAt(model.index(0)).toImage();
        // Symbol 33 must carry the label 32. At 12 points the symbol is drawn as it is, without
        // shrinking, or it would not equal the direct drawing.
        EXPECT_EQ(sample, pointSample(style, cell, symbol - 1));
        // These two comparisons show that the label really changes the picture, so that the
        // equality above proves something.
        EXPECT_NE(sample, pointSample(style, cell, symbol));
        EXPECT_NE(sample, pointSample(style, cell, -1));
    }
    // Other point styles carry no label.
    const auto font = std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::pixel(), 10), QString());
    // The variable is called font but holds a picture style.
    model.setStyles({font});
    EXPECT_EQ(model.pixmapAt(model.index(0)).toImage(), pointSample(font, cell, -1));
}

TEST(SymbolStyleModels, ExtensionModelsComeFilledWithTheDefaultCollection)
{
    ASSERT_TRUE(norvia::testing::loadTestFonts());
    const FontSymbolStyleModelExtension fonts;
    QObject owner;
    const auto *fontModel = fonts.createModel(&owner);
    const QStringList families = fonts.availableCollections();
    ASSERT_FALSE(families.isEmpty());
    // No loadModelData() call comes before this: createModel() has already filled the rows.
    ASSERT_GT(fontModel->rowCount(), 0);
    // The default is the first name in the extension's own list.
    EXPECT_EQ(fonts.collectionForStyle(fontModel->styleAtIndex(fontModel->index(0))), families.first());

    const QString root = norvia::testing::newScratchDir();
    writeImage(root + "/one.png", QSize(8, 8));
    writeImage(root + "/two.png", QSize(8, 8));
    // The path is shared by the process and may still hold folders from an earlier test, which
    // would change the default collection. It must be ready before createModel(), which reads it
    // at once.
    PictureSymbolStyle::sPictureSymbolStylePath.clearPath();
    PictureSymbolStyle::sPictureSymbolStylePath.setRootImagesPath(root);
    const PictureSymbolStyleModelExtension pictures;
    EXPECT_EQ(pictures.createModel(&owner)->rowCount(), 2);
}

TEST(SymbolStyleModels, PictureFolderOutsideTheRootIsACollectionOfItsOwn)
{
    const QString root = norvia::testing::newScratchDir();
    const QString outside = norvia::testing::newScratchDir();
    writeImage(root + "/inside.png", QSize(8, 8));
    writeImage(outside + "/away.png", QSize(8, 8));
    // A file of the picture kind that holds no picture gets an empty sample, never a negative one.
    QFile broken(outside + "/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes the buffered bytes out, so the file has its content before the model looks at
    // it.
    broken.close();
    PictureSymbolStyle::sPictureSymbolStylePath.clearPath();
    PictureSymbolStyle::sPictureSymbolStylePath.setRootImagesPath(root);
    // Added after clearPath(), which would otherwise drop it again.
    PictureSymbolStyle::sPictureSymbolStylePath.addPath(outside, false);

    const PictureSymbolStyleModelExtension extension;
    // A folder outside the root goes by its full path, while one below the root goes by its
    // relative path.
    ASSERT_TRUE(extension.availableCollections().contains(outside));
    PictureSymbolStyleModel model;
    model.setPixmapSize(Cell);
    extension.loadModelData(&model, outside);
    // The broken file is listed too.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(rowStyle<PictureSymbolStyle>(model, 0)->filename(), QStringLiteral("away.png"));
    // Taking a margin off a picture without a size would go below zero; the result has to stop at
    // 0.
    EXPECT_EQ(rowStyle<PictureSymbolStyle>(model, 1)->unitSize(), render::UnitSize(render::Unit::pixel(), 0));
    EXPECT_EQ(extension.collectionForStyle(rowStyle<PictureSymbolStyle>(model, 0)), outside);
    // Even with size 0 the row still gives a pixmap.
    EXPECT_FALSE(model.pixmapAt(model.index(1)).isNull());
}

TEST(SymbolStyleModels, PointStyleAttributesReadAndWriteTheirKindOnly)
{
    const FontSymbolStyleModelExtension fonts;
    const PictureSymbolStyleModelExtension pictures;
    const auto names = [](const gui::DecorationStyleModelExtension &extension) {
        QStringList list;
        for (const auto &attribute : extension.attributes())
            list << attribute->name();
        return list;
    };
    // The order counts as well as the names, since attributes are fetched by position further
    // down.
    EXPECT_EQ(names(fonts), QStringList({"rotation", "outline", "shadow", "bold"}));
    EXPECT_EQ(names(pictures), QStringList({"showBackground", "applyColor", "showActualSize"}));

    auto font = std::make_shared<FontSymbolStyle>();
    auto picture = std::make_shared<PictureSymbolStyle>();
    const render::StylePtr other = std::make_shared<Torvel3SymbolStyle>();
    for (const auto &attribute : fonts.attributes()) {
        // A style of another kind, or no style, gives an invalid QVariant and not a default value,
        // so the two can be told apart.
        EXPECT_FALSE(attribute->value(picture).isValid()) << attribute->name().toStdString();
        EXPECT_FALSE(attribute->value(other).isValid()) << attribute->name().toStdString();
        EXPECT_FALSE(attribute->value(nullptr).isValid()) << attribute->name().toStdString();
    }
    for (const auto &attribute : pictures.attributes()) {
        EXPECT_FALSE(attribute->value(font).isValid()) << attribute->name().toStdString();
        EXPECT_FALSE(attribute->value(other).isValid()) << attribute->name().toStdString();
    }

    const auto &rotation = *fonts.attributes().at(0);
    const auto &outline = *fonts.attributes().at(1);
    // Each entry is one write and its expected result. Only the field that belongs to the
    // attribute is compared; the other column is filler.
    const struct {
        const gui::DecorationStyleAttribute &attribute;
        QVariant written;
        double rotation;
        render::PointStyle::OutlineType outline;
    } writes[] = {
        {rotation, QStringLiteral("12.5"), 12.5, render::PointStyle::NoOutline},
        {rotation, QStringLiteral("north"), 0, render::PointStyle::NoOutline},
        {rotation, 45, 45, render::PointStyle::NoOutline},
        {outline, QVariant::fromValue(render::PointStyle::WhiteOutline), 0, render::PointStyle::WhiteOutline},
        {outline, 1, 0, render::PointStyle::BlackOutline},
        {outline, QStringLiteral("thick"), 0, render::PointStyle::NoOutline},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(w.written.toString().toStdString());
        // Starting from 99 and a black outline makes a failed conversion visible: "north" has to
        // bring the rotation to 0, and "thick" has to bring the outline to NoOutline, instead of
        // leaving the old value.
        font->setRotation(99);
        font->setOutline(render::PointStyle::BlackOutline);
        w.attribute.setValue(font.get(), w.written);
        // The address tells which attribute this entry writes, and so which getter to compare.
        if (&w.attribute == &rotation)
            EXPECT_EQ(font->rotation(), w.rotation);
        else
            EXPECT_EQ(font->outline(), w.outline);
    }
    font->setOutline(render::PointStyle::WhiteOutline);
    const QVariant read = outline.value(font);
    // The name is part of the check: registering the enum under another name fails here even if
    // the value still reads back correctly.
    EXPECT_STREQ(read.typeName(), "norvia::FontSymbolStyle::OutlineType");
    EXPECT_EQ(read.value<render::PointStyle::OutlineType>(), render::PointStyle::WhiteOutline);

    // Writing into another kind changes nothing.
    rotation.setValue(picture.get(), 30);
    pictures.attributes().at(1)->setValue(font.get(), true);
    pictures.attributes().at(1)->setValue(picture.get(), true);
    EXPECT_TRUE(picture->applyColor());
    // An invalid QVariant counts as false, so it switches off the flag set just before.
    pictures.attributes().at(1)->setValue(picture.get(), QVariant());
    EXPECT_FALSE(picture->applyColor());
}
