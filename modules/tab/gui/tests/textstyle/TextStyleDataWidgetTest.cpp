// The text style data editor as a user drives it: clicks on its controls
// and the Font clause of the edited data; loading edge cases; options of
// the style page; the view's flipped size.

#include <norvia/tabgui/TorvelTextStyleDataWidget.h>

#include "../support/UserActions.h"

#include <norvia/Logger.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/gui/StyleWidget.h>
#include <norvia/render/Viewport.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/tabgui/LineStyleWidget.h>
#include <norvia/tabgui/TextStylePreview.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;
using norvia::testing::chooseColour;
using gui::TorvelTextStyleDataWidget;

namespace {

// The expected clauses in userCases() spell this family out, so the two must change together.
// PickedFamilyReachesBothData also needs it among the installed fonts.
const QString Family = QStringLiteral("DejaVu Sans");

// The common starting point: DejaVu Sans at size 12. The edit runs last, so it can override the
// family and the size too; an empty function is skipped and leaves the plain data.
TorvelTextStyleData styleData(const std::function<void(TorvelTextStyleData &)> &edit = {})
{
    TorvelTextStyleData data;
    data.textRendererRef().fontRef().setFamily(Family);
    data.setFontSize(12);
    if (edit)
        edit(data);
    return data;
}

// What a new user does, in order: clicks on named controls, then colours
// chosen in the two colour dialogs.
struct UserCase
{
    const char *what;
    // Loaded by drive() before the first click, so a case can begin from an outline or from right
    // alignment.
    TorvelTextStyleData start;
    QStringList clicks;
    QColor textColour;       // invalid: not chosen
    QColor backgroundColour; // invalid: not chosen
    // The whole expected clause, compared character by character, including the optional parts
    // after the closing bracket.
    const char *clause;
};

class TextStyleDataWidgetTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the fixture. The pattern manager is a process-wide
    // instance, so the loaded pens stay there for the later tests.
    static void SetUpTestSuite()
    {
        TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
    }

    // Every test gets a new fixture and so a new widget. It is shown first so that the layout
    // gives the buttons their real heights, which click() halves to find its target.
    void SetUp() override { widget.show(); }

    template <class T>
    T *child(const QString &name) const
    {
        return norvia::testing::namedChild<T>(widget, name);
    }

