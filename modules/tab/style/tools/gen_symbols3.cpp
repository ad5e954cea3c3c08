// Writes the built-in 3.0 symbol set: 33.pic ... 68.pic, QPicture files in
// stream format 16.0, drawn around the origin (y down) in a 100-unit box.
// Parts drawn before a picture's first own pen or brush take the pen and
// brush of the drawing style; later parts use the picture's own solid black
// cosmetic pen, no pen, no brush, or a solid black or white brush.
//
// Build and run through gen_symbols3.sh.

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QtMath>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Keeps one drawing function per symbol number and turns each into a .pic file in the output
// directory. The main loop records a drawing into a QPicture, rewrites the header of its bytes,
// and plays both the recorded and the rewritten picture onto an image. Only when the two images
// match are the bytes written and the bounding box printed. The drawing functions share the
// outline constants and the small pen and brush helpers; what they leave unset on the painter
// stays open for whoever plays the picture.
QPolygonF regular(int corners, double radius, double turn = -90.0)
{
    QPolygonF polygon;
    for (int i = 0; i < corners; ++i) {
        const double a = qDegreesToRadians(turn + 360.0 * i / corners);
        polygon << QPointF(radius * qCos(a), radius * qSin(a));
    }
    return polygon;
}

// Ten corners 36 degrees apart, alternating between the two radii and starting at the top:
// star(48, 20) begins at (0, -48) and goes on to about (11.8, -16.2).
QPolygonF star(double outer, double inner)
{
    QPolygonF polygon;
    for (int i = 0; i < 10; ++i) {
        const double a = qDegreesToRadians(-90.0 + 36.0 * i);
        const double r = i % 2 ? inner : outer;
        polygon << QPointF(r * qCos(a), r * qSin(a));
    }
    return polygon;
}

const QPolygonF Square = QPolygonF(QRectF(-35, -35, 70, 70));
// With the default turn the corners lie on the axes: (0, -45), (45, 0), (0, 45) and (-45, 0).
const QPolygonF Diamond = regular(4, 45);
const QPolygonF Triangle = QPolygonF({QPointF(0, -45), QPointF(42, 32), QPointF(-42, 32)});
const QPolygonF TriangleDown = QPolygonF({QPointF(0, 45), QPointF(42, -32), QPointF(-42, -32)});
const QPolygonF Star = star(48, 20);
const QRectF Circle(-40, -40, 80, 80);

QPen blackPen()
{
    // Being cosmetic, the pen stays one pixel wide however far the player scales the symbol.
    QPen pen(QBrush(Qt::black, Qt::SolidPattern), 1.0);
    pen.setCosmetic(true);
    return pen;
}

// A recording painter writes a brush only when it differs from the last one
// set, and it starts without brush: pass through another brush so that the
// picture holds its own "no brush" record.
void noBrush(QPainter &p)
{
    p.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    p.setBrush(Qt::NoBrush);
}

// Leaves the pen alone, so the outline that follows still takes the pen of the style; only the
// fill is dropped.
void hollow(QPainter &p)
{
    noBrush(p);
}

// Filled in the style colour, outlined in black.
void outlined(QPainter &p, const std::function<void()> &shape)
{
    // The fill must come first: the style's brush is still in force here, and noBrush() below ends
    // that for the rest of the picture. Drawing the outline second also keeps its inner half from
    // being covered by the fill. For the same reason the caller must not have set a brush before.
    p.setPen(Qt::NoPen);
    shape();
    p.setPen(blackPen());
    noBrush(p);
    shape();
}

using Drawing = std::function<void(QPainter &)>;

