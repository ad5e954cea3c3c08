/*
 * Drives the picture symbol page as a user would, through its named child widgets, and checks the
 * style it hands back. The fixture lays out a small folder tree on disk and points the picture
 * search path at it. That path is one static object for the whole process, so it is reset around
 * each test and has to be set up before a page is made. Choosing a collection fills the sample
 * model, and clicking a sample, switching a box or typing a size changes the page's style. The
 * tests then compare that style as a MapBasic clause, as an OGR string or field by field.
 */
#include <norvia/tabgui/PictureSymbolStyleWidget.h>

#include "../support/PointPageResults.h"
#include "../support/UserActions.h"

#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/render/StyleTranslationRules.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/stylemodels/SymbolStyleModels.h>
#include <norvia/tabgui/SymbolPreview.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace norvia;
using norvia::testing::chooseColour;

namespace {

// The reference is to the static path itself, not to a copy: whatever a test adds here is seen by
// each page in the process until clearPath() is called.
PictureSymbolStylePath &searchPath()
{
    return PictureSymbolStyle::sPictureSymbolStylePath;
}

// A failed ASSERT returns from this helper alone. The caller goes on with the file missing,
// although the test is already marked as failed.
void writePng(const QString &path, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// The bytes are sure to be on disk once the function returns, because the QFile is closed at the
// end of the scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A root R with R/a, and a folder outside R: two PNGs, an SVG and a file
// of a picture's name that holds no picture.
class PictureSymbolStyleWidgetTest : public ::testing::Test
{
protected:
    // No page is made here. A test may still rearrange the search path first, as the one with an
    // empty first folder does, and then calls makePage().
    void SetUp() override
    {
        const QString scratch = norvia::testing::newScratchDir();
        root = scratch + "/R";
        outside = scratch + "/outside";
        ASSERT_TRUE(QDir().mkpath(root + "/a"));
        ASSERT_TRUE(QDir().mkpath(outside));
        writePng(root + "/pin.png", QSize(16, 16));
        writeFile(root + "/a/star.svg",
                  "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='20' height='10' "
                  "fill='blue'/></svg>");
        // The name passes a *.png filter while the content cannot be decoded, which is what the
        // sample test needs.
        writeFile(root + "/a/broken.png", "no picture");
        writePng(outside + "/far.png", QSize(8, 8));
        searchPath().clearPath();
        searchPath().setRootImagesPath(root);
    }
    void TearDown() override { searchPath().clearPath(); }

    // Called a second time, this builds the new page before the old one is destroyed, so both
    // exist for a moment.
    void makePage() { page = std::make_unique<PictureSymbolStyleWidget>(); }

    template <class T>
    T *child(const char *name) const
    {
        return norvia::testing::namedChild<T>(*page, QString::fromLatin1(name));
    }

    QComboBox *collections() const { return child<QComboBox>("styleCollections"); }
    QListView *pictures() const { return child<QListView>("pictureStylePicker"); }

    QStringList collectionTexts() const
    {
        QStringList texts;
        for (int i = 0; i < collections()->count(); ++i)
            texts << collections()->itemText(i);
        return texts;
    }

    // The collection goes first because it decides which files the model lists. The row is looked
    // up by name, so no directory order is assumed, and clicked is emitted directly, so the view
    // need not be shown.
    void choosePicture(int collection, const QString &file)
    {
        collections()->setCurrentIndex(collection);
        const int row = page->fileNames().indexOf(file);
        ASSERT_GE(row, 0) << file.toStdString();
        emit pictures()->clicked(page->model()->index(row));
    }

    // With all text selected, insert() replaces the old number instead of adding digits to it.
    // Return then commits the text as the spin box's value.
    void typeSize(const QString &text)
    {
        auto *box = child<gui::Int32SpinBox>("symbolSize");
        auto *edit = box->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        edit->insert(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Null has two meanings here: the page has no style, or its style is of another kind.
    std::shared_ptr<PictureSymbolStyle> edited() const
    {
        return std::dynamic_pointer_cast<PictureSymbolStyle>(page->style());
    }

    QString root;
    QString outside;
    std::unique_ptr<PictureSymbolStyleWidget> page;
};

} // namespace

TEST_F(PictureSymbolStyleWidgetTest, CollectionsAreTheSearchPathsFolders)
{
    makePage();
    EXPECT_EQ(collectionTexts(), QStringList({"Растровые символы", "Растровые символы/a"}));
    // The visible text is a label built on the root's caption, whereas the item data holds the
    // real folder.
    EXPECT_EQ(collections()->itemData(1).toString(), root + "/a");

    // A folder added anywhere in the process joins every page's list.
    PictureSymbolStyleWidget other;
    // The call goes to another page, yet the list of the fixture's page grows as well. The page
    // made next shows that later pages start from the same folders.
    other.addPath(outside, false);
    EXPECT_EQ(collectionTexts(), QStringList({"Растровые символы", "Растровые символы/a", outside}));
    makePage();
    EXPECT_EQ(collectionTexts(), QStringList({"Растровые символы", "Растровые символы/a", outside}));
}

TEST_F(PictureSymbolStyleWidgetTest, EmptyFirstFolderIsDropped)
{
    // This undoes the root from SetUp, so that the empty path really is the first entry.
    searchPath().clearPath();
    searchPath().addPath(QString(), false);
    // The folder is added with true and its subfolder R/a is listed too, so the one call gives two
    // collections.
    searchPath().addPath(root, true);
    makePage();
    EXPECT_EQ(collectionTexts(), QStringList({"Растровые символы", "Растровые символы/a"}));
}

TEST_F(PictureSymbolStyleWidgetTest, SamplesOfAFolderIncludeAFileThatIsNoPicture)
{
    makePage();
    collections()->setCurrentIndex(1);
    QStringList files = page->fileNames();
    // Sorting makes the comparison independent of the order in which the folder was read.
    files.sort();
    EXPECT_EQ(files, QStringList({"broken.png", "star.svg"}));
    ASSERT_EQ(page->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const auto sample = std::dynamic_pointer_cast<PictureSymbolStyle>(page->model()->styleAtIndex(page->model()->index(row)));
        ASSERT_NE(sample, nullptr);
        // A size of zero is allowed, since broken.png has no picture to measure. Its row must
        // still have a style and a pixmap that can be drawn.
        EXPECT_GE(sample->unitSize().width(), 0);
        EXPECT_GE(sample->unitSize().height(), 0);
        EXPECT_FALSE(page->model()->pixmapAt(page->model()->index(row)).isNull());
    }
    // Header sizes: the 20 x 10 drawing fits the 32 x 32 cell as 32 x 16, less 5.
    const int svg = page->fileNames().indexOf("star.svg");
    // Rows of the model and positions in fileNames() agree, so the index found by name serves for
    // both. Width is the tighter limit: 32 / 20 = 1.6 against 32 / 10 = 3.2, which gives 32 x 16
    // before the margin.
    const auto star = std::dynamic_pointer_cast<PictureSymbolStyle>(page->model()->styleAtIndex(page->model()->index(svg)));
    EXPECT_EQ(star->unitSize(), render::UnitSize(render::Unit::pixel(), 27, 11));
}

TEST_F(PictureSymbolStyleWidgetTest, UserEditsGiveTheExpectedSymbolClause)
{
    makePage();
    const MapBasicStyleTranslator translator{render::StyleTranslationRules()};
    const struct {
        int collection;
        const char *file;
        const char *checkBox; // clicked; null: none
        QColor colour;        // invalid: none
        const char *typed;
        // The expected rows come from the table that the GDAL comparison also reads, so a clause
        // changed there has to satisfy both tests.
        const norvia::testing::PointPageResult &expected;
    } cases[] = {
        {0, "pin.png", "applyColor", Qt::blue, "12", norvia::testing::PictureResults[0]},
        {1, "star.svg", "showBackground", QColor(), "30", norvia::testing::PictureResults[1]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.clause);
        // A fresh style for each case keeps the colour and switches of the case before from
        // leaking in. That matters because click() toggles a box and does not set it.
        page->setStyle(std::make_shared<PictureSymbolStyle>());
        choosePicture(c.collection, QString::fromLatin1(c.file));
        // The box comes before the colour, as the colour button stays disabled until applyColor is
        // on.
        if (c.checkBox)
            child<QCheckBox>(c.checkBox)->click();
        if (c.colour.isValid())
            chooseColour(child<gui::ColorButton>("colorButton"), c.colour);
        typeSize(QString::fromLatin1(c.typed));
        EXPECT_EQ(translator.stringFromStyle(page->style()), QString::fromLatin1(c.expected.clause));
        EXPECT_EQ(edited()->toOgrString(), QString::fromLatin1(c.expected.ogr));
        // Shared pointers are compared by address: the preview must hold the very style that the
        // page returns, not an equal copy.
        EXPECT_EQ(child<SymbolPreview>("symbolPreview")->style(), page->style());
    }
}

TEST_F(PictureSymbolStyleWidgetTest, SizeShowsWholePointsAndKeepsTheStyles)
{
    makePage();
    page->setStyle(std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), 12.9), "pin.png"));
    // The fraction is cut off, not rounded: 12.9 shows as 12, not 13. Showing it must not write 12
    // back into the style.
    EXPECT_EQ(child<gui::Int32SpinBox>("symbolSize")->value(), 12);
    EXPECT_EQ(edited()->unitSize(), render::UnitSize(render::Unit::point(), 12.9));