    // On the indicator: a wide button's middle may lie beyond its caption.
    void click(const QString &name)
    {
        auto *button = child<QAbstractButton>(name);
        // A real mouse event, not a call to setChecked(): a check box toggles, and a disabled
        // button would ignore it.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    void typeSize(const QString &text)
    {
        // The spin box's inner editor has no name known here, so it is found by type. Selecting
        // its text first makes the typed digits replace the old number instead of joining it.
        auto *edit = child<gui::Int32SpinBox>(QStringLiteral("sizePicker"))->findChild<QLineEdit *>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Typing alone neither presses Enter nor moves the focus away, so the signal that stores
        // the size is sent by hand.
        emit child<gui::Int32SpinBox>(QStringLiteral("sizePicker"))->editingFinished();
    }

    // The edited data after the user's actions.
    TorvelTextStyleData drive(const UserCase &c)
    {
        // Loading first wipes what the previous case left, which lets the tables run one after
        // another on a single widget.
        widget.setTextStyleData(c.start);
        // Clicks must come before colours: the background colour button is disabled until a frame
        // or an outline has been clicked.
        for (const QString &name : c.clicks)
            click(name);
        if (c.textColour.isValid())
            chooseColour(child<gui::ColorButton>(QStringLiteral("colorButton")), c.textColour);
        if (c.backgroundColour.isValid())
            chooseColour(child<gui::ColorButton>(QStringLiteral("bgColorButton")), c.backgroundColour);
        return widget.textStyleData();
    }

    // The number in the spin box, which may differ from the stored size: 1.5 shows as 2, 12.9 as
    // 12, and 12 as 24 in a view that scales by two.
    int shownSize() const { return child<gui::Int32SpinBox>(QStringLiteral("sizePicker"))->value(); }

    // Built with the callout groups visible, since the callout tests click inside them. Tests that
    // need other flags make their own widget.
    TorvelTextStyleDataWidget widget{nullptr, TorvelTextStyleDataWidget::ShowCallout};
};

// The second value of a clause adds up the effects, so all six give 1 + 2 + 4 + 32 + 512 + 1024 =
// 1575. Colours are red, green and blue packed into one decimal number: yellow, 0xFFFF00, is
// 16776960. The background colour is written only when there is an outline or a frame, and Spacing
// and Justify only when they differ from single and left.
std::vector<UserCase> userCases()
{
    // Starts a case with an outline already set, to check that a frame replaces 256 by 16 instead
    // of adding to it, and that no background drops the fifth value as well.
    const auto halo = [](TorvelTextStyleData &d) { d.textRendererRef().setTextBackground(render::TextRenderer::Halo); };
    return {
        {"bold", styleData(), {"boldCheck"}, {}, {}, "Font (\"DejaVu Sans\", 1, 12, 0)"},
        {"bold twice is plain", styleData(), {"boldCheck", "boldCheck"}, {}, {}, "Font (\"DejaVu Sans\", 0, 12, 0)"},
        {"italic", styleData(), {"italicCheck"}, {}, {}, "Font (\"DejaVu Sans\", 2, 12, 0)"},
        {"underline", styleData(), {"underlineCheck"}, {}, {}, "Font (\"DejaVu Sans\", 4, 12, 0)"},
        {"shadow", styleData(), {"shadowCheck"}, {}, {}, "Font (\"DejaVu Sans\", 32, 12, 0)"},
        {"capitals", styleData(), {"capitalsCheck"}, {}, {}, "Font (\"DejaVu Sans\", 512, 12, 0)"},
        {"letter spacing", styleData(), {"spacingCheck"}, {}, {}, "Font (\"DejaVu Sans\", 1024, 12, 0)"},
        {"every effect", styleData(),
         {"boldCheck", "italicCheck", "underlineCheck", "shadowCheck", "capitalsCheck", "spacingCheck"}, {}, {},
         "Font (\"DejaVu Sans\", 1575, 12, 0)"},
        {"text colour", styleData(), {}, Qt::blue, {}, "Font (\"DejaVu Sans\", 0, 12, 255)"},
        {"outline takes the shown colour", styleData(), {"bgOutline"}, {}, {},
         "Font (\"DejaVu Sans\", 256, 12, 0, 16777215)"},
        {"outline in yellow", styleData(), {"bgOutline"}, {}, Qt::yellow,
         "Font (\"DejaVu Sans\", 256, 12, 0, 16776960)"},
        {"frame in red", styleData(), {"bgFrame"}, {}, Qt::red, "Font (\"DejaVu Sans\", 16, 12, 0, 16711680)"},
        {"outline becomes frame", styleData(halo), {"bgFrame"}, {}, {}, "Font (\"DejaVu Sans\", 16, 12, 0, 16777215)"},
        {"no background", styleData(halo), {"bgNone"}, {}, {}, "Font (\"DejaVu Sans\", 0, 12, 0)"},
        {"one and a half lines", styleData(), {"oneAndHalfLinespace"}, {}, {},
         "Font (\"DejaVu Sans\", 0, 12, 0) Spacing 1.5"},
        {"double lines", styleData(), {"doubleLinespace"}, {}, {}, "Font (\"DejaVu Sans\", 0, 12, 0) Spacing 2.0"},
        {"single lines again", styleData([](TorvelTextStyleData &d) { d.textRendererRef().setLineSpace(render::TextRenderer::Double); }),
         {"singleLinespace"}, {}, {}, "Font (\"DejaVu Sans\", 0, 12, 0)"},
        {"centred", styleData(), {"rbAlignCenter"}, {}, {}, "Font (\"DejaVu Sans\", 0, 12, 0) Justify Center"},
        {"right", styleData(), {"rbAlignRight"}, {}, {}, "Font (\"DejaVu Sans\", 0, 12, 0) Justify Right"},
        {"left again", styleData([](TorvelTextStyleData &d) { d.textRendererRef().setAlignment(Qt::AlignRight); }),
         {"rbAlignLeft"}, {}, {}, "Font (\"DejaVu Sans\", 0, 12, 0)"},
    };
}

TEST_F(TextStyleDataWidgetTest, EveryControlReachesTheFontClause)
{
    const std::vector<UserCase> cases = userCases();
    for (const UserCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The load inside drive() then repeats this one with equal data, and the count below shows
        // that even such a load is signalled.
        widget.setTextStyleData(c.start);
        QSignalSpy changes(&widget, &TorvelTextStyleDataWidget::styleChanged);
        const TorvelTextStyleData edited = drive(c);
        // One signal for each click, one for each chosen colour and one for the load in drive().
        // "Outline in yellow" gives 1 + 0 + 1 + 1 = 3, so a control that signals twice fails here
        // even if the clause is right.
        EXPECT_EQ(changes.count(), c.clicks.size() + c.textColour.isValid() + c.backgroundColour.isValid() + 1);
        EXPECT_EQ(MapBasicStyleTranslator::textStringForStyleData(edited), QString::fromUtf8(c.clause));
        // The sample shows the same edit.
        EXPECT_TRUE(widget.previewData().isEqual(widget.textStyleData()));
    }
}

// The LABEL parameters of an OGR style string.
QMap<QString, QString> labelParts(const QString &style)
{
    QMap<QString, QString> parts;
    // Group 2 takes a quoted value, group 3 a bare one up to the next comma or bracket. From
    // f:"DejaVu Sans",c:#0000ff come f = DejaVu Sans and c = #0000ff. The quoted form is tried
    // first, so a comma inside quotes does not cut the value.
    static const QRegularExpression param(QStringLiteral("(\\w+):(?:\"([^\"]*)\"|([^,)]*))"));
    const int open = style.indexOf(QStringLiteral("LABEL("));
    // Six is the length of "LABEL(", so matching starts at the first parameter.
    auto it = param.globalMatch(style.mid(open + 6));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A group that took no part in the match is null, while an empty quoted value is empty but
        // not null; that tells the two forms apart.
        parts.insert(m.captured(1), m.captured(2).isNull() ? m.captured(3) : m.captured(2));
    }
    return parts;
}

