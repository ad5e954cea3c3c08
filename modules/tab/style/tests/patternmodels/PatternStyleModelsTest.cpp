/*
 * Checks the item models that list line and fill styles: which rows they hold, what style a row
 * carries, how its sample pixmap looks, and how a style is traced back to its row. The two
 * catalogues are shared singletons filled once for the whole suite, and the tests afterwards just
 * read them. A test normally gets its model from createModel, finds a row by catalogue number and
 * inspects the style or pixmap there. Samples are checked by probing single pixels or by comparing
 * with a picture painted independently in expectedLineSample.
 */
#include <norvia/stylemodels/PatternStyleModels.h>

#include <norvia/render/Context.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/style/TorvelPatternManager.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia;

namespace {

// Width and height differ, so swapped dimensions would show. The pixel positions probed below are
// all derived from this size, for example the line at y = 24 / 2 = 12.
const QSize Cell(40, 24);
// Past the 7 bits a pattern code keeps in place, so they exercise the re-packing.
const int FixedColourNumber = 128;
// Differs from the pattern above just in taking its colour from the style, so the pair isolates
// the model's choice of row colour.
const int StyleColourNumber = 129;

// Builds a pattern of one enabled line. The green default is deliberately neither of the colours
// the model gives its rows, so a row that picked up the pattern's own colour would fail the colour
// test.
std::shared_ptr<TorvelStrokePattern> onePattern(bool styleColour)
{
    auto sub = std::make_shared<StrokePattern>();
    sub->line->enabled = true;
    sub->line->useStyleColor = styleColour;
    sub->line->defaultColor = Qt::green;
    auto pattern = std::make_shared<TorvelStrokePattern>();
    pattern->addSubPattern(sub);
    return pattern;
}

class PatternStyleModels : public ::testing::Test
{
protected:
    // Runs once before the first test. The two extra pens must be added after reloadPatterns,
    // because a reload replaces the whole table and would drop them.
    static void SetUpTestSuite()
    {
        TorvelPatternManager &pens = TorvelPatternManager::instance();
        pens.reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
        pens.addPattern(FixedColourNumber, onePattern(false));
        pens.addPattern(StyleColourNumber, onePattern(true));
        TorvelFillStyleManager::instance().reloadFillStyles(QDir(QStringLiteral(":/TorvelStyles/Brush")));
    }

    // The model is parented to m_owner, so callers must not delete it. The result is null when the
    // extension creates another model type, which is why callers assert on it first. Callers pass
    // a temporary extension, so the model has to work after its extension is gone.
    template <class ModelT>
    ModelT *createModel(const gui::DecorationStyleModelExtension &extension)
    {
        auto *model = dynamic_cast<ModelT *>(extension.createModel(&m_owner));
        if (model)
            model->setPixmapSize(Cell);
        return model;
    }

    // Parent of the models a test creates. GoogleTest builds a new fixture for each test, so they
    // are destroyed when that test ends.
    QObject m_owner;
};

// Gives null when the row holds a style of another kind, so callers can use it both to fetch and
// to check the type.
template <class StyleT>
std::shared_ptr<StyleT> rowStyle(const gui::DecorationStyleModel &model, int row)
{
    return std::dynamic_pointer_cast<StyleT>(model.styleAtIndex(model.index(row)));
}

// Linear search by catalogue number, not by pattern code; the two differ from 128 upwards. Rows
// that are not line styles are skipped, and -1 means no row matched.
int rowOfNumber(const gui::DecorationStyleModel &model, int number)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto style = rowStyle<TorvelLineStyle>(model, row);
        if (style && style->pattern().number() == number)
            return row;
    }
    return -1;
}

// Looks at the middle half of one pixel row. For a 40 pixel wide cell that is x = 10 to 29, well
// inside the sample line, which runs from x = 4 to 36, so its end caps don't matter.
bool rowHolds(const QImage &image, int y, const QColor &colour)
{
    for (int x = image.width() / 4; x < 3 * image.width() / 4; ++x) {
        if (image.pixelColor(x, y) != colour)
            return false;
    }
    return true;
}