    // The field is in points also for a size kept in pixels.
    const double dpi = render::defaultScreenPhysicalDpi();
    page->setStyle(std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::pixel(), 40), "pin.png"));
    typeSize("30");
    // Units are told apart by address. The typed 30 means points and is converted to the style's
    // own unit: at 96 dpi it would be stored as 30 * 96 / 72 = 40 pixels.
    EXPECT_EQ(edited()->unitSize().unit(), &render::Unit::pixel());
    EXPECT_NEAR(edited()->unitSize().convertedTo(render::Unit::point(), dpi).height(), 30, 1e-9);
    EXPECT_EQ(child<gui::Int32SpinBox>("symbolSize")->value(), 30);
}

TEST_F(PictureSymbolStyleWidgetTest, SwitchesEnableTheirControls)
{
    makePage();
    auto *colour = child<gui::ColorButton>("colorButton");
    auto *size = child<gui::Int32SpinBox>("symbolSize");
    auto *applyColor = child<QCheckBox>("applyColor");
    EXPECT_FALSE(colour->isEnabled());
    applyColor->click();
    EXPECT_TRUE(colour->isEnabled());
    EXPECT_TRUE(edited()->applyColor());
    applyColor->click();
    EXPECT_FALSE(colour->isEnabled());
    EXPECT_FALSE(edited()->applyColor());

    // Colour read-only wins over the switch.
    applyColor->click();
    // The property disables the button while applyColor stays checked, so taking the property away
    // is enough to enable it again.
    page->setProperties({{gui::StyleWidget::colorReadOnlyKey, true}});
    EXPECT_FALSE(colour->isEnabled());
    page->setProperties({});
    EXPECT_TRUE(colour->isEnabled());

    child<QCheckBox>("realSize")->click();
    EXPECT_FALSE(size->isEnabled());
    EXPECT_TRUE(edited()->showActualSize());
    child<QCheckBox>("realSize")->click();
    EXPECT_TRUE(size->isEnabled());

    auto actual = std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), 10), "pin.png");
    actual->setShowActualSize(true);
    page->setStyle(actual);
    EXPECT_TRUE(child<QCheckBox>("realSize")->isChecked());
    EXPECT_FALSE(size->isEnabled());
    page->setStyle(actual, true);
    EXPECT_FALSE(page->isEnabled());
}