// The keys become the file names, and the map hands them out in ascending order. Within a drawing
// the order of calls matters twice: later parts cover earlier ones, and a part takes the style's
// pen or brush only while the drawing has not set its own.
std::map<int, Drawing> drawings()
{
    std::map<int, Drawing> d;
    d[33] = [](QPainter &p) { p.drawPolygon(Square); };
    d[34] = [](QPainter &p) { p.drawPolygon(Diamond); };
    d[35] = [](QPainter &p) { p.drawEllipse(Circle); };
    d[36] = [](QPainter &p) { p.drawPolygon(Star); };
    d[37] = [](QPainter &p) { p.drawPolygon(Triangle); };
    d[38] = [](QPainter &p) { p.drawPolygon(TriangleDown); };
    d[39] = [](QPainter &p) { hollow(p); p.drawPolygon(Square); };
    d[40] = [](QPainter &p) { hollow(p); p.drawPolygon(Diamond); };
    d[41] = [](QPainter &p) { hollow(p); p.drawEllipse(Circle); };
    d[42] = [](QPainter &p) { hollow(p); p.drawPolygon(Star); };
    d[43] = [](QPainter &p) { hollow(p); p.drawPolygon(Triangle); };
    d[44] = [](QPainter &p) { hollow(p); p.drawPolygon(TriangleDown); };
    d[45] = [](QPainter &p) { outlined(p, [&p] { p.drawPolygon(Square); }); };
    d[46] = [](QPainter &p) { outlined(p, [&p] { p.drawPolygon(Diamond); }); };
    // A circle with its black shadow, which reaches 54 units out.
    d[47] = [](QPainter &p) {
        const QRectF circle(-45, -45, 90, 90);
        p.drawEllipse(circle);
        QPainterPath shadow;
        shadow.addEllipse(circle.translated(9, 9));
        QPainterPath disc;
        disc.addEllipse(circle);
        // Without this the crescent would also be stroked with the style's pen and grow past its
        // 54 units, which are the radius 45 plus the shift of 9.
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        // Taking the disc out of the shifted circle leaves a crescent at the lower right, so the
        // black does not cover the circle already filled in the style colour.
        p.drawPath(shadow.subtracted(disc));
    };
    d[48] = [](QPainter &p) { outlined(p, [&p] { p.drawPolygon(Star); }); };
    d[49] = [](QPainter &p) { outlined(p, [&p] { p.drawPolygon(Triangle); }); };
    d[50] = [](QPainter &p) { p.drawLine(QLineF(-45, 0, 45, 0)); p.drawLine(QLineF(0, -45, 0, 45)); };
    d[51] = [](QPainter &p) { p.drawLine(QLineF(-35, -35, 35, 35)); p.drawLine(QLineF(-35, 35, 35, -35)); };
    d[52] = [](QPainter &p) {
        // Four lines through the centre are enough for eight arms: i = 0 is the horizontal, i = 2
        // the vertical, and 1 and 3 the diagonals, which end at about 31.8 on both axes.
        for (int i = 0; i < 4; ++i) {
            const double a = qDegreesToRadians(45.0 * i);
            p.drawLine(QLineF(-45 * qCos(a), -45 * qSin(a), 45 * qCos(a), 45 * qSin(a)));
        }
    };
    d[53] = [](QPainter &p) {
        hollow(p);
        p.drawEllipse(Circle);
        p.drawLine(QLineF(-40, 0, 40, 0));
        p.drawLine(QLineF(0, -40, 0, 40));
    };
    d[54] = [](QPainter &p) {
        hollow(p);
        p.drawPolygon(Square);
        p.drawLine(QLineF(-35, -35, 35, 35));
        p.drawLine(QLineF(-35, 35, 35, -35));
    };
    // A flag whose pole stands on the point.
    d[55] = [](QPainter &p) {
        p.drawPolygon(QPolygonF({QPointF(0, -67), QPointF(40, -55), QPointF(0, -43)}));
        p.setPen(blackPen());
        // Drawn after the cloth, so the black pole lies over its left edge, which runs from y -67
        // to -43.
        p.drawLine(QLineF(0, 0, 0, -67));
    };
    d[56] = [](QPainter &p) {
        p.drawPolygon(QPolygonF({QPointF(0, -45), QPointF(40, -10), QPointF(30, -10), QPointF(30, 40), QPointF(-30, 40),
                                 QPointF(-30, -10), QPointF(-40, -10)}));
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        // The opening ends at y 40, the lower edge of the body, so it stands on the ground line.
        p.drawRect(QRectF(-10, 10, 20, 30));
    };
    d[57] = [](QPainter &p) {
        p.drawPolygon(QPolygonF({QPointF(0, -45), QPointF(35, 0), QPointF(12, 0), QPointF(12, 45), QPointF(-12, 45),
                                 QPointF(-12, 0), QPointF(-35, 0)}));
    };
    d[58] = [](QPainter &p) {
        p.drawPolygon(QPolygonF({QPointF(45, 0), QPointF(0, 35), QPointF(0, 12), QPointF(-45, 12), QPointF(-45, -12),
                                 QPointF(0, -12), QPointF(0, -35)}));
    };
    d[59] = [](QPainter &p) {
        p.drawEllipse(Circle);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        // The layers go from large to small, since each covers the middle of the one before: white
        // of radius 25 leaves a ring 15 units wide of the circle of radius 40, and the black dot
        // of radius 8 goes on top.
        p.drawEllipse(QRectF(-25, -25, 50, 50));
        p.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        p.drawEllipse(QRectF(-8, -8, 16, 16));
    };
    d[60] = [](QPainter &p) {
        p.drawPolygon(Square);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        // Leaves a frame 17 units wide, from 18 to 35 on each side.
        p.drawRect(QRectF(-18, -18, 36, 36));
    };
    d[61] = [](QPainter &p) {
        p.drawPolygon(Diamond);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        p.drawPolygon(regular(4, 22));
    };
    // Target rings, the outer one 58 units out.
    d[62] = [](QPainter &p) {
        hollow(p);
        for (double r : {58.0, 40.0, 22.0})
            p.drawEllipse(QRectF(-r, -r, 2 * r, 2 * r));
        p.drawEllipse(QRectF(-5, -5, 10, 10));
    };
    // A turn of 0 puts the first corner at (45, 0), which makes the top and bottom edges
    // horizontal; the default turn would put a corner at the top.
    d[63] = [](QPainter &p) { p.drawPolygon(regular(6, 45, 0)); };
    d[64] = [](QPainter &p) { p.drawPolygon(regular(5, 46)); };
    d[65] = [](QPainter &p) {
        // The outline passes through the origin twice, so a single polygon gives two triangles
        // that meet there.
        p.drawPolygon(QPolygonF({QPointF(-35, -45), QPointF(35, -45), QPointF(0, 0), QPointF(35, 45), QPointF(-35, 45),
                                 QPointF(0, 0)}));
    };
    d[66] = [](QPainter &p) {
        p.drawPolygon(QPolygonF({QPointF(-45, -35), QPointF(0, 0), QPointF(-45, 35)}));
        p.drawPolygon(QPolygonF({QPointF(45, -35), QPointF(0, 0), QPointF(45, 35)}));
    };
    // A double arrow 60 units up and down.
    d[67] = [](QPainter &p) {
        p.drawPolygon(QPolygonF({QPointF(0, -60), QPointF(20, -35), QPointF(-20, -35)}));
        p.drawPolygon(QPolygonF({QPointF(0, 60), QPointF(20, 35), QPointF(-20, 35)}));
        // Joins the bases of the two heads at y -35 and 35, not their tips, so the line does not
        // run through the heads.
        p.drawLine(QLineF(0, -35, 0, 35));
    };
    // A push-pin whose needle ends on the point.
    d[68] = [](QPainter &p) {
        // The head is centred at (0, -60) with radius 20, so its lower edge at y -40 is where the
        // needle starts.
        p.drawEllipse(QRectF(-20, -80, 40, 40));
        p.setPen(blackPen());
        p.drawLine(QLineF(0, -40, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        p.drawEllipse(QRectF(-10, -72, 10, 10));
    };
    return d;
}

// The picture data in stream format 16: the records of these drawings are
// the same in every format from 16 on, only the header number differs (and
// the checksum, which covers everything after itself).
QByteArray withFormat16(const QPicture &picture)
{
    // Copies the bytes, so the patches below do not reach the recorded picture, which main still
    // plays for comparison.
    QByteArray data(picture.data(), int(picture.size()));
    const int checksumAt = 4;
    const int versionAt = 6;
    const auto original = quint16(qChecksum(data.constData() + versionAt, uint(data.size() - versionAt)));
    // Checks that the header is laid out as the offsets assume before anything is overwritten, and
    // aborts if not. The casts to quint8 keep a byte of 0x80 or more from being sign-extended
    // where char is signed.
    if (quint16((quint8(data[checksumAt]) << 8) | quint8(data[checksumAt + 1])) != original)
        qFatal("unexpected picture header");
    // Two big-endian 16-bit numbers, major 16 and minor 0.
    data[versionAt] = 0;
    data[versionAt + 1] = 16;
    data[versionAt + 2] = 0;
    data[versionAt + 3] = 0;
    // Has to follow the version bytes, because they are part of what the checksum covers.
    const auto checksum = quint16(qChecksum(data.constData() + versionAt, uint(data.size() - versionAt)));
    data[checksumAt] = char(checksum >> 8);
    data[checksumAt + 1] = char(checksum & 0xFF);
    return data;
}

// Plays a picture at 1.5 times its size around the image centre, so 80 units fit on either side
// (120 / 1.5), just enough for the top of symbol 68 at y -80. The red pen and brush play the part
// of the drawing style, which sets inherited parts apart from recorded black and white.
QImage played(const QPicture &picture)
{
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(120, 120);
    painter.scale(1.5, 1.5);
    painter.setPen(QPen(Qt::red, 2));
    painter.setBrush(Qt::red);
    painter.drawPicture(0, 0, picture);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is made, which picks its platform then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_symbols3 OUTPUT_DIR\n");
        return 2;
    }
    const QDir target(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(target.path());
    for (const auto &[number, draw] : drawings()) {
        QPicture picture;
        QPainter painter(&picture);
        draw(painter);
        // Ending the painter completes the recording; the picture's data must not be read before.
        painter.end();
        const QByteArray data = withFormat16(picture);
        QPicture check;
        check.setData(data.constData(), uint(data.size()));
        // A difference in any pixel stops the run before this picture is written; files of lower
        // numbers stay in place.
        if (played(check) != played(picture)) {
            std::fprintf(stderr, "picture %d plays differently in format 16\n", number);
            return 1;
        }
        QFile file(target.filePath(QStringLiteral("%1.pic").arg(number)));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        // QRect::right() and bottom() are one less than left + width and top + height, hence the +
        // 1: a box from -35 that is 70 wide has right() 34 and prints 35.
        const QRect r = picture.boundingRect();
        std::printf("%d: %d %d %d %d\n", number, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    }
    return 0;
}