// What the sample must look like apart from the label, with the label the
// catalogue number.
QImage expectedLineSample(const TorvelLineStyle &style, int label)
{
    // The painting order matters: white ground, frame, line, then the label over them all. A
    // different order would change the pixels where they overlap.
    QPixmap pixmap(Cell);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    // A one pixel pen paints the far edges at x + width and y + height, so the frame ends at
    // column 39 and row 22, and row 23 stays white.
    painter.drawRect(0, 0, Cell.width() - 1, Cell.height() - 2);
    const QRectF rect(QPointF(0, 0), Cell);
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect), render::defaultScreenPhysicalDpi());
    style.drawLine(QLineF(Cell.width() / 10, Cell.height() / 2, 9 * Cell.width() / 10, Cell.height() / 2), ctx);
    gui::DecorationStyleModel::drawNumberOverPixmap(ctx, label, Cell);
    // The painter has to finish before the pixmap is converted to an image.
    painter.end();
    return pixmap.toImage();
}

} // namespace

TEST_F(PatternStyleModels, ExtensionsNameTheirKindsAndHaveNoCollections)
{
    const TorvelLineStyleModelExtension lines;
    const TorvelFillStyleModelExtension fills;
    EXPECT_EQ(lines.styleClassName(), QStringLiteral("TorvelLineStyle"));
    EXPECT_EQ(fills.styleClassName(), QStringLiteral("TorvelFillStyle"));
    EXPECT_EQ(lines.styleType(), typeid(TorvelLineStyle));
    EXPECT_EQ(fills.styleType(), typeid(TorvelFillStyle));
    EXPECT_TRUE(lines.availableCollections().isEmpty());
    EXPECT_TRUE(fills.availableCollections().isEmpty());
    // A style of the extension's own kind belongs to no collection either.
    EXPECT_TRUE(lines.collectionForStyle(std::make_shared<TorvelLineStyle>()).isEmpty());
}

TEST_F(PatternStyleModels, LineModelHoldsEveryPenInCatalogueOrder)
{
    auto *model = createModel<TorvelLineStyleModel>(TorvelLineStyleModelExtension());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->parent(), &m_owner);
    const QList<int> numbers = TorvelPatternManager::instance().idList();
    // Guards against the resource folder yielding nothing, in which case the loop below would pass
    // without checking a row.
    ASSERT_GT(numbers.size(), 100);
    ASSERT_EQ(model->rowCount(), numbers.size());
    for (int row = 0; row < numbers.size(); ++row) {
        const auto style = rowStyle<TorvelLineStyle>(*model, row);
        ASSERT_TRUE(style) << row;
        const int number = numbers.at(row);
        EXPECT_EQ(style->pattern().number(), number);
        EXPECT_FALSE(style->crossroad()) << number;
        // Below 128 the number fits in the low 7 bits, and with no crossroad flag the code equals
        // it.
        if (number < 128) {
            EXPECT_EQ(style->pattern().code(), number);
        }
        // Units are compared by address, so the style must refer to the shared pixel unit and not
        // to an equal copy.
        EXPECT_EQ(style->width().unit(), &render::Unit::pixel());
        EXPECT_DOUBLE_EQ(style->width().value(), 1.0);
    }
    // Bits above the low 7 move up one place: 128 has low bits 0 and high part 1, giving 1 * 256 +
    // 0 = 256. In the same way 129 gives 256 + 1 = 257.
    EXPECT_EQ(rowStyle<TorvelLineStyle>(*model, rowOfNumber(*model, 128))->pattern().code(), 256);
    EXPECT_EQ(rowStyle<TorvelLineStyle>(*model, rowOfNumber(*model, 129))->pattern().code(), 257);
}

TEST_F(PatternStyleModels, LineRowsAreBlackUnlessAPatternFixesItsColour)
{
    auto *model = createModel<TorvelLineStyleModel>(TorvelLineStyleModelExtension());
    ASSERT_NE(model, nullptr);
    // The solid pattern and the style-coloured one follow the style and get black. The pattern
    // with a fixed colour gets red in the style, although its line is green.
    const struct {
        int number;
        QColor colour;
    } cases[] = {
        {TorvelLineStyle::SolidPattern, Qt::black},
        {FixedColourNumber, Qt::red},
        {StyleColourNumber, Qt::black},
    };
    for (const auto &c : cases) {
        const int row = rowOfNumber(*model, c.number);
        ASSERT_GE(row, 0) << c.number;
        EXPECT_EQ(rowStyle<TorvelLineStyle>(*model, row)->color(), c.colour) << c.number;
    }
}

