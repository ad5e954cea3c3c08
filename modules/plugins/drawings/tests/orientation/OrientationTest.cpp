/*
 * Pins down the vector maths and the four-character axis code that orient a drawing's view. Three
 * letters give the view's right, up and third axes in world terms, lowercase negating, and a digit
 * counts quarter turns. Rotation, inverse and determinant are checked first, then the view matrix
 * against axes decoded letter by letter. The last tests settle which texts are refused at which
 * stage: parsing looks at the length, while validation, the matrix and the JSON reader also look
 * at the letters.
 */
#include <norvia/drawings/AxisRotationCode.h>
#include <norvia/drawings/VectorMath.h>

#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace norvia::drawings;

namespace {

// The fourth column has to be zero as well: a view matrix turns the drawing but doesn't shift it.
void expectRow(const vmath::mat4<double> &m, int row, const vmath::vec3<double> &expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(m.m[row][0], expected.x, tolerance) << "row " << row;
    EXPECT_NEAR(m.m[row][1], expected.y, tolerance) << "row " << row;
    EXPECT_NEAR(m.m[row][2], expected.z, tolerance) << "row " << row;
    EXPECT_NEAR(m.m[row][3], 0.0, tolerance) << "row " << row;
}

vmath::vec3<double> operator-(const vmath::vec3<double> &v)
{
    return {-v.x, -v.y, -v.z};
}

void expectIdentity(const vmath::mat4<double> &m, double tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], i == j ? 1.0 : 0.0, tolerance) << i << "," << j;
}

// Gives the text of a std::logic_error. An exception of another kind passes through and fails the
// test, while a call that throws nothing yields "no error", which matches no expected message.
std::string messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::logic_error &error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(DrawingRotation, QuarterTurnAboutZTurnsXIntoYForAnyAxisLength)
{
    // Length 5 must give the same result as length 1, so the axis has to be normalised; otherwise
    // the matrix would not be a pure rotation.
    for (const double length : {1.0, 5.0}) {
        const vmath::mat4<double> r = vmath::rotation({0, 0, length}, 90);
        const vmath::vec3<double> p = vmath::transform(r, {1, 0, 0});
        // Compared with a tolerance because 90 degrees in radians is rounded: its cosine comes out
        // near 6e-17 instead of 0.
        EXPECT_NEAR(p.x, 0, 1e-15);
        EXPECT_NEAR(p.y, 1, 1e-15);
        EXPECT_NEAR(p.z, 0, 1e-15);
    }
}

TEST(DrawingRotation, InvertsToItsTranspose)
{
    // None of the slanted axes has unit length, so this also fails if normalising is left out.
    const vmath::vec3<double> axes[] = {{1, 2, 3}, {0, -1, 0}, {-3, 0.5, 7}};
    for (const auto &axis : axes) {
        for (const double angle : {17.0, 90.0, 200.0, -45.0}) {
            const vmath::mat4<double> r = vmath::rotation(axis, angle);
            const vmath::mat4<double> inverse = vmath::inverse(r);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    EXPECT_NEAR(inverse.m[i][j], r.m[j][i], 1e-12) << angle << " at " << i << "," << j;
        }
    }
}

