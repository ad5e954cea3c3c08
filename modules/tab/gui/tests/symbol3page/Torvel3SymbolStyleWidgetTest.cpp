/*
 * Plays a user's clicks and typing on the page for Torvel 3.0 symbols and checks the style that
 * results, down to its MapBasic clause, its OGR string and the number of change signals. The
 * symbol set goes once per suite into a manager shared by the process, and each test then edits a
 * fresh page. The tests reach the controls by object name and read the outcome back from the
 * page's style. A list row and a symbol number differ by the manager's first symbol, so 36 is row
 * 4. Signal counts hold only from the point where a test creates its spy.
 */
#include <norvia/tabgui/Torvel3SymbolStyleWidget.h>

#include "../support/PointPageResults.h"
#include "../support/UserActions.h"

#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/render/StyleTranslationRules.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/stylemodels/SymbolStyleModels.h>
#include <norvia/tabgui/SymbolPreview.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace norvia;
using norvia::testing::chooseColour;

namespace {

class Torvel3SymbolStyleWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs before the first SetUp, so the set is in place when a page is built. The tests rely
        // on its range of 32 to 68.
        Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
    }

    void SetUp() override { page = std::make_unique<Torvel3SymbolStyleWidget>(); }

    template <class T>
    T *child(const char *name) const
    {
        // A missing control is recorded as a failure and comes back as null, so a renamed control
        // must be renamed here too.
        return norvia::testing::namedChild<T>(*page, QString::fromLatin1(name));
    }

    QListView *list() const { return child<QListView>("symbols"); }

    // What a click on the row of the symbol does.
    void clickSymbol(int symbol)
    {
        // With 32 as the first symbol, 33 gives row 1 and 68 gives row 36. A symbol outside the
        // set gives an invalid index and stops here.
        const QModelIndex index = page->model()->index(symbol - Torvel3SymbolManager::instance().firstSymbol());
        ASSERT_TRUE(index.isValid()) << symbol;
        // Replaces the old selection instead of adding to it, which keeps selectedRow() at one
        // row.
        list()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }

    void typeSize(const QString &text)
    {
        auto *box = child<gui::Int32SpinBox>("size");
        auto *edit = box->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // The insert replaces selected text only; without this the new digits would join the old
        // ones.
        edit->selectAll();
        edit->insert(text);
        // Return commits the typed text as a user would, and the style is read only after that.
        QTest::keyClick(box, Qt::Key_Return);
    }

    std::shared_ptr<Torvel3SymbolStyle> edited() const
    {
        // Null both when the page has no style and when its style is of another kind.
        return std::dynamic_pointer_cast<Torvel3SymbolStyle>(page->style());
    }

    int selectedRow() const
    {
        const QModelIndexList rows = list()->selectionModel()->selectedIndexes();
        // -1 stands for no selection and also for more than one selected row.
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    std::unique_ptr<Torvel3SymbolStyleWidget> page;
};

} // namespace

TEST_F(Torvel3SymbolStyleWidgetTest, ListsTheWholeSetAndOpensOnTheDefaultSymbol)
{
    // Symbols 32 to 68 inclusive: 68 - 32 + 1 = 37.
    ASSERT_EQ(page->model()->rowCount(), 37);
    const auto first = std::dynamic_pointer_cast<Torvel3SymbolStyle>(page->model()->styleAtIndex(page->model()->index(0)));
    const auto last = std::dynamic_pointer_cast<Torvel3SymbolStyle>(page->model()->styleAtIndex(page->model()->index(36)));
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->symbol(), 32);
    EXPECT_EQ(last->symbol(), 68);
    // The samples in the list are 24 pt and red, unlike the page's own style below, which opens at
    // 12 pt and black.
    EXPECT_EQ(first->pointSize(), 24);
    EXPECT_EQ(first->color(), QColor(Qt::red));

    EXPECT_EQ(selectedRow(), 4);
    ASSERT_NE(edited(), nullptr);
    EXPECT_EQ(edited()->symbol(), 36);
    EXPECT_EQ(edited()->pointSize(), 12);
    EXPECT_EQ(edited()->color(), QColor(Qt::black));
    // These limits explain the edit test: 300 typed ends as 240, and 0 as 1.
    EXPECT_EQ(child<gui::Int32SpinBox>("size")->minimum(), 1);
    EXPECT_EQ(child<gui::Int32SpinBox>("size")->maximum(), 240);
    // The preview draws the page's own style, not a copy.
    EXPECT_EQ(child<SymbolPreview>("preview")->style(), page->style());
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Стиль символов Torvel 3.0"));
    EXPECT_EQ(page->widgetName(), QStringLiteral("Настройка стиля символа Torvel 3.0"));
}