TEST_F(PatternStyleModels, LineSampleIsAFramedLineLabelledWithTheCatalogueNumber)
{
    auto *model = createModel<TorvelLineStyleModel>(TorvelLineStyleModelExtension());
    ASSERT_NE(model, nullptr);

    const QImage solid = model->pixmapAt(model->index(rowOfNumber(*model, TorvelLineStyle::SolidPattern))).toImage();
    ASSERT_EQ(solid.size(), Cell);
    EXPECT_EQ(solid.pixelColor(0, 0), QColor(Qt::gray));
    EXPECT_EQ(solid.pixelColor(Cell.width() - 1, Cell.height() - 2), QColor(Qt::gray));
    EXPECT_EQ(solid.pixelColor(Cell.width() - 1, Cell.height() - 1), QColor(Qt::white));
    // A one pixel line at y = 12 lies on the border between pixel rows 11 and 12, so either row is
    // accepted.
    EXPECT_TRUE(rowHolds(solid, Cell.height() / 2, Qt::black) || rowHolds(solid, Cell.height() / 2 - 1, Qt::black));
    // A point between the top frame edge and the line, which shows that the ground is white.
    EXPECT_EQ(solid.pixelColor(Cell.width() / 2, 3), QColor(Qt::white));

    // Number 128 has code 256, so this row can tell whether the label shows the number or the
    // code. The second comparison proves that the two labels really give different pictures.
    const int row = rowOfNumber(*model, FixedColourNumber);
    const auto style = rowStyle<TorvelLineStyle>(*model, row);
    const QImage labelled = model->pixmapAt(model->index(row)).toImage();
    EXPECT_EQ(labelled, expectedLineSample(*style, FixedColourNumber));
    EXPECT_NE(labelled, expectedLineSample(*style, style->pattern().code()));
}

TEST_F(PatternStyleModels, FillModelHoldsEveryBrushRedOnTransparent)
{
    auto *model = createModel<TorvelFillStyleModel>(TorvelFillStyleModelExtension());
    ASSERT_NE(model, nullptr);
    const QList<int> numbers = TorvelFillStyleManager::instance().idList();
    ASSERT_GT(numbers.size(), 50);
    ASSERT_EQ(model->rowCount(), numbers.size());
    for (int row = 0; row < numbers.size(); ++row) {
        const auto style = rowStyle<TorvelFillStyle>(*model, row);
        ASSERT_TRUE(style) << row;
        // The fill style number equals the catalogue number directly; there is no packing as with
        // pens.
        EXPECT_EQ(style->fillStyle(), numbers.at(row));
        EXPECT_EQ(style->color(), QColor(Qt::red));
        EXPECT_EQ(style->bgColor(), QColor(Qt::transparent));
        EXPECT_EQ(style->manager(), &TorvelFillStyleManager::instance());
    }
}

TEST_F(PatternStyleModels, FillSampleIsTheRedPatternOnWhiteInAGrayFrame)
{
    auto *model = createModel<TorvelFillStyleModel>(TorvelFillStyleModelExtension());
    ASSERT_NE(model, nullptr);
    // The lookup style is blue on blue, yet the samples are expected in red: the index leads to
    // the model's own row, and the colours of the style passed in play no part.
    const auto sample = [&](int number) {
        const QModelIndex index = model->indexFromItem(std::make_shared<TorvelFillStyle>(number, Qt::blue, Qt::blue));
        return model->pixmapAt(index).toImage();
    };
    // Point (10, 12), left of the centre and clear of the frame.
    const QPoint inside(Cell.width() / 4, Cell.height() / 2);
    const struct {
        int number;
        QColor inside;
    } cases[] = {
        {TorvelFillStyle::NoFill, Qt::white},
        {TorvelFillStyle::SolidFill, Qt::red},
    };
    for (const auto &c : cases) {
        const QImage image = sample(c.number);
        ASSERT_EQ(image.size(), Cell) << c.number;
        EXPECT_EQ(image.pixelColor(inside), c.inside) << c.number;
        EXPECT_EQ(image.pixelColor(0, Cell.height() / 2), QColor(Qt::gray)) << c.number;
        EXPECT_EQ(image.pixelColor(Cell.width() / 2, Cell.height() - 2), QColor(Qt::gray)) << c.number;
    }
    // A pattern shows both the red ink and the white ground through it.
    const QImage hatched = sample(3);
    bool red = false;
    bool white = false;
    // Scans x = 2 to 19 and y = 2 to 11, which leaves out the gray frame.
    for (int x = 2; x < Cell.width() / 2; ++x) {
        for (int y = 2; y < Cell.height() / 2; ++y) {
            red = red || hatched.pixelColor(x, y) == QColor(Qt::red);
            white = white || hatched.pixelColor(x, y) == QColor(Qt::white);
        }
    }
    EXPECT_TRUE(red && white);
    // Labels differ, so two brushes never share a sample.
    EXPECT_NE(sample(4), sample(5));
}

