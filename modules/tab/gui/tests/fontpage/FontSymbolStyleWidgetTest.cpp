/*
 * Works the font symbol page as a user would: the font list, the character picker, spin boxes,
 * outline buttons and check boxes. Test fonts and a settings object are set up once for the suite,
 * while each test gets a new page. The picker opens inside the click on the character button, so
 * its answer has to be prepared beforehand. Results are read from the page's style, as a Symbol
 * clause or from the widgets, and several tests also count the change signals.
 */
#include <norvia/tabgui/FontSymbolStyleWidget.h>

#include "../../../style/tests/fonts/TestFonts.h"
#include "../support/PointPageResults.h"
#include "../support/UserActions.h"

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/render/StyleTranslationRules.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/tabgui/CharacterPickerDialog.h>
#include <norvia/tabgui/SymbolPreview.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;
using norvia::testing::chooseColour;
using norvia::testing::PlainFamily;
using norvia::testing::SparseFamily;
using norvia::testing::SymbolsFamily;

namespace {

// The code of the entry that stands for no symbol. It is an ordinary value of the style, and the
// page shows it as a word instead of a character.
constexpr uint NoSymbol = 0xF020;

// A black symbol of size 12 without rotation or shadow, so that a test varies only the family and
// the code. The cast keeps 16 bits, which is enough for the codes used here.
std::shared_ptr<FontSymbolStyle> fontSymbol(const QString &family, uint code)
{
    return std::make_shared<FontSymbolStyle>(QFont(family, 12), QChar(char16_t(code)), Qt::black, 0, false);
}

class FontSymbolStyleWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        // The symbol font list is cached in settings of this run only.
        settings = new TypedSettings(norvia::testing::newScratchDir() + "/settings.ini", nullptr);
        // Has to be registered before the first page is made, which happens later in SetUp.
        serviceLocator.add<TypedSettings>(settings);
    }
    static void TearDownTestSuite()
    {
        // Taken out of the locator before it is deleted, so that the locator never holds a pointer
        // to a destroyed object.
        serviceLocator.remove<TypedSettings>(settings);
        delete settings;
    }

    void SetUp() override { page = std::make_unique<FontSymbolStyleWidget>(); }

    template <class T>
    T *child(const char *name) const
    {
        return norvia::testing::namedChild<T>(*page, QString::fromLatin1(name));
    }

    QComboBox *fonts() const { return child<QComboBox>("fontPicker"); }
    QPushButton *characterButton() const { return child<QPushButton>("characterButton"); }

    void chooseFamily(const QString &family)
    {
        // An exact match that respects case, so a test cannot pass on a family with a similar
        // name. A combo box announces only a change of index, so choosing the family that is
        // already current sends nothing.
        const int index = fonts()->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << family.toStdString();
        fonts()->setCurrentIndex(index);
    }

    // Opens the picker from the character button, lets `inside` look at it
    // and answers as the user would (accepted after a click, or cancelled).
    void usePicker(const std::function<void(CharacterPickerDialog &, QListWidget &)> &inside, bool accept)
    {
        // The answerer must exist before the click, because the lambda runs while click() has not
        // yet returned. It stays active until the end of this method.
        const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &request) {
            EXPECT_EQ(request.title, QStringLiteral("Выбор символа"));
            auto *dialog = page->findChild<CharacterPickerDialog *>();
            // EXPECT and not ASSERT, because the lambda returns a value and a failing ASSERT
            // returns without one. The following check therefore guards the use of the dialog.
            EXPECT_NE(dialog, nullptr);
            if (dialog)
                inside(*dialog, *dialog->findChild<QListWidget *>("listWidget"));
            gui::DialogAnswer answer;
            answer.button = accept ? QDialog::Accepted : QDialog::Rejected;
            return answer;
        });
        characterButton()->click();
    }

    // Clicks the picker's entry of the code.
    void pick(uint code)
    {
        usePicker(
            [code](CharacterPickerDialog &, QListWidget &list) {
                // Sends the list's click signal directly, so the entry need not be scrolled into
                // view. If no entry has the code, no click is sent.
                for (int i = 0; i < list.count(); ++i)
                    if (list.item(i)->data(CharacterPickerDialog::CodeRole).toUInt() == code)
                        emit list.itemClicked(list.item(i));
            },
            true);
    }

    // The code of the entry the next picker opens on; 0 for none.
    uint pickerSelection()
    {
        // Stays 0 if nothing or more than one entry is selected. The picker is cancelled
        // afterwards, so looking at the selection does not change the style.
        uint selected = 0;
        usePicker(
            [&](CharacterPickerDialog &, QListWidget &list) {
                const auto items = list.selectedItems();
                if (items.size() == 1)
                    selected = items.first()->data(CharacterPickerDialog::CodeRole).toUInt();
            },
            false);
        return selected;
    }

    void type(QAbstractSpinBox *box, const QString &text)
    {
        auto *edit = box->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // Selecting everything first makes insert() replace the old text instead of adding to it.
        // Return then ends the entry as a user would.
        edit->selectAll();
        edit->insert(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Translates the page's current style anew on each call, so it can be used after every edit.
    QString clause() const
    {
        return MapBasicStyleTranslator(render::StyleTranslationRules()).stringFromStyle(page->style());
    }

    // Null when the page has no style or one of another kind. Otherwise it is the page's own
    // object and not a copy, so a change made through it is a change to the page's style.
    std::shared_ptr<FontSymbolStyle> edited() const { return std::dynamic_pointer_cast<FontSymbolStyle>(page->style()); }

    // Static because it is created before the first test and shared by the whole suite, while the
    // page is made again for each test.
    static TypedSettings *settings;
    std::unique_ptr<FontSymbolStyleWidget> page;
};

TypedSettings *FontSymbolStyleWidgetTest::settings = nullptr;

} // namespace

