/*
 * Checks which characters the picker dialog lists for various fonts, how it draws and selects them
 * and what a click does, and that the style table keeps its model apart. The fixture loads the
 * test fonts once and gives each test a fresh dialog, whose entries are read through the code
 * stored on each list item. One test compares the picker with an installed font and needs
 * fc-match, Python and fontTools on the machine.
 */
#include <norvia/tabgui/CharacterPickerDialog.h>

#include "../../../style/tests/fonts/TestFonts.h"

#include <norvia/gui/DecorationStyleModel.h>
#include <norvia/render/Context.h>
#include <norvia/style/SymbolFontCatalogue.h>
#include <norvia/tabgui/TorvelStyleTable.h>
#include <norvia/stylemodels/PatternStyleModels.h>

#include <QListWidget>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

using namespace norvia;
using norvia::testing::MapSymbolsFamily;
using norvia::testing::PlainFamily;
using norvia::testing::SparseFamily;
using norvia::testing::SymbolEncodedFamily;
using norvia::testing::SymbolsFamily;

namespace {

// The entry that is expected first for every font, whether or not the font has any symbols.
constexpr uint NoSymbol = 0xF020;

// Both ends are included: 0xF021 to 0xF030 gives 16 codes.
QVector<uint> codeRange(uint first, uint last)
{
    QVector<uint> codes;
    for (uint code = first; code <= last; ++code)
        codes.append(code);
    return codes;
}

class CharacterPickerDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The fonts have to be registered before a test asks for them by family name, or Qt would
        // substitute another family.
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        ASSERT_TRUE(norvia::testing::loadMapSymbolsFont());
        ASSERT_TRUE(norvia::testing::loadSymbolEncodedFont());
    }

    // Found by its object name, so renaming the list in the form makes this lookup return null.
    QListWidget &list() { return *dialog.findChild<QListWidget *>(QStringLiteral("listWidget")); }

    QVector<uint> listedCodes()
    {
        QVector<uint> codes;
        for (int i = 0; i < list().count(); ++i)
            codes.append(list().item(i)->data(CharacterPickerDialog::CodeRole).toUInt());
        return codes;
    }

    QListWidgetItem *entry(uint code)
    {
        for (int i = 0; i < list().count(); ++i)
            if (list().item(i)->data(CharacterPickerDialog::CodeRole).toUInt() == code)
                return list().item(i);
        return nullptr;
    }

    QImage icon(const QString &family, uint code)
    {
        dialog.updateFont(QFont(family), NoSymbol);
        QListWidgetItem *item = entry(code);
        // A fatal assertion cannot be used in a function that returns a value, so a missing entry
        // is recorded here and a null image is returned.
        EXPECT_NE(item, nullptr) << family.toStdString() << " " << code;
        return item ? item->icon().pixmap(QSize(50, 50)).toImage() : QImage();
    }

    CharacterPickerDialog dialog;
};

} // namespace

TEST_F(CharacterPickerDialogTest, ListsTheNoSymbolEntryAndTheFontsOwnCharacters)
{
    QVector<uint> symbols{NoSymbol};
    symbols += codeRange(0xF021, 0xF11F);
    const struct {
        QString family;
        QVector<uint> codes;
    } cases[] = {
        {SymbolsFamily, symbols},
        {SparseFamily, {NoSymbol, 0xF021}},
        {PlainFamily, {NoSymbol}},
        // Not installed: the fallback family's characters are not this font's.
        {QStringLiteral("Norvia No Such Family"), {NoSymbol}},
        // Symbol-encoded character maps are read as the others.
        {SymbolEncodedFamily, QVector<uint>{NoSymbol} + codeRange(0xF021, 0xF030)},
        {MapSymbolsFamily, QVector<uint>{NoSymbol} + codeRange(0xF021, 0xF040)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family.toStdString());
        dialog.updateFont(QFont(c.family), 0xF021);
        EXPECT_EQ(listedCodes(), c.codes);
        // The leading entry is added by the dialog and is not among the characters reported for a
        // font.
        const QVector<uint> characters = c.codes.mid(1);
        EXPECT_EQ(CharacterPickerDialog::charactersInFont(QFont(c.family)), characters);
        // The page's font list and the picker answer from the same test.
        EXPECT_EQ(symbolCodesInFont(QFont(c.family)), characters);
        EXPECT_EQ(CharacterPickerDialog::isCharacterInFont(QFont(c.family), 0xF021), characters.contains(0xF021));
        const auto selected = list().selectedItems();
        // The requested code is selected only if the font has it; otherwise nothing is selected,
        // not even the first entry.
        ASSERT_EQ(selected.size(), characters.contains(0xF021) ? 1 : 0);
        EXPECT_EQ(list().item(0)->sizeHint(), QSize(50, 50));
    }
    // This query is not bound to the symbol range: the plain font has the letter although it lists
    // no symbols.
    EXPECT_TRUE(CharacterPickerDialog::isCharacterInFont(QFont(PlainFamily), 'A'));
    EXPECT_FALSE(CharacterPickerDialog::isCharacterInFont(QFont(QStringLiteral("Norvia No Such Family")), 'A'));
}