TEST_F(PatternStyleModels, RowsAreFoundByNumberOnly)
{
    auto *lines = createModel<TorvelLineStyleModel>(TorvelLineStyleModelExtension());
    auto *fills = createModel<TorvelFillStyleModel>(TorvelFillStyleModelExtension());
    ASSERT_TRUE(lines && fills);
    // The width, unit and colour differ from those of the model's rows, so a match can rest on the
    // number alone.
    const auto pen = [](int number, bool crossroad, const QColor &colour, double width) -> render::StylePtr {
        return std::make_shared<TorvelLineStyle>(render::UnitValue(render::Unit::point(), width),
                                                 PatternCode::fromNumber(number, crossroad), colour);
    };
    // Pens are found whether or not the crossroad flag is set. A null style, or one of the wrong
    // kind, gives an invalid index even when its number exists in the list.
    const struct {
        const char *name;
        const gui::DecorationStyleModel *model;
        render::StylePtr style;
        int number; // 0: no row
    } cases[] = {
        {"plain pen", lines, pen(5, false, Qt::blue, 3), 5},
        {"crossroad pen", lines, pen(5, true, Qt::blue, 3), 5},
        {"pen past 127", lines, pen(128, true, Qt::green, 1), 128},
        {"null style", lines, nullptr, 0},
        {"brush in the pen list", lines, std::make_shared<TorvelFillStyle>(5, Qt::red, Qt::white), 0},
        {"other line kind", lines, std::make_shared<render::LineStringStyleImpl>(), 0},
        {"brush", fills, std::make_shared<TorvelFillStyle>(8, Qt::blue, Qt::white), 8},
        {"pen in the brush list", fills, pen(8, false, Qt::red, 1), 0},
        {"null brush", fills, nullptr, 0},
    };
    for (const auto &c : cases) {
        const QModelIndex index = c.model->indexFromItem(c.style);
        if (c.number == 0) {
            EXPECT_FALSE(index.isValid()) << c.name;
            // An invalid index must give a null pixmap, not a blank cell.
            EXPECT_TRUE(c.model->pixmapAt(index).isNull()) << c.name;
            continue;
        }
        ASSERT_TRUE(index.isValid()) << c.name;
        const render::StylePtr found = c.model->styleAtIndex(index);
        // The reference cast in the else branch throws if the row is neither a pen nor a brush, so
        // an unexpected kind fails the test.
        if (const auto *line = dynamic_cast<const TorvelLineStyle *>(found.get()))
            EXPECT_EQ(line->pattern().number(), c.number) << c.name;
        else
            EXPECT_EQ(dynamic_cast<const TorvelFillStyle &>(*found).fillStyle(), c.number) << c.name;
    }
}

TEST_F(PatternStyleModels, RowsOfAnotherKindHaveNoSample)
{
    // These models are built directly and filled by hand, since the extensions would not put a
    // foreign style in a row.
    TorvelLineStyleModel lines;
    TorvelFillStyleModel fills;
    lines.appendRows({std::make_shared<TorvelFillStyle>(2, Qt::red, Qt::white)});
    fills.appendRows({std::make_shared<TorvelLineStyle>()});
    EXPECT_TRUE(lines.pixmapAt(lines.index(0)).isNull());
    EXPECT_TRUE(fills.pixmapAt(fills.index(0)).isNull());
    // The lookup fails although an equal brush sits in row 0, because the line model does not
    // match fill styles at all.
    EXPECT_FALSE(lines.indexFromItem(std::make_shared<TorvelFillStyle>(2, Qt::red, Qt::white)).isValid());
}