TEST_F(FontSymbolStyleWidgetTest, ListsTheInstalledSymbolFontsAndKeepsTheDefaultFamily)
{
    QStringList listed;
    for (int i = 0; i < fonts()->count(); ++i)
        listed << fonts()->itemText(i);
    EXPECT_TRUE(listed.contains(SymbolsFamily));
    EXPECT_TRUE(listed.contains(SparseFamily));
    EXPECT_FALSE(listed.contains(PlainFamily));
    // What the system's dependencies install: a symbol font a user can pick from.
    EXPECT_TRUE(listed.contains(QStringLiteral("FontAwesome"))) << listed.join(", ").toStdString();

    // The default family is not installed: no current entry, and edits keep it.
    ASSERT_NE(edited(), nullptr);
    EXPECT_EQ(fonts()->currentIndex(), -1);
    EXPECT_EQ(characterButton()->text(), QString(QChar(0xF024)));
    type(child<gui::Int32SpinBox>("size"), "20");
    // The clause holds the low byte of the code: U+F024 gives 0x24, which is 36. The third number
    // is the typed size, and the missing family is written unchanged.
    EXPECT_EQ(clause(), QStringLiteral("Symbol (36, 0, 20, \"Norvia MI MapSymbols\", 0, 0)"));
    EXPECT_EQ(child<SymbolPreview>("fontPreview")->style(), page->style());
    EXPECT_EQ(page->widgetName(), QStringLiteral("Настройка стиля точечного объекта"));
}

TEST_F(FontSymbolStyleWidgetTest, UserEditsGiveTheExpectedSymbolClause)
{
    const norvia::testing::PointPageResult &expected = norvia::testing::FontResults[0];
    // The family comes first because the picker lists the characters of the current font, and a
    // later switch could replace the chosen character.
    chooseFamily(SymbolsFamily);
    pick(0xF041);
    chooseColour(child<gui::ColorButton>("colorButton"), Qt::red);
    type(child<gui::Int32SpinBox>("size"), "18");
    type(child<gui::DoubleSpinBox>("rotationAngle"), "30");
    child<QRadioButton>("blackOutlineButton")->click();
    child<QCheckBox>("bold")->click();
    EXPECT_EQ(clause(), QString::fromLatin1(expected.clause));
    EXPECT_EQ(edited()->toOgrString(), QString::fromLatin1(expected.ogr));
    EXPECT_EQ(characterButton()->text(), QString(QChar(0xF041)));
    // The button has to use the symbol font itself, since the character has no usual shape in an
    // ordinary font.
    EXPECT_EQ(characterButton()->font().family(), SymbolsFamily);
}