// Checks the clauses with an independent reader: each case becomes one text object of a MIF/MID
// pair, GDAL reads the pair back, and its label style is compared with the renderer that produced
// the clause. Objects, MID rows and the edited data share one order, so index i means the same
// case in all of them.
TEST_F(TextStyleDataWidgetTest, GdalReadsTheEditedClauses)
{
    const std::vector<UserCase> cases = userCases();
    std::vector<TorvelTextStyleData> edited;
    // One declared column means that the MID file needs exactly one value per row.
    QByteArray mif = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  id Integer\nData\n\n";
    QByteArray mid;
    for (const UserCase &c : cases) {
        edited.push_back(drive(c));
        QString clause = MapBasicStyleTranslator::textStringForStyleData(edited.back());
        // The translator gives a single line, but MIF keeps these optional clauses on lines of
        // their own. "Font (...) Spacing 1.5" becomes the Font line followed by an indented
        // "Spacing 1.5".
        clause.replace(QStringLiteral(" Spacing"), QStringLiteral("\n  Spacing")).replace(QStringLiteral(" Justify"), QStringLiteral("\n  Justify"));
        // The sample word has mixed case and no space, so upper-casing and spreading can each be
        // seen in what GDAL returns.
        mif += "Text \"Text\"\n  0 1 20 3\n  " + clause.toUtf8() + "\n";
        // The data were appended just above, so the ids count from 1.
        mid += QByteArray::number(int(edited.size())) + "\n";
    }
    const QString dir = norvia::testing::newScratchDir();
    for (const auto &[name, bytes] : {std::pair{"labels.mif", mif}, std::pair{"labels.mid", mid}}) {
        // The file object ends with each pass of the loop, which flushes and closes the file
        // before GDAL opens the pair.
        QFile file(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const auto rows = norvia::testing::readGdalRows(dir + QStringLiteral("/labels.mif"));
    ASSERT_TRUE(rows.has_value());
    // Fatal, because the loop below indexes the rows by case number.
    ASSERT_EQ(rows->size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const render::TextRenderer &ours = edited[i].textRendererRef();
        const QMap<QString, QString> theirs = labelParts((*rows)[i].style);
        EXPECT_EQ(theirs.value(QStringLiteral("f")), ours.fontRef().family());
        EXPECT_EQ(theirs.value(QStringLiteral("c")), ours.color().name());
        // GDAL tells bold by the presence of the parameter, so the key is tested and not its
        // value.
        EXPECT_EQ(theirs.contains(QStringLiteral("bo")), ours.fontRef().weight() > 57);
        // Capitals upper-case the text, letter spacing spreads it.
        const QString text = theirs.value(QStringLiteral("t"));
        // Spaces are taken out first so that letter case is checked apart from letter spacing:
        // with every effect on, both sides must come to "TEXT".
        EXPECT_EQ(QString(text).remove(QLatin1Char(' ')), ours.capital() ? QStringLiteral("TEXT") : QStringLiteral("Text"));
        EXPECT_EQ(text.contains(QLatin1Char(' ')), ours.letterSpacing());
        // GDAL keeps the colour of a frame; an outline it always reads as white.
        EXPECT_EQ(theirs.value(QStringLiteral("b")),
                  ours.textBackground() == render::TextRenderer::Box ? ours.backgroundColor().name() : QString());
        EXPECT_EQ(theirs.contains(QStringLiteral("o")), ours.textBackground() == render::TextRenderer::Halo);
        // Whole values are compared, not single bits, because Qt::AlignCenter joins a horizontal
        // and a vertical flag. Right gives 3, centre 2, and everything else counts as left, 1.
        const int anchor = int(ours.alignment()) == Qt::AlignRight ? 3 : int(ours.alignment()) == Qt::AlignCenter ? 2 : 1;
        EXPECT_EQ(theirs.value(QStringLiteral("p")), QString::number(anchor));
    }
}

// Covers both directions, since drive() relies on the button being enabled once a background kind
// is clicked.
TEST_F(TextStyleDataWidgetTest, BackgroundColourButtonFollowsTheBackgroundKind)
{
    widget.setTextStyleData(styleData());
    auto *button = child<gui::ColorButton>(QStringLiteral("bgColorButton"));
    EXPECT_FALSE(button->isEnabled());
    click(QStringLiteral("bgFrame"));
    EXPECT_TRUE(button->isEnabled());
    click(QStringLiteral("bgNone"));
    EXPECT_FALSE(button->isEnabled());
}

// How loaded data show.
struct LoadCase
{
    const char *what;
    TorvelTextStyleData data;
    // The size the spin box shows; the stored size is checked separately against the data.
    int size;
    const char *checkedRadio;
    // The colour on the button, which can differ from the stored one: a transparent colour shows
    // as black.
    QColor backgroundButton;
    bool backgroundButtonEnabled;
};

TEST_F(TextStyleDataWidgetTest, LoadedDataShowAsTheyAre)
{
    // Two sizes do not fit the spin box: 1.5 is raised to its minimum of 2, and 12.9 is cut to 12,
    // not rounded to 13. Alignments without a radio button of their own show as left;
    // Qt::AlignHCenter is among them because it lacks the vertical half of Qt::AlignCenter.
    const LoadCase cases[] = {
        {"size 16", styleData([](TorvelTextStyleData &d) { d.setFontSize(16); }), 16, "rbAlignLeft", Qt::white, false},
        {"size below the range", styleData([](TorvelTextStyleData &d) { d.setFontSize(1.5); }), 2, "rbAlignLeft",
         Qt::white, false},
        {"size truncated", styleData([](TorvelTextStyleData &d) { d.setFontSize(12.9); }), 12, "rbAlignLeft", Qt::white,
         false},
        {"transparent colour without background",
         styleData([](TorvelTextStyleData &d) { d.textRendererRef().setBackgroundColor(Qt::transparent); }), 12,
         "rbAlignLeft", Qt::black, false},
        {"frame", styleData([](TorvelTextStyleData &d) {
             d.textRendererRef().setTextBackground(render::TextRenderer::Box);
             d.textRendererRef().setBackgroundColor(Qt::red);
         }),
         12, "rbAlignLeft", Qt::red, true},
        {"centred", styleData([](TorvelTextStyleData &d) { d.textRendererRef().setAlignment(Qt::AlignCenter); }), 12,
         "rbAlignCenter", Qt::white, false},
        {"justified loads as left",
         styleData([](TorvelTextStyleData &d) { d.textRendererRef().setAlignment(Qt::AlignJustify); }), 12,
         "rbAlignLeft", Qt::white, false},
        {"centred across only loads as left",
         styleData([](TorvelTextStyleData &d) { d.textRendererRef().setAlignment(Qt::AlignHCenter); }), 12,
         "rbAlignLeft", Qt::white, false},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new spy for each case starts from zero, so the load must signal once however many
        // controls it updates.
        QSignalSpy changes(&widget, &TorvelTextStyleDataWidget::styleChanged);
        widget.setTextStyleData(c.data);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(shownSize(), c.size);
        // Filling the controls must not write back what they show: data with size 12.9 keep 12.9
        // although the box says 12.
        EXPECT_EQ(widget.textStyleData().fontSize(), c.data.fontSize());
        EXPECT_TRUE(child<QRadioButton>(QString::fromLatin1(c.checkedRadio))->isChecked());
        auto *button = child<gui::ColorButton>(QStringLiteral("bgColorButton"));
        EXPECT_EQ(button->color(), c.backgroundButton);
        EXPECT_EQ(button->isEnabled(), c.backgroundButtonEnabled);
        // The same rule for the data as a whole: a justified text stays justified while the left
        // button is checked.
        EXPECT_TRUE(widget.textStyleData().isEqual(c.data));
    }
}

// A size that the box can't show survives edits of other controls. Clicking bold leaves 1.5 in
// place; only the end of size editing stores the shown 2, even when nothing was typed.
TEST_F(TextStyleDataWidgetTest, ClampedSizeIsStoredOnlyWhenEditingFinishes)
{
    widget.setTextStyleData(styleData([](TorvelTextStyleData &d) { d.setFontSize(1.5); }));
    click(QStringLiteral("boldCheck"));
    EXPECT_EQ(widget.textStyleData().fontSize(), 1.5);
    emit child<gui::Int32SpinBox>(QStringLiteral("sizePicker"))->editingFinished();
    EXPECT_EQ(widget.textStyleData().fontSize(), 2);
    typeSize(QStringLiteral("36"));
    EXPECT_EQ(widget.textStyleData().fontSize(), 36);
    EXPECT_EQ(widget.previewData().fontSize(), 36);
}

TEST_F(TextStyleDataWidgetTest, MissingFamilyIsLoggedAndKept)
{
    const TorvelTextStyleData data = styleData([](TorvelTextStyleData &d) { d.textRendererRef().fontRef().setFamily(QStringLiteral("bla")); });
    // Must exist before the load, since the warning is written during it.
    const log::LogCapture capture;
    widget.setTextStyleData(data);
    EXPECT_TRUE(capture.contains(log::Level::Warning, QStringLiteral("Не установлен шрифт bla")));
    // No entry is selected, so the picker has no family to offer. The edits that follow must
    // therefore leave the stored name alone instead of taking it from the picker.
    EXPECT_EQ(child<QComboBox>(QStringLiteral("fontPicker"))->currentIndex(), -1);
    click(QStringLiteral("boldCheck"));
    click(QStringLiteral("rbAlignRight"));
    chooseColour(child<gui::ColorButton>(QStringLiteral("colorButton")), Qt::red);
    EXPECT_EQ(widget.textStyleData().textRendererRef().fontRef().family(), QStringLiteral("bla"));

    // The look-up is exact: another case is another family.
    const log::LogCapture again;
    widget.setTextStyleData(styleData([](TorvelTextStyleData &d) { d.textRendererRef().fontRef().setFamily(QStringLiteral("dejavu sans")); }));
    EXPECT_TRUE(again.contains(log::Level::Warning, QStringLiteral("Не установлен шрифт dejavu sans")));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("fontPicker"))->currentIndex(), -1);
}

