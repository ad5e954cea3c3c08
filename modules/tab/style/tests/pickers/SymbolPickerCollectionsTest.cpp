/*
 * Checks the functions that supply a symbol picker with its entries, collection names and
 * previews, without any item model in between. Fonts, the symbol set and the picture path are
 * shared by the whole process, so each test loads or sets its source first and then asks for the
 * entries. Expected counts and sizes are worked out from the test fonts, from the manager's range,
 * or from small images written to a scratch folder.
 */
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/SymbolPickerCollections.h>
#include <norvia/style/Torvel3SymbolStyle.h>

#include "../fonts/TestFonts.h"

#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Returns void because ASSERT needs that. A failed save is reported, but the calling test carries
// on.
void writeImage(const QString &path, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

} // namespace

TEST(SymbolPickers, FontSymbolEntries)
{
    ASSERT_TRUE(norvia::testing::loadTestFonts());
    const auto all = SymbolPickerCollections::fontSymbolStyles(norvia::testing::SymbolsFamily);
    // One blank entry plus the 255 characters from 0xF021 to 0xF11F, 256 in all.
    ASSERT_EQ(all.size(), 1 + 0xF11F - 0xF021 + 1);
    // The blank entry is the character just before the range, so an entry's position is its code
    // less 0xF020.
    EXPECT_EQ(all.first()->symbol(), QChar(0xF020));
    EXPECT_EQ(all[1]->symbol(), QChar(0xF021));
    EXPECT_EQ(all.last()->symbol(), QChar(0xF11F));
    EXPECT_EQ(all.last()->color(), QColor(Qt::black));
    EXPECT_EQ(SymbolPickerCollections::fontSymbolCollection(all[5]), norvia::testing::SymbolsFamily);
    // A style of another kind belongs to no font collection.
    EXPECT_TRUE(SymbolPickerCollections::fontSymbolCollection(std::make_shared<Torvel3SymbolStyle>()).isEmpty());

    const auto sparse = SymbolPickerCollections::fontSymbolStyles(norvia::testing::SparseFamily);
    // Characters the font does not have are left out, so only the blank entry and 0xF021 remain.
    ASSERT_EQ(sparse.size(), 2);
    EXPECT_EQ(sparse[1]->symbol(), QChar(0xF021));
    // A font with nothing in the range still offers the blank entry.
    EXPECT_EQ(SymbolPickerCollections::fontSymbolStyles(norvia::testing::PlainFamily).size(), 1);
}

TEST(SymbolPickers, FontSymbolPreviews)
{
    ASSERT_TRUE(norvia::testing::loadTestFonts());
    const QSize cell(32, 32);
    auto big = std::make_shared<FontSymbolStyle>(QFont(norvia::testing::SymbolsFamily, 200), QChar(0xF024), Qt::black, 0, false);
    const QRect square = norvia::testing::paintedRect(SymbolPickerCollections::fontSymbolPreview(big, cell).toImage());
    // The em becomes the cell; the test font's square is 0.6 em.
    EXPECT_NEAR(square.height(), 0.6 * 32, 2);
    EXPECT_NEAR(square.center().y(), 16, 1.5);
    // The preview is scaled without changing the style that was passed in.
    EXPECT_EQ(big->font().pointSize(), 200);

    auto blank = std::make_shared<FontSymbolStyle>(QFont(norvia::testing::SymbolsFamily, 12), QChar(0xF020), Qt::black, 0, false);
    // The blank entry still has to show something, or its cell would look empty.
    EXPECT_FALSE(norvia::testing::paintedRect(SymbolPickerCollections::fontSymbolPreview(blank, cell).toImage()).isEmpty());
    // A style that is not a font symbol gives a null pixmap, not an empty cell.
    EXPECT_TRUE(SymbolPickerCollections::fontSymbolPreview(std::make_shared<Torvel3SymbolStyle>(), cell).isNull());
}

TEST(SymbolPickers, Symbol3EntriesCoverTheManagersRange)
{
    // The set must be loaded first, since both the entries and the expected range come from it.
    Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
    const Torvel3SymbolManager &manager = Torvel3SymbolManager::instance();
    const auto styles = SymbolPickerCollections::symbol3Styles();
    // First and last symbol both count, hence the + 1.
    ASSERT_EQ(styles.size(), manager.lastSymbol() - manager.firstSymbol() + 1);
    ASSERT_GT(styles.size(), 1);
    EXPECT_EQ(styles.first()->symbol(), manager.firstSymbol());
    EXPECT_EQ(styles.last()->symbol(), manager.lastSymbol());
    for (const auto &style : styles) {
        EXPECT_EQ(style->pointSize(), 24);
        EXPECT_EQ(style->color(), QColor(Qt::red));
    }
}

TEST(SymbolPickers, PictureCollectionsAndEntries)
{
    const QString root = norvia::testing::newScratchDir();
    // Creates arrows as well as arrows/red. The outer folder holds no pictures of its own but is
    // still expected as a collection.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("arrows/red")));
    writeImage(root + "/wide.png", QSize(100, 50));
    writeImage(root + "/Also.png", QSize(10, 10));
    writeImage(root + "/shared.png", QSize(8, 8));
    // The temporary creates an empty file and closes it at the end of the statement. It is there
    // to be left out of the entries.
    QFile(root + "/skip.tif").open(QIODevice::WriteOnly);
    writeImage(root + "/arrows/red/shared.png", QSize(8, 8));
    writeImage(root + "/arrows/red/tall.png", QSize(20, 40));

    // Must be a reference: setting the root on a copy would not reach the collections.
    PictureSymbolStylePath &paths = PictureSymbolStyle::sPictureSymbolStylePath;
    paths.setRootImagesPath(root);
    const QStringList collections = SymbolPickerCollections::pictureCollections();
    EXPECT_EQ(collections.first(), QStringLiteral("Растровые символы"));
    EXPECT_TRUE(collections.contains(QStringLiteral("arrows/red")));
    EXPECT_TRUE(collections.contains(QStringLiteral("arrows")));

    // Files of other kinds and folders are no entries; names sort without case.
    const auto rootStyles = SymbolPickerCollections::pictureStyles(QString(), QSize(32, 32));
    QStringList names;
    for (const auto &style : rootStyles)
        names << style->filename();
    EXPECT_EQ(names, QStringList({"Also.png", "shared.png", "wide.png"}));
    // The last entry is wide.png. 100 by 50 fits the cell as 32 by 16, and 5 less each way gives
    // 27 by 11.
    EXPECT_EQ(rootStyles.last()->unitSize(), render::UnitSize(render::Unit::pixel(), 27, 11));

    const auto red = SymbolPickerCollections::pictureStyles(QStringLiteral("arrows/red"), QSize(32, 32));
    ASSERT_EQ(red.size(), 2);
    EXPECT_EQ(red[1]->filename(), QStringLiteral("tall.png"));
    // The upright case: 20 by 40 fits as 16 by 32, which leaves 11 by 27.
    EXPECT_EQ(red[1]->unitSize(), render::UnitSize(render::Unit::pixel(), 11, 27));

    // A file in two folders belongs to the first in the folder list.
    EXPECT_EQ(SymbolPickerCollections::pictureCollection(red[0]), QStringLiteral("Растровые символы"));
    // tall.png exists in this folder alone, so its name is enough to find the collection.
    EXPECT_EQ(SymbolPickerCollections::pictureCollection(red[1]), QStringLiteral("arrows/red"));
    EXPECT_TRUE(SymbolPickerCollections::pictureCollection(std::make_shared<FontSymbolStyle>()).isEmpty());
}