TEST_F(FontSymbolStyleWidgetTest, FamilyThatIsNotInstalledSurvivesSizeAndCharacterChanges)
{
    // The font symbol of the sample MIF file of all geometries.
    const MapBasicStyleTranslator translator{render::StyleTranslationRules()};
    const std::unique_ptr<render::Style> loaded(translator.styleFromString("Symbol(99,1,2,\"foo\",1,30.0)"));
    // Makes sure that the clause was read as a font symbol. With another kind of style the page
    // would be empty and the following checks would say little.
    ASSERT_NE(dynamic_cast<FontSymbolStyle *>(loaded.get()), nullptr);
    // The page gets a clone with its own shared owner, while the loaded style stays with the
    // unique pointer.
    page->setStyle(render::StyleConstPtr(loaded->clone()));
    EXPECT_EQ(fonts()->currentIndex(), -1);

    type(child<gui::Int32SpinBox>("size"), "14");
    EXPECT_EQ(edited()->family(), QStringLiteral("foo"));
    // Starts at -1 so that a picker that never opens cannot be taken for one with an empty list.
    int entries = -1;
    usePicker(
        [&](CharacterPickerDialog &, QListWidget &list) {
            entries = list.count();
            emit list.itemClicked(list.item(0));
        },
        true);
    // Only the no-symbol entry: another family's characters would be listed under this one.
    EXPECT_EQ(entries, 1);
    const norvia::testing::PointPageResult &expected = norvia::testing::FontResults[1];
    EXPECT_EQ(clause(), QString::fromLatin1(expected.clause));
    EXPECT_EQ(edited()->toOgrString(), QString::fromLatin1(expected.ogr));
}

TEST_F(FontSymbolStyleWidgetTest, NoSymbolShowsNoAndIsPickedLikeAnyOther)
{
    page->setStyle(fontSymbol(SymbolsFamily, NoSymbol));
    EXPECT_EQ(characterButton()->text(), QStringLiteral("Нет"));
    // The word for no symbol is ordinary text, so the button returns to the default font. In a
    // symbol font its letters might be missing.
    EXPECT_EQ(characterButton()->font(), QFont());
    EXPECT_EQ(pickerSelection(), NoSymbol);

    pick(0xF030);
    EXPECT_EQ(edited()->symbol(), QChar(0xF030));
    // The picker opens on the current character, which shows that the choice has reached the style
    // and not only the button.
    EXPECT_EQ(pickerSelection(), 0xF030u);
    pick(NoSymbol);
    EXPECT_EQ(edited()->symbol(), QChar(NoSymbol));
    EXPECT_EQ(characterButton()->text(), QStringLiteral("Нет"));
    EXPECT_EQ(pickerSelection(), NoSymbol);
}

TEST_F(FontSymbolStyleWidgetTest, CancelledPickerLeavesTheStyle)
{
    // The sparse font lacks U+F041: opening the picker must not swap it for another symbol.
    page->setStyle(fontSymbol(SparseFamily, 0xF041));
    // Created after the style is set, because setStyle itself announces a change and would be
    // counted.
    QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
    usePicker([](CharacterPickerDialog &, QListWidget &) {}, false);
    EXPECT_EQ(edited()->symbol(), QChar(0xF041));
    EXPECT_EQ(characterButton()->text(), QString(QChar(0xF041)));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(FontSymbolStyleWidgetTest, SwitchingTheFontKeepsOrReplacesTheCharacter)
{
    fonts()->addItem(PlainFamily); // a font without symbols, as a list may offer
    // A character that the new font also has is kept, as U+F021 is. The sparse font has neither
    // U+F041 nor the no-symbol code to keep, so U+F021 takes their place. A font without symbols
    // gives U+F024, the character a new page starts with.
    const struct {
        QString from;
        uint symbol;
        QString to;
        uint expected;
    } cases[] = {
        {SymbolsFamily, 0xF041, SparseFamily, 0xF021},
        {SparseFamily, 0xF021, SymbolsFamily, 0xF021},
        {SymbolsFamily, 0xF041, PlainFamily, 0xF024},
        {SymbolsFamily, NoSymbol, SparseFamily, 0xF021},
        {SparseFamily, 0xF021, SymbolsFamily, 0xF021},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to.toStdString() + " " + std::to_string(c.symbol));
        page->setStyle(fontSymbol(c.from, c.symbol));
        // A new spy for each case, created after setStyle, so it counts the font switch alone.
        // Family and character change together, yet only one signal may be sent.
        QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
        chooseFamily(c.to);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(edited()->symbol(), QChar(char16_t(c.expected)));
        EXPECT_EQ(edited()->family(), c.to);
        EXPECT_EQ(characterButton()->text(), QString(QChar(char16_t(c.expected))));
    }
}