TEST_F(CharacterPickerDialogTest, FormAndChoice)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор символа"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(list().gridSize(), QSize(50, 50));
    EXPECT_EQ(list().iconSize(), QSize(45, 45));
    EXPECT_EQ(list().viewMode(), QListView::IconMode);
    // Pins the role to its number, which is Qt::UserRole + 1.
    EXPECT_EQ(CharacterPickerDialog::CodeRole, 257);

    dialog.updateFont(QFont(SparseFamily), NoSymbol);
    // Loading a font with a current code is not yet a choice; the code stays 0 until an entry is
    // clicked.
    EXPECT_EQ(dialog.selectedCharacterCode(), 0u);
    dialog.on_listWidget_itemClicked(nullptr);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Sends the list's own signal instead of calling the slot, so the connection between them is
    // tested too.
    emit list().itemClicked(entry(0xF021));
    EXPECT_EQ(dialog.selectedCharacterCode(), 0xF021u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CharacterPickerDialogTest, OnlyTheNumberedFamilyCarriesSymbolNumbers)
{
    // The two test fonts draw the same squares, so the numbers are the only difference.
    const auto numbered = [](QImage image, int number) {
        QPainter painter(&image);
        const QRectF rect(QPointF(0, 0), QSizeF(image.size()));
        const render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect));
        gui::DecorationStyleModel::drawNumberOverPixmap(ctx, number, image.size());
        // Painting must end before the image is returned, while the painter still refers to it.
        painter.end();
        return image;
    };
    for (const uint code : {NoSymbol, 0xF021u, 0xF040u}) {
        SCOPED_TRACE(code);
        const QImage plain = icon(SymbolsFamily, code);
        ASSERT_FALSE(plain.isNull());
        // The number is the offset from 0xF000, so the three codes show 32, 33 and 64.
        EXPECT_EQ(icon(MapSymbolsFamily, code), numbered(plain, int(code - 0xF000)));
        // Guards against a number that draws nothing, which would satisfy the comparison above.
        EXPECT_NE(icon(MapSymbolsFamily, code), plain);
    }
    EXPECT_EQ(icon(SparseFamily, NoSymbol), icon(SymbolsFamily, NoSymbol));
}

TEST_F(CharacterPickerDialogTest, InstalledSymbolFontListsTheCodesOfItsCharacterMap)
{
    QProcess match;
    match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), QStringLiteral("FontAwesome")});
    ASSERT_TRUE(match.waitForFinished(30000));
    const QString file = QString::fromLocal8Bit(match.readAllStandardOutput());
    // fc-match answers with the closest font even if the wanted one is not installed, so the file
    // name has to be checked.
    ASSERT_TRUE(file.contains(QStringLiteral("awesome"), Qt::CaseInsensitive)) << file.toStdString();

    QProcess fontTools;
    // Reads the character map without Qt, which gives an independent list; it is cut to the same
    // range of codes that the picker offers.
    fontTools.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                                    "cmap = TTFont(sys.argv[1]).getBestCmap()\n"
                                    "print(' '.join(str(c) for c in sorted(cmap) if 0xF021 <= c <= 0xF11F))"),
                     file});
    ASSERT_TRUE(fontTools.waitForFinished(60000));
    ASSERT_EQ(fontTools.exitCode(), 0) << fontTools.readAllStandardError().toStdString();
    QVector<uint> expected;
    for (const QString &code : QString::fromLatin1(fontTools.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts))
        expected.append(code.toUInt());
    // Keeps the comparison from passing on two empty lists, and first() below needs an element.
    ASSERT_FALSE(expected.isEmpty());

    EXPECT_EQ(CharacterPickerDialog::charactersInFont(QFont(QStringLiteral("FontAwesome"))), expected);
    dialog.updateFont(QFont(QStringLiteral("FontAwesome")), expected.first());
    EXPECT_EQ(listedCodes(), QVector<uint>{NoSymbol} + expected);
    ASSERT_EQ(list().selectedItems().size(), 1);
    EXPECT_EQ(list().selectedItems().first()->data(CharacterPickerDialog::CodeRole).toUInt(), expected.first());
}

TEST(TorvelStyleTable, KeepsItsModelWithoutInstallingIt)
{
    TorvelLineStyleModel model;
    const TorvelStyleTable table(&model, nullptr);
    EXPECT_EQ(table.styleModel(), &model);
    // The table must go on showing the item model that QTableWidget makes for itself.
    EXPECT_NE(table.model(), &model);
    EXPECT_EQ(TorvelStyleTable().styleModel(), nullptr);
}