TEST_F(PictureSymbolStyleWidgetTest, RefreshFindsThePicturesCollectionAndRow)
{
    makePage();
    EXPECT_EQ(collections()->currentIndex(), 0);
    page->setStyle(std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), 12), "star.svg"));
    // The style carries a bare file name, so the page has to search the collections for it. The
    // file star.svg lies in R/a, the second one.
    EXPECT_EQ(collections()->currentIndex(), 1);
    EXPECT_EQ(pictures()->currentIndex().row(), page->fileNames().indexOf("star.svg"));

    // A file no folder holds leaves collection and row as they were.
    page->setStyle(std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), 12), "gone.png"));
    EXPECT_EQ(collections()->currentIndex(), 1);
    EXPECT_EQ(pictures()->currentIndex().row(), page->fileNames().indexOf("star.svg"));
}

TEST_F(PictureSymbolStyleWidgetTest, FiltersAndStylesOfAnotherKind)
{
    makePage();
    EXPECT_EQ(page->filters(), PictureSymbolStylePath::defaultFilter());
    page->setFilters({"*.svg"});
    page->addFilter("*.gif");
    // An index past the end is ignored: the list stays at *.svg and *.gif, and filterAt(2) gives
    // an empty string.
    page->removeFilter(7);
    EXPECT_EQ(page->filterAt(1), QStringLiteral("*.gif"));
    EXPECT_TRUE(page->filterAt(2).isEmpty());
    page->removeFilter(1);
    collections()->setCurrentIndex(1);
    EXPECT_EQ(page->fileNames(), QStringList{"star.svg"});

    // The spy is in place before the foreign style is set, so the count of zero covers setStyle()
    // as well as the three edits after it.
    QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
    page->setStyle(std::make_shared<Torvel3SymbolStyle>());
    EXPECT_EQ(page->style(), nullptr);
    // Row 0 exists, because the *.svg filter leaves star.svg in the model. The click therefore
    // reaches a real sample and still must not create a style.
    emit pictures()->clicked(page->model()->index(0));
    child<QCheckBox>("showBackground")->click();
    typeSize("20");
    EXPECT_EQ(changes.count(), 0);
}
