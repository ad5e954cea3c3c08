// The brush pictures and 3.0 symbols built into the library, and a contact
// sheet of all of them (contact_sheet.png in the test's build folder) for a
// person to look at.

#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/Context.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Units.h>

#include <QDir>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>

using namespace norvia;

namespace {

// Paths that begin with a colon name Qt resources compiled into the program; QDir and the image
// classes read them like files on disk.
const QString Brushes = QStringLiteral(":/TorvelStyles/Brush");
const QString Symbols = QStringLiteral(":/TorvelStyles/V3Compatible");

// Numbers 9 to 11 and 194 to 199 are left out, which leaves 205 of the 214. The order is ascending
// because the list is compared with the manager's as a whole.
QList<int> expectedBrushNumbers()
{
    QList<int> numbers;
    for (int n = 1; n <= 214; ++n)
        if (n < 9 || (n > 11 && n < 194) || n > 199)
            numbers << n;
    return numbers;
}

} // namespace

TEST(BuiltInAssets, BrushPicturesHaveTheShippedNumbersSizesAndInk)
{
    TorvelFillStyleManager manager;
    manager.loadFillStyles(QDir(Brushes));
    const QList<int> numbers = manager.idList();
    EXPECT_EQ(numbers, expectedBrushNumbers());
    // Counts the pictures by side length; one number is enough, as each picture is first checked
    // to be square.
    std::map<int, int> sides;
    for (int n : numbers) {
        const QImage picture = manager.fillImage(n).convertToFormat(QImage::Format_ARGB32);
        // Converting a null image gives another null image, so one check covers both a picture
        // that failed to load and a failed conversion.
        ASSERT_FALSE(picture.isNull()) << n;
        ASSERT_EQ(picture.width(), picture.height()) << n;
        ++sides[picture.width()];
        int ink = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                // A pixel is either fully transparent or opaque black. Half-transparent or
                // coloured pixels stop the test at once, with the picture and the position in the
                // message.
                ASSERT_TRUE(pixel == qRgba(0, 0, 0, 0) || pixel == qRgb(0, 0, 0)) << n << " at " << x << "," << y;
                ink += pixel == qRgb(0, 0, 0);
            }
        // Picture 1 is blank and picture 2 is full; the others must have both inked and empty
        // pixels.
        const int all = picture.width() * picture.height();
        if (n == 1)
            EXPECT_EQ(ink, 0);
        else if (n == 2)
            EXPECT_EQ(ink, all);
        else
            EXPECT_TRUE(ink > 0 && ink < all) << n;
    }
    // These four sizes cover 69 + 117 + 6 + 2 = 194 pictures. The remaining 11 each have a side
    // length no other picture shares, which the loop below checks.
    EXPECT_EQ(sides[8], 69);
    EXPECT_EQ(sides[32], 117);
    EXPECT_EQ(sides[16], 6);
    EXPECT_EQ(sides[9], 2);
    for (const auto &[side, count] : sides) {
        EXPECT_TRUE(side >= 8 && side <= 39) << side;
        if (side != 8 && side != 9 && side != 16 && side != 32) {
            EXPECT_EQ(count, 1) << side;
        }
    }
    // The map is sorted by side, so its last key is the largest size.
    EXPECT_EQ(sides.rbegin()->first, 39);
    // Pictures 1 and 2 are the two of side 9 counted above.
    EXPECT_EQ(manager.fillImage(1).size(), QSize(9, 9));
    EXPECT_EQ(manager.fillImage(2).size(), QSize(9, 9));

    // Picture 3: horizontal lines, the top row of an 8 by 8 tile.
    const QImage lines = manager.fillImage(3).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(lines.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(lines.pixel(x, y) == qRgb(0, 0, 0), y == 0) << x << "," << y;

    // Files of two colours exactly, transparent and black.
    QImageReader reader(Brushes + "/pat100.xpm");
    EXPECT_EQ(reader.format(), "xpm");
    // Read directly and not converted as above, because only an indexed image has a colour table
    // to count.
    const QImage indexed = reader.read();
    EXPECT_EQ(indexed.colorCount(), 2);
}