TEST_F(Torvel3SymbolStyleWidgetTest, UserEditsGiveTheExpectedSymbolClause)
{
    const MapBasicStyleTranslator translator{render::StyleTranslationRules()};
    const struct {
        int symbol; // row clicked
        QColor colour;
        const char *typed;
        // Refers to an entry of the shared table, which lives as long as the program; the GDAL
        // test reads the same clauses.
        const norvia::testing::PointPageResult &expected;
    } cases[] = {
        {36, Qt::red, "12", norvia::testing::Symbol3Results[0]},
        {68, Qt::green, "300", norvia::testing::Symbol3Results[1]},
        {33, Qt::blue, "0", norvia::testing::Symbol3Results[2]},
        {32, Qt::black, "12", norvia::testing::Symbol3Results[3]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.clause);
        // The arguments are size, symbol and colour. 20 pt, symbol 50 and yellow occur in no case,
        // so each of the three edits is a real change.
        page->setStyle(std::make_shared<Torvel3SymbolStyle>(20, 50, QColor(Qt::yellow)));
        QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
        clickSymbol(c.symbol);
        chooseColour(child<gui::ColorButton>("color"), c.colour);
        typeSize(QString::fromLatin1(c.typed));
        // One signal for each edit: the row, the colour and the size.
        EXPECT_EQ(changes.count(), 3);
        EXPECT_EQ(translator.stringFromStyle(page->style()), QString::fromLatin1(c.expected.clause));
        EXPECT_EQ(edited()->toOgrString(), QString::fromLatin1(c.expected.ogr));
    }
}

TEST_F(Torvel3SymbolStyleWidgetTest, SymbolOutsideTheSetSelectsNothingAndStillEdits)
{
    page->setStyle(std::make_shared<Torvel3SymbolStyle>(12, 100, QColor(Qt::red)));
    // Symbol 100 would be row 68, past the last row 36, so no row is selected while the style
    // keeps its symbol.
    EXPECT_TRUE(list()->selectionModel()->selectedIndexes().isEmpty());
    typeSize(QStringLiteral("20"));
    chooseColour(child<gui::ColorButton>("color"), Qt::blue);
    EXPECT_EQ(edited()->symbol(), 100);
    EXPECT_EQ(edited()->pointSize(), 20);
    EXPECT_EQ(edited()->color(), QColor(Qt::blue));
}

TEST_F(Torvel3SymbolStyleWidgetTest, RefreshMovesTheSelectionAndAnnouncesIt)
{
    const struct {
        int symbol;
        int announcements; // the refresh itself, then the moved selection
        int row;
    } cases[] = {{36, 1, 4}, {40, 2, 8}, {40, 1, 8}, {200, 1, -1}, {33, 2, 1}};
    // The order matters, as each case starts from the row the previous one left. The page opens on
    // row 4, so 36 moves nothing; 40 moves to row 8 and adds a signal; 40 again does not. 200 only
    // clears the selection, which adds none.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbol);
        QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
        page->setStyle(std::make_shared<Torvel3SymbolStyle>(12, c.symbol, QColor(Qt::black)));
        EXPECT_EQ(changes.count(), c.announcements);
        EXPECT_EQ(selectedRow(), c.row);
        EXPECT_EQ(edited()->symbol(), c.symbol);
    }
}

TEST_F(Torvel3SymbolStyleWidgetTest, ClearedSelectionLeavesTheStyle)
{
    page->setStyle(std::make_shared<Torvel3SymbolStyle>(12, 40, QColor(Qt::black)));
    // Created after setStyle, so that the signals of the refresh are not counted.
    QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
    list()->selectionModel()->clearSelection();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(edited()->symbol(), 40);
}

TEST_F(Torvel3SymbolStyleWidgetTest, ReadOnlyAndColourReadOnly)
{
    auto *colour = child<gui::ColorButton>("color");
    page->setProperties({{gui::StyleWidget::colorReadOnlyKey, true}});
    EXPECT_FALSE(colour->isEnabled());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(child<gui::Int32SpinBox>("size")->isEnabled());
    // An empty property map lifts the colour lock again; the properties are replaced, not merged.
    page->setProperties({});
    EXPECT_TRUE(colour->isEnabled());

    // The second argument locks the whole page, whereas the property above locks the colour button
    // alone.
    page->setStyle(std::make_shared<Torvel3SymbolStyle>(), true);
    EXPECT_FALSE(page->isEnabled());
    page->setStyle(std::make_shared<Torvel3SymbolStyle>(), false);
    EXPECT_TRUE(page->isEnabled());
}

TEST_F(Torvel3SymbolStyleWidgetTest, StyleOfAnotherKindLeavesThePageWithoutAStyle)
{
    // Created before setStyle, so the count of 0 also covers the switch to the foreign style.
    QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
    page->setStyle(std::make_shared<FontSymbolStyle>());
    EXPECT_EQ(page->style(), nullptr);
    // The controls still work, and touch no style.
    clickSymbol(50);
    typeSize(QStringLiteral("30"));
    chooseColour(child<gui::ColorButton>("color"), Qt::red);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(page->style(), nullptr);
}