TEST(DrawingDeterminant, IsOneForTheIdentityAndFlipsWithARowSwap)
{
    EXPECT_DOUBLE_EQ(vmath::determinant({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1.0);
    EXPECT_DOUBLE_EQ(vmath::determinant({0, 1, 0}, {1, 0, 0}, {0, 0, 1}), -1.0);
    // Expanded along the first row: 1*(4*6 - 5*0) - 2*(0*6 - 5*1) + 3*(0*0 - 4*1) = 24 + 10 - 12 =
    // 22.
    EXPECT_DOUBLE_EQ(vmath::determinant({1, 2, 3}, {0, 4, 5}, {1, 0, 6}), 22.0);
    EXPECT_DOUBLE_EQ(vmath::determinant({0, 4, 5}, {1, 2, 3}, {1, 0, 6}), -22.0);
}

// Six views, one along each direction of each axis. In every code the third axis is the cross
// product of the first two, so no view mirrors the drawing: for XZy0, X x Z = -Y.
const char *const kStandardCodes[] = {"XYZ0", "Xyz0", "XZy0", "xZY0", "yZx0", "YZX0"};

TEST(DrawingViewMatrix, StandardCodesAtEveryQuarterTurnInvertToTheIdentity)
{
    for (const char *standard : kStandardCodes) {
        for (const char turn : {'0', '1', '2', '3'}) {
            QString text = QString::fromLatin1(standard);
            // The digit sits at index 3; the letters before it stay as they are.
            text[3] = QLatin1Char(turn);
            const vmath::mat4<double> m = worldToViewplaneMatrix(AxisRotationCode::fromString(text));
            expectIdentity(m * vmath::inverse(m), 1e-12);
        }
    }
}

TEST(DrawingViewMatrix, RowsAreTheAxesOfTheCodeTurned)
{
    for (const char *standard : kStandardCodes) {
        const AxisRotationCode code = AxisRotationCode::fromString(QString::fromLatin1(standard));
        const vmath::vec3<double> u0 = decodeAxisVectorFromChar(code.at(0));
        const vmath::vec3<double> u1 = decodeAxisVectorFromChar(code.at(1));
        const vmath::vec3<double> u2 = decodeAxisVectorFromChar(code.at(2));
        const vmath::mat4<double> m = worldToViewplaneMatrix(code);
        SCOPED_TRACE(standard);
        // With no turn the rows are the decoded letters themselves, in the order of the code.
        expectRow(m, 0, u0);
        expectRow(m, 1, u1);
        expectRow(m, 2, u2);
        EXPECT_EQ(m.m[3][3], 1.0);
    }
    const vmath::mat4<double> turned = worldToViewplaneMatrix(AxisRotationCode::fromString(QStringLiteral("XYZ1")));
    // One quarter turn puts the old second row first and the negated old first row second, so
    // world X now points down on the view: (1,0,0) goes to (0,-1,0).
    expectRow(turned, 0, {0, 1, 0});
    expectRow(turned, 1, {-1, 0, 0});
    expectRow(turned, 2, {0, 0, 1});
    const vmath::mat4<double> half = worldToViewplaneMatrix(AxisRotationCode::fromString(QStringLiteral("xZY2")));
    // Two quarter turns negate the first two rows. The third stays, since the turn is about the
    // viewing axis.
    expectRow(half, 0, -decodeAxisVectorFromChar('x'));
    expectRow(half, 1, -decodeAxisVectorFromChar('Z'));
    expectRow(half, 2, decodeAxisVectorFromChar('Y'));
}

TEST(DrawingViewMatrix, FrontViewIsNotItsOwnTranspose)
{
    // With the axes in rows rather than columns "XZy0" would give rows
    // (1,0,0), (0,0,-1), (0,1,0); the front view sees +Z upwards.
    const vmath::mat4<double> m = worldToViewplaneMatrix(AxisRotationCode::fromString(QStringLiteral("XZy0")));
    // Row 0 is (1,0,0) in either layout and would prove nothing, so the two rows that differ are
    // compared.
    expectRow(m, 1, {0, 0, 1});
    expectRow(m, 2, {0, -1, 0});
}

TEST(DrawingViewMatrix, RefusesLettersThatNameNoAxisOrOneAxisTwice)
{
    const struct
    {
        const char *code;
        // The first letter at fault, reading from the left. An axis counts as repeated whatever
        // its case, so xXZ0 is refused at X and XYy0 at y.
        const char *letter;
    } cases[] = {{"ABCD", "A"}, {"XXZ0", "X"}, {"xXZ0", "X"}, {"XYy0", "y"}, {"XYW0", "W"}};
    for (const auto &c : cases) {
        const AxisRotationCode code = AxisRotationCode::fromString(QString::fromLatin1(c.code));
        EXPECT_EQ(
            messageOf([&] { worldToViewplaneMatrix(code); }),
            QStringLiteral("Некорректное обозначение координатной оси %1").arg(QLatin1String(c.letter)).toStdString())
            << c.code;
    }
}

TEST(AxisRotationCode, IsValidOnlyForEachAxisOnceAndAQuarterTurnDigit)
{
    const struct
    {
        const char *text;
        // Being valid doesn't mean being one of the six standard codes: ZXY0 passes. The digit
        // must lie in 0 to 3, so XYZ4 fails, and the length must be exactly four.
        bool valid;
    } cases[] = {{"XYZ0", true},  {"xYz3", true}, {"ZXY0", true},   {"yZx0", true},  {"XXZ0", false}, {"xXZ0", false},
                 {"XYZ4", false}, {"XYZ", false}, {"XYZ00", false}, {"XYW0", false}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(AxisRotationCode::isValid(QString::fromLatin1(c.text)), c.valid) << c.text;
    // Kept out of the table because fromLatin1 can't produce a Cyrillic letter.
    EXPECT_FALSE(AxisRotationCode::isValid(QStringLiteral("XYЖ0")));
}

TEST(AxisRotationCode, FromStringChecksTheLengthOnly)
{
    EXPECT_EQ(AxisRotationCode::fromString(QStringLiteral("ABCD")).toString(), QStringLiteral("ABCD"));
    EXPECT_EQ(AxisRotationCode().toString(), QStringLiteral("XYZ0"));
    const AxisRotationCode wide = AxisRotationCode::fromString(QStringLiteral("XYЖ0"));
    // A letter outside the narrow character range is stored as a null character, so it can't be
    // mistaken for an axis.
    EXPECT_EQ(wide.at(2), '\0');
    EXPECT_EQ(messageOf([] { AxisRotationCode::fromString(QString()); }),
              "Недостаточная длина строки ''. Должно быть 4 символа.");
    EXPECT_EQ(messageOf([] { AxisRotationCode::fromString(QStringLiteral("XYZ")); }),
              "Недостаточная длина строки 'XYZ'. Должно быть 4 символа.");
    // An overlong text is quoted by its first five characters and an ellipsis: XYZ012 becomes
    // XYZ01...
    EXPECT_EQ(messageOf([] { AxisRotationCode::fromString(QStringLiteral("XYZ012")); }),
              "Слишком длинная строка 'XYZ01...'. Должно быть 4 символа.");
}

TEST(AxisRotationCode, JsonKeepsTheCallersCodeUnlessTheAxisIsValid)
{
    const AxisRotationCode keep = AxisRotationCode::fromString(QStringLiteral("YZX0"));
    // No axis at all, an axis named twice, and a number where a string belongs.
    const QJsonObject objects[] = {QJsonObject(), QJsonObject{{QStringLiteral("axis"), QStringLiteral("XXZ0")}},
                                   QJsonObject{{QStringLiteral("axis"), 7}}};
    for (const QJsonObject &object : objects) {
        // A fresh copy for each object, so a change made by one failed read can't hide in the
        // next.
        AxisRotationCode code = keep;
        EXPECT_FALSE(readAxisRotationCode(object, code));
        EXPECT_EQ(code, keep);
    }
    QJsonObject written;
    writeAxisRotationCode(written, AxisRotationCode::fromString(QStringLiteral("xZY0")));
    EXPECT_EQ(written.value(QStringLiteral("axis")).toString(), QStringLiteral("xZY0"));
    // Starts from YZX0, so reading xZY0 back proves that the value was taken from the object.
    AxisRotationCode read = keep;
    EXPECT_TRUE(readAxisRotationCode(written, read));
    EXPECT_EQ(read.toString(), QStringLiteral("xZY0"));
}