TEST(BuiltInAssets, SymbolPicturesLieWithinTheirExtents)
{
    QDir dir(Symbols);
    const QStringList files = dir.entryList({"*.pic"}, QDir::Files);
    // One file for each number from 33 to 68.
    EXPECT_EQ(files.size(), 36);
    struct Extent
    {
        int left, top, right, bottom; // in picture units, y down
    };
    // Pictures that leave the 100-unit box, or stand above the point.
    const std::map<int, Extent> special = {
        {47, {-45, -45, 54, 54}}, {62, {-58, -58, 58, 58}}, {67, {-20, -60, 20, 60}},
        {55, {0, -67, 40, 0}},    {68, {-20, -80, 20, 0}},
    };
    for (int n = 33; n <= 68; ++n) {
        QPicture picture;
        ASSERT_TRUE(picture.load(dir.filePath(QString("%1.pic").arg(n)))) << n;
        const QRect box = picture.boundingRect();
        // QRect::right() and bottom() give the last pixel inside, one less than the edge. A box
        // from -50 to 49 thus has its edge at 50 and still fits the limit.
        const Extent e{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
        const auto it = special.find(n);
        // Pictures not listed need only stay within 50 units of the point on each side; the listed
        // ones must match their extents exactly.
        if (it == special.end()) {
            EXPECT_TRUE(e.left >= -50 && e.top >= -50 && e.right <= 50 && e.bottom <= 50) << n;
            continue;
        }
        EXPECT_EQ(e.left, it->second.left) << n;
        EXPECT_EQ(e.top, it->second.top) << n;
        EXPECT_EQ(e.right, it->second.right) << n;
        EXPECT_EQ(e.bottom, it->second.bottom) << n;
    }
    // Stream format 16.0: the version follows the magic and the checksum.
    QFile file(dir.filePath("36.pic"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(10);
    EXPECT_EQ(header.left(4), "QPIC");
    // The first 10 bytes are four of magic, two of checksum and two each for the major and minor
    // version, high byte first, so 0x0010 reads as 16. The length is passed explicitly because the
    // expected bytes contain zeros, which would end a plain C string.
    EXPECT_EQ(header.mid(6, 4), QByteArray("\x00\x10\x00\x00", 4));
}

TEST(BuiltInAssets, ExtensionsNameTheirStylesAndGeometryClasses)
{
    struct Case
    {
        std::unique_ptr<render::StyleExtension> extension;
        const char *styleName, *geometryClass, *displayName;
    };
    Case cases[] = {
        {std::make_unique<TorvelFillStyleExtension>(), "TorvelFillStyle", "Polygonal", "Стиль заливки площадных объектов Torvel"},
        {std::make_unique<Torvel3SymbolStyleExtension>(), "Torvel3SymbolStyle", "Point", "Символы Torvel 3.0"},
        {std::make_unique<PictureSymbolStyleExtension>(), "PictureSymbolStyle", "Point", "Растровые символы"},
        {std::make_unique<TorvelLineStyleExtension>(), "TorvelLineStyle", "Linear", "Стиль линий Torvel"},
        {std::make_unique<TorvelPolygonStyleExtension>(), "TorvelPolygonStyle", "Polygonal", "Стиль площадных объектов Torvel"},
    };
    // Taken by reference, since a case owns its extension through a unique_ptr and cannot be
    // copied.
    for (const Case &c : cases) {
        EXPECT_EQ(c.extension->styleClassName(), c.styleName);
        EXPECT_EQ(c.extension->geometryClassName(), c.geometryClass);
        // The shown names hold Cyrillic letters, so the bytes are decoded as UTF-8 explicitly.
        EXPECT_EQ(c.extension->displayName(), QString::fromUtf8(c.displayName));
        EXPECT_TRUE(c.extension->isUserSelectable());
        const render::StylePtr style = c.extension->createDefaultStyle();
        ASSERT_TRUE(style);
        // Ties the extension to the style it creates: the name must match the style's own
        // class_id, and the type the actual class of the object behind the base pointer.
        EXPECT_EQ(style->class_id(), c.styleName);
        EXPECT_EQ(typeid(*style), c.extension->styleType());
    }
    EXPECT_EQ(TorvelFillStyleExtension::translation(), QString::fromUtf8("Стиль заливки площадных объектов Torvel"));
    // Index 1 is the Torvel3SymbolStyle row, so reordering the table breaks this line. The default
    // symbol is number 36, black, of size 12.
    const auto symbol = std::dynamic_pointer_cast<Torvel3SymbolStyle>(cases[1].extension->createDefaultStyle());
    EXPECT_TRUE(symbol->isEqual(std::make_shared<Torvel3SymbolStyle>(12, 36, Qt::black).get()));
}

TEST(BuiltInAssets, ContactSheetOfBrushesAndSymbols)
{
    const int cell = 44, columns = 16;
    const QList<int> brushes = expectedBrushNumbers();
    // Rounds up to whole rows: 205 brushes at 16 a row need 13, and the 36 symbols need 3.
    const int brushRows = (brushes.size() + columns - 1) / columns;
    const int symbolRows = (36 + columns - 1) / columns;
    // The extra 8 pixels make room for the last row of symbols, which are drawn 8 pixels lower
    // than their cells.
    QImage sheet(columns * cell, (brushRows + symbolRows) * cell + 8, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    // Writes the number into the bottom 11 pixels of the cell and returns the cell's top-left
    // corner for the picture. Index 17 with row0 of 0, for example, falls in column 1 of row 1, at
    // (44, 44).
    const auto label = [&](int index, int row0, int number) {
        const QPoint at((index % columns) * cell, (row0 + index / columns) * cell);
        painter.setPen(Qt::darkGray);
        painter.drawText(QRect(at + QPoint(0, cell - 11), QSize(cell, 11)), Qt::AlignCenter, QString::number(number));
        return at;
    };

    TorvelFillStyleManager manager;
    manager.loadFillStyles(QDir(Brushes));
    render::Context ctx(&painter, nullptr, render::defaultScreenPhysicalDpi());
    // Starts the pattern at each box, so a tile looks the same wherever its cell lies on the
    // sheet.
    ctx.setPatternAnchoring(render::Context::AnchorToPolygon);
    for (int i = 0; i < brushes.size(); ++i) {
        const QPoint at = label(i, 0, brushes[i]);
        // The box ends 32 pixels below the top of the cell, just clear of the label that starts at
        // 33.
        const auto box = std::make_shared<geometry::PolygonImpl>(cs::CoordSystemPtr(), QPolygonF(QRectF(at + QPoint(3, 2), QSize(38, 30))));
        TorvelFillStyle(QColor(20, 40, 160), QColor(255, 245, 200), brushes[i], &manager).drawPolygon(box, ctx);
    }

    // The symbol styles below are given no manager, unlike the brushes, so the pictures go into
    // the shared instance before the first one is drawn.
    Torvel3SymbolManager::instance().loadSymbols(QDir(Symbols));
    // At 72 dots per inch one point is one pixel, which keeps sizes on the sheet easy to read.
    render::Context symbolCtx(&painter, nullptr, 72);
    symbolCtx.setResolutionMode(render::Context::ContextResolution);
    for (int i = 0; i < 36; ++i) {
        const QPoint at = label(i, brushRows, 33 + i) + QPoint(0, 8);
        painter.setPen(QColor(230, 230, 230));
        // A pale cross marks the point at which the symbol is placed, (22, 16) in its area. It is
        // drawn first so that the symbol covers it.
        painter.drawLine(at + QPoint(cell / 2, 0), at + QPoint(cell / 2, cell - 12));
        painter.drawLine(at + QPoint(4, (cell - 12) / 2), at + QPoint(cell - 4, (cell - 12) / 2));
        Torvel3SymbolStyle(30, 33 + i, Qt::red).drawPoint(at + QPointF(cell / 2.0, (cell - 12) / 2.0), symbolCtx);
    }
    // Finishes painting before the image is saved.
    painter.end();
    const QString path = QDir(NORVIA_TEST_BINARY_DIR).filePath("contact_sheet.png");
    EXPECT_TRUE(sheet.save(path)) << path.toStdString();
}