TEST_F(FontSymbolStyleWidgetTest, EveryOutlineClickSetsAndAnnouncesItsValue)
{
    page->setStyle(fontSymbol(SymbolsFamily, 0xF030));
    const struct {
        const char *button;
        render::PointStyle::OutlineType outline;
    } clicks[] = {
        {"noOutlineButton", render::PointStyle::NoOutline},       {"blackOutlineButton", render::PointStyle::BlackOutline},
        {"blackOutlineButton", render::PointStyle::BlackOutline}, {"whiteOutlineButton", render::PointStyle::WhiteOutline},
        {"noOutlineButton", render::PointStyle::NoOutline},
    };
    QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
    int expectedChanges = 0;
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.button);
        // Changes the style behind the page's back to an outline other than the expected one. The
        // check after the click can then pass only if the click wrote the value, even where the
        // same button was already checked, as in the second black click.
        edited()->setOutline(c.outline == render::PointStyle::NoOutline ? render::PointStyle::WhiteOutline
                                                                        : render::PointStyle::NoOutline);
        child<QRadioButton>(c.button)->click();
        EXPECT_EQ(edited()->outline(), c.outline);
        // The spy covers the whole loop, so the count has to grow by exactly one with each click.
        EXPECT_EQ(changes.count(), ++expectedChanges);
    }
}

TEST_F(FontSymbolStyleWidgetTest, RefreshRunsNoHandler)
{
    QFont font(SparseFamily, 33);
    // This weight has to show as a checked bold box.
    font.setWeight(75);
    auto style = std::make_shared<FontSymbolStyle>(font, QChar(0xF021), Qt::blue, 45, true);
    style->setOutline(render::PointStyle::WhiteOutline);
    // Created before setStyle on purpose. The one expected signal is the page's own, and a widget
    // whose handler ran while it was being filled would add more.
    QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
    page->setStyle(style);
    EXPECT_EQ(changes.count(), 1);
    // Compares by value: filling the widgets must not write anything back, such as a rounded size
    // or a changed weight.
    EXPECT_TRUE(render::style_equal(page->style(), style));
    EXPECT_EQ(fonts()->currentText(), SparseFamily);
    EXPECT_TRUE(child<QCheckBox>("bold")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("shadow")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("whiteOutlineButton")->isChecked());
    EXPECT_EQ(child<gui::Int32SpinBox>("size")->value(), 33);
    EXPECT_EQ(child<gui::DoubleSpinBox>("rotationAngle")->value(), 45);

    // The family look-up ignores case.
    page->setStyle(fontSymbol(SymbolsFamily.toUpper(), 0xF030));
    // The list shows its own spelling of the family, although the style was given the name in
    // capitals.
    EXPECT_EQ(fonts()->currentText(), SymbolsFamily);
}

TEST_F(FontSymbolStyleWidgetTest, ReadOnlyColourReadOnlyAndStylesOfAnotherKind)
{
    page->setProperties({{gui::StyleWidget::colorReadOnlyKey, true}});
    EXPECT_FALSE(child<gui::ColorButton>("colorButton")->isEnabled());
    page->setProperties({});
    EXPECT_TRUE(child<gui::ColorButton>("colorButton")->isEnabled());
    page->setStyle(fontSymbol(SymbolsFamily, 0xF030), true);
    EXPECT_FALSE(page->isEnabled());
    // The box is disabled through its parent: a Qt child widget counts as disabled while the page
    // is.
    EXPECT_FALSE(child<QCheckBox>("bold")->isEnabled());
    page->setStyle(fontSymbol(SymbolsFamily, 0xF030), false);
    EXPECT_TRUE(child<QCheckBox>("bold")->isEnabled());

    // Created before the foreign style is set, so the final count of 0 shows that neither loading
    // it nor the edits afterwards announce a change.
    QSignalSpy changes(page.get(), &gui::StyleWidget::styleChanged);
    page->setStyle(std::make_shared<Torvel3SymbolStyle>());
    EXPECT_EQ(page->style(), nullptr);
    // With no font symbol to edit, each handler has to return without touching a style. The
    // widgets themselves can still be operated, so every kind of edit is tried once.
    chooseFamily(SparseFamily);
    type(child<gui::Int32SpinBox>("size"), "30");
    child<QCheckBox>("shadow")->click();
    child<QRadioButton>("whiteOutlineButton")->click();
    // Called directly, without the picker, to reach the handler for the character.
    page->onCharacterChanged(0xF021);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(page->style(), nullptr);
}