TEST_F(TextStyleDataWidgetTest, PickedFamilyReachesBothData)
{
    widget.setTextStyleData(styleData());
    auto *picker = child<QComboBox>(QStringLiteral("fontPicker"));
    EXPECT_EQ(picker->currentText(), Family);
    const int serif = picker->findText(QStringLiteral("DejaVu Serif"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The test needs DejaVu Serif installed as well, and stops here without it.
    ASSERT_GE(serif, 0);
    // Setting the index from code emits currentIndexChanged but not activated, so the widget has
    // to react to the former for this to pass.
    picker->setCurrentIndex(serif);
    EXPECT_EQ(widget.textStyleData().textRendererRef().fontRef().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(widget.previewData().textRendererRef().fontRef().family(), QStringLiteral("DejaVu Serif"));
}

TEST_F(TextStyleDataWidgetTest, CalloutEditsChangeTheEditedDataOnly)
{
    // The test keeps its own pointer to the line, so that it can tell at the end whether the
    // widget edited this object or a copy.
    auto line = std::make_shared<TorvelLineStyle>(render::UnitValue(render::Unit::pixel(), 2), PatternCode::fromNumber(2, false),
                                                  Qt::black);
    widget.setTextStyleData(styleData([&line](TorvelTextStyleData &d) { d.setLineStyle(line); }));
    auto *page = child<LineStyleWidget>(QStringLiteral("lineStyleWidget"));
    // The data carry a line style but no pointer kind, and it is the pointer kind that decides
    // whether the page is enabled.
    EXPECT_FALSE(page->isEnabled());
    // A copy, not a reference: previewData() gives access to the widget's own object, which would
    // always equal itself.
    const TorvelTextStyleData previewBefore = widget.previewData();
    // Created after the load so that the load's own signal isn't counted and the final count can
    // be zero.
    QSignalSpy changes(&widget, &TorvelTextStyleDataWidget::styleChanged);

    click(QStringLiteral("lsArrow"));
    EXPECT_EQ(widget.textStyleData().linePointer(), render::Callout::ArrowLine);
    EXPECT_TRUE(page->isEnabled());
    click(QStringLiteral("lsLine"));
    EXPECT_EQ(widget.textStyleData().linePointer(), render::Callout::SimpleLine);
    // The line page has a colour button with the same name as the one for the text, so the search
    // starts from the page.
    chooseColour(page->findChild<gui::ColorButton *>(QStringLiteral("colorButton")), Qt::red);
    const auto edited = std::dynamic_pointer_cast<TorvelLineStyle>(widget.textStyleData().lineStyle());
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->color(), QColor(Qt::red));
    click(QStringLiteral("lsNone"));
    EXPECT_FALSE(page->isEnabled());

    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(widget.previewData().isEqual(previewBefore));
    // The data the caller gave keep their line.
    EXPECT_EQ(line->color(), QColor(Qt::black));
}

// The page must follow a load as well as a click. The first load, without a callout, proves that
// the second one is what enables it.
TEST_F(TextStyleDataWidgetTest, CalloutLoadsEnableTheLinePage)
{
    widget.setTextStyleData(styleData());
    auto *page = child<LineStyleWidget>(QStringLiteral("lineStyleWidget"));
    EXPECT_FALSE(page->isEnabled());
    widget.setTextStyleData(styleData([](TorvelTextStyleData &d) { d.setLinePointer(render::Callout::SimpleLine); }));
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(QStringLiteral("lsLine"))->isChecked());
}

// Options of the style page.
struct PropertiesCase
{
    const char *what;
    QVariantMap properties;
    bool sizeShown;
    // Both limits are what the spin box should end up with, not what the options asked for.
    int minimum;
    int maximum;
};

TEST(TextStyleDataWidgetOptions, FontSizeRangeAndVisibility)
{
    // The form's own range is 2 to 999999. With a boolean showFontSize the range comes from the
    // options: absent limits become 6 and 240, a minimum of 3 becomes 6 and a maximum of 500
    // becomes 240. A minimum of 300 is held at 240 while the maximum goes up to 300. A false flag
    // still applies the range, but a string "true" is not accepted as a flag, and then the minimum
    // beside it is ignored too.
    const PropertiesCase cases[] = {
        {"no options", {}, false, 2, 999999},
        {"minimum above the highest", {{"showFontSize", true}, {"minFontSize", 300}}, true, 240, 300},
        {"both beyond the limits", {{"showFontSize", true}, {"minFontSize", 3}, {"maxFontSize", 500}}, true, 6, 240},
        {"defaults", {{"showFontSize", true}}, true, 6, 240},
        {"hidden with a range", {{"showFontSize", false}, {"minFontSize", 8}, {"maxFontSize", 20}}, false, 8, 20},
        {"size flag as a string", {{"showFontSize", QStringLiteral("true")}, {"minFontSize", 8}}, false, 2, 999999},
    };
    for (const PropertiesCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting with the size hidden means that where it does appear, the options made it
        // appear.
        TorvelTextStyleDataWidget widget(nullptr, TorvelTextStyleDataWidget::HideFontSize);
        widget.setProperties(c.properties);
        auto *size = widget.findChild<gui::Int32SpinBox *>(QStringLiteral("sizePicker"));
        // The widget is never shown here, so isVisible() would be false throughout; isVisibleTo()
        // tells whether the control would appear along with its parent.
        EXPECT_EQ(size->isVisibleTo(&widget), c.sizeShown);
        EXPECT_EQ(widget.findChild<QLabel *>(QStringLiteral("sizeLabel"))->isVisibleTo(&widget), c.sizeShown);
        EXPECT_EQ(size->minimum(), c.minimum);
        EXPECT_EQ(size->maximum(), c.maximum);
        // The form starts at 9, below a minimum of 240, so the value has to move into the new
        // range.
        EXPECT_GE(size->value(), c.minimum);
        EXPECT_LE(size->value(), c.maximum);
    }
}

TEST(TextStyleDataWidgetOptions, ColourReadOnlyKeyLocksTheTextColourOnly)
{
    TorvelTextStyleDataWidget widget;
    widget.setProperties({{gui::StyleWidget::colorReadOnlyKey, true}});
    EXPECT_FALSE(widget.findChild<gui::ColorButton *>(QStringLiteral("colorButton"))->isEnabled());
    // Without a frame or an outline the background button is disabled anyway, so a frame is loaded
    // to show that the lock doesn't reach it.
    widget.setTextStyleData(styleData([](TorvelTextStyleData &d) { d.textRendererRef().setTextBackground(render::TextRenderer::Box); }));
    EXPECT_TRUE(widget.findChild<gui::ColorButton *>(QStringLiteral("bgColorButton"))->isEnabled());
    // Options replace the earlier ones as a set: leaving the key out unlocks the button again.
    widget.setProperties({});
    EXPECT_TRUE(widget.findChild<gui::ColorButton *>(QStringLiteral("colorButton"))->isEnabled());
}

TEST(TextStyleDataWidgetSetup, FlagsShowCalloutAndHideSize)
{
    struct Case
    {
        TorvelTextStyleDataWidget::Setup setup;
        bool callout;
        bool size;
    };
    // All four combinations, to show that the flags act independently: one governs both callout
    // groups, the other only the size.
    const Case cases[] = {{{}, false, true},
                          {TorvelTextStyleDataWidget::ShowCallout, true, true},
                          {TorvelTextStyleDataWidget::HideFontSize, false, false},
                          {TorvelTextStyleDataWidget::ShowCallout | TorvelTextStyleDataWidget::HideFontSize, true, false}};
    for (const Case &c : cases) {
        TorvelTextStyleDataWidget widget(nullptr, c.setup);
        SCOPED_TRACE(int(c.setup));
        EXPECT_EQ(widget.findChild<QGroupBox *>(QStringLiteral("gbCallout"))->isVisibleTo(&widget), c.callout);
        EXPECT_EQ(widget.findChild<QGroupBox *>(QStringLiteral("gbCalloutStyle"))->isVisibleTo(&widget), c.callout);
        EXPECT_EQ(widget.findChild<gui::Int32SpinBox *>(QStringLiteral("sizePicker"))->isVisibleTo(&widget), c.size);
        // The form's own start.
        EXPECT_EQ(widget.findChild<gui::Int32SpinBox *>(QStringLiteral("sizePicker"))->value(), 9);
    }
}

TEST(TextStyleDataWidgetForm, NamesTextsAndRanges)
{
    TorvelTextStyleDataWidget widget;
    EXPECT_EQ(widget.objectName(), QStringLiteral("TorvelTextStyleDataWidget"));
    // A name given before the form's set-up stays.
    QWidget owner;
    // The owner deletes this widget when the test ends.
    auto *named = new TorvelTextStyleDataWidget(&owner);
    EXPECT_EQ(owner.findChild<TorvelTextStyleDataWidget *>(QStringLiteral("TorvelTextStyleDataWidget")), named);
    EXPECT_EQ(widget.windowTitle(), QStringLiteral("Настройка стиля текстового объекта"));
    // Object name and caption. The names are what every test here finds its controls by, so
    // renaming a control in the form breaks more than this test. The two colour buttons carry no
    // caption.
    const std::pair<const char *, const char *> texts[] = {
        {"boldCheck", "Жирный"}, {"underlineCheck", "Подчеркивание"}, {"italicCheck", "Курсив"},
        {"shadowCheck", "Тень"}, {"spacingCheck", "Разрядка"}, {"capitalsCheck", "Все заглавные"},
        {"singleLinespace", "Одиночный"}, {"oneAndHalfLinespace", "Полуторный"}, {"doubleLinespace", "Двойной"},
        {"bgNone", "Отсутствует"}, {"bgOutline", "Обводка"}, {"bgFrame", "Рамка"},
        {"rbAlignCenter", "По центру"}, {"rbAlignLeft", "Слева"}, {"rbAlignRight", "Справа"},
        {"lsNone", "Отсутствует"}, {"lsLine", "Линия"}, {"lsArrow", "Стрелка"}, {"colorButton", ""}, {"bgColorButton", ""}};
    for (const auto &[name, text] : texts)
        EXPECT_EQ(widget.findChild<QAbstractButton *>(QString::fromLatin1(name))->text(), QString::fromUtf8(text)) << name;
    auto *size = widget.findChild<gui::Int32SpinBox *>(QStringLiteral("sizePicker"));
    // The range in force until options with a boolean showFontSize are set.
    EXPECT_EQ(size->minimum(), 2);
    EXPECT_EQ(size->maximum(), 999999);
    // Both buttons start black before any load; the white background seen elsewhere comes from the
    // loaded data.
    EXPECT_EQ(widget.findChild<gui::ColorButton *>(QStringLiteral("colorButton"))->color(), QColor(Qt::black));
    EXPECT_EQ(widget.findChild<gui::ColorButton *>(QStringLiteral("bgColorButton"))->color(), QColor(Qt::black));
    // Every family of the font database, in its order.
    auto *picker = widget.findChild<QComboBox *>(QStringLiteral("fontPicker"));
    EXPECT_EQ(picker->count(), QFontDatabase().families().size());
}

// A map view that flips y and scales by 2: sizes show doubled.
class FlippedViewport : public render::Viewport
{
public:
    QRectF deviceRect() const override { return QRectF(0, 0, 200, 200); }
    QRectF sceneRect() const override { return QRectF(0, 0, 100, 100); }
    cs::CoordSystemPtr coordSystem() const override { return nullptr; }
    // Maps x to 2x and y to 200 - 2y, so scene y 0 lands on 200 and 100 on 0. The vertical factor
    // is -2, and a size multiplied by it as it stands would come out negative.
    QTransform sceneToDevice() const override { return QTransform(2, 0, 0, -2, 0, 200); }
    // Derived from the forward transform so that the two can't disagree.
    QTransform deviceToScene() const override { return sceneToDevice().inverted(); }
};

// The box and the sample work in view units, the edited data in scene units. Size 12 shows as 12 ×
// 2 = 24 with the sign dropped, and a typed 30 is stored as 30 / 2 = 15.
TEST_F(TextStyleDataWidgetTest, FlippedViewShowsAndTakesTheMagnitude)
{
    const FlippedViewport view;
    widget.setTextStyleData(styleData());
    widget.setViewport(&view);
    EXPECT_EQ(shownSize(), 24);
    EXPECT_DOUBLE_EQ(widget.previewData().fontSize(), 24);
    // Attaching a view changes only what is shown, not the stored size.
    EXPECT_DOUBLE_EQ(widget.textStyleData().fontSize(), 12);
    typeSize(QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(widget.textStyleData().fontSize(), 15);
    EXPECT_DOUBLE_EQ(widget.previewData().fontSize(), 30);
    // The view is a local and the widget outlives it, so it is detached before the test ends.
    // Without a view the box shows the stored size again.
    widget.setViewport(nullptr);
    EXPECT_EQ(shownSize(), 15);
}

TEST_F(TextStyleDataWidgetTest, SampleDrawsThePreviewData)
{
    widget.setTextStyleData(styleData());
    auto *preview = child<TextStylePreview>(QStringLiteral("preview"));
    // Compares addresses, not contents: the sample draws from the widget's own object, so
    // previewData() must return a reference to it and not a copy.
    EXPECT_EQ(preview->styleData(), &widget.previewData());
}

} // namespace
