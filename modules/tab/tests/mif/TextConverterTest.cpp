// Text objects as their MIF text clause, as JSON and as database values.

#include "MifKindsSupport.h"

#include <norvia/tab/mif/TextConverter.h>

#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/utils/ToString.h>

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace mif_test;

namespace {

using TextStyle = TextConverter::TextStyle;

::testing::AssertionResult near(const QPointF &a, const QPointF &b)
{
    // NaN fails the test as well, because a comparison with it is false.
    if (std::abs(a.x() - b.x()) <= 1e-9 && std::abs(a.y() - b.y()) <= 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ") != (" << b.x() << ", " << b.y() << ")";
}

// A text of box (10, 20) to (50, 28) below its start point (positive proportion).
TextStyle sampleText(const QString &string = QStringLiteral("Ab"))
{
    auto text = std::make_shared<TextImpl>(nullptr);
    text->setText(string);
    // The rectangle is x, y, width and height, so it ends at 10 + 40 = 50 and 20 + 8 = 28; the
    // last argument is the text height. The line end is set afterwards because it copies the start
    // point that this call establishes, and equal points mean no callout.
    text->defineByMBR(QRectF(10, 20, 40, 8), 0, 8);
    text->setLineEndPoint(text->startPoint());
    auto style = std::make_shared<OverrideTorvelTextStyle>();
    style->data().textRendererRef().fontRef().setFamily(QStringLiteral("DejaVu Sans"));
    return {text, style};
}

// Goes through the JSON object in both directions. A failed read shows up as a pair of null
// pointers, so callers check the first member before using it.
TextStyle roundTrip(const TextStyle &text)
{
    const TextConverter converter;
    return converter.jsonObjectToText(converter.textToJsonObject(text), nullptr);
}

TEST(TextConverter, JsonRoundTripKeepsTheTextAndItsStyle)
{
    // The control character \x01 is dropped on the way, so the text read back ends in a plain
    // second, whereas the quotes and the line break must survive.
    TextStyle text = sampleText(QStringLiteral("first \"quoted\"\nsecond\x01"));
    text.first->setAngle(30, TextImpl::KeepCallout);
    text.first->setLineEndPoint(QPointF(100, 200));
    TorvelTextStyleData &data = text.second->data();
    data.textRendererRef().setLineSpace(render::TextRenderer::OneAndHalf);
    data.textRendererRef().setAlignment(Qt::AlignHCenter);
    data.setLinePointer(render::Callout::ArrowLine);
    data.setLineStyle(std::make_shared<TorvelLineStyle>(render::UnitValue(render::Unit::pixel(), 2), PatternCode(2),
                                                        QColor(Qt::blue)));

    const QJsonObject json = TextConverter().textToJsonObject(text);
    EXPECT_EQ(json.value(QStringLiteral("type")).toString(), QStringLiteral("mif"));
    const QString clause = json.value(QStringLiteral("data")).toString();
    // The inner quotes are written without escaping, so a reader cannot stop at the next quote it
    // meets. The line break becomes a backslash and an n, which keeps the clause on one line.
    const QString start = QStringLiteral("TEXT \"first \"quoted\"\\nsecond");
    EXPECT_TRUE(clause.startsWith(start)) << clause.toStdString();
    EXPECT_FALSE(clause.contains(QLatin1Char('\n'))) << clause.toStdString();
    // The mbr value is the bounding rectangle of the text after its turn, given as left, top,
    // right and bottom. The numbers go through utils::toString() because the strings are compared
    // exactly.
    const QRectF box = text.first->boundingRect();
    EXPECT_EQ(json.value(QStringLiteral("mbr")).toString(),
              QStringLiteral("[%1,%2,%3,%4]")
                  .arg(utils::toString(box.left()), utils::toString(box.top()), utils::toString(box.right()),
                       utils::toString(box.bottom())));

    const TextStyle back = TextConverter().jsonObjectToText(json, nullptr);
    ASSERT_TRUE(back.first && back.second);
    EXPECT_EQ(back.first->text(), QStringLiteral("first \"quoted\"\nsecond"));
    EXPECT_TRUE(near(back.first->startPoint(), text.first->startPoint()));
    EXPECT_TRUE(near(back.first->bottomRight(), text.first->bottomRight()));
    EXPECT_NEAR(back.first->height(), 8, 1e-9);
    EXPECT_NEAR(back.first->angle(), 30, 1e-9);
    EXPECT_EQ(back.first->lineEndPoint(), QPointF(100, 200));
    const TorvelTextStyleData &b = back.second->data();
    EXPECT_EQ(b.textRendererRef().lineSpace(), render::TextRenderer::OneAndHalf);
    // The alignment does not come back bit for bit: centring is written as the horizontal flag
    // alone and read with vertical centring added.
    EXPECT_EQ(b.textRendererRef().alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(b.linePointer(), render::Callout::ArrowLine);
    const auto pen = std::dynamic_pointer_cast<TorvelLineStyle>(b.lineStyle());
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->color(), QColor(Qt::blue));
    EXPECT_EQ(b.textRendererRef().fontRef().family(), QStringLiteral("DejaVu Sans"));
}

TEST(TextConverter, TextAboveItsBaseLineKeepsItsBox)
{
    TextStyle text = sampleText();
    text.first->flip(); // the same box, the base line at its lower edge
    ASSERT_TRUE(text.first->isMirrored());
    // setAngle() sets the angle outright, so the second pass turns the text to 40 degrees whatever
    // the first pass did. The box is taken after the turn, and only the box and the angle are
    // compared, not whether the text is still mirrored.
    for (double angle : {0.0, 40.0}) {
        text.first->setAngle(angle, TextImpl::KeepCallout);
        const QRectF before = text.first->boundingRect();
        const TextStyle back = roundTrip(text);
        ASSERT_TRUE(back.first);
        const QRectF after = back.first->boundingRect();
        EXPECT_TRUE(near(after.topLeft(), before.topLeft())) << angle;
        EXPECT_TRUE(near(after.bottomRight(), before.bottomRight())) << angle;
        EXPECT_NEAR(back.first->angle(), angle, 1e-9);
    }
}

TEST(TextConverter, OptionalParts)
{
    struct Case
    {
        const char *name;
        unsigned alignment;
        double angle;
        bool callout;
        QStringList present, absent;
    };
    // The spaces inside the expected parts make sure that whole words are matched. Justify Right
    // is written for AlignRight alone: with AlignVCenter added the flags no longer match, and no
    // Justify part appears.
    const Case cases[] = {
        {"plain", 0, 0, false, {}, {QStringLiteral(" Angle "), QStringLiteral(" Justify "), QStringLiteral(" Label Line ")}},
        {"right", Qt::AlignRight, 10, false, {QStringLiteral(" Justify Right "), QStringLiteral(" Angle 10")}, {}},
        {"right, centred vertically", Qt::AlignRight | Qt::AlignVCenter, 0, false, {}, {QStringLiteral("Justify")}},
        {"centred", Qt::AlignHCenter, 0, false, {QStringLiteral(" Justify Center ")}, {}},
        // The font clause carries the end type of its own; the callout part with its point is missing.
        {"end type, line end at the start", 0, 0, true, {}, {QStringLiteral(" Label Line simple")}},
    };
    for (const Case &c : cases) {
        TextStyle text = sampleText();
        text.first->setAngle(c.angle, TextImpl::KeepCallout);
        text.second->data().textRendererRef().setAlignment(Qt::Alignment(int(c.alignment)));
        if (c.callout)
            text.second->data().setLinePointer(render::Callout::SimpleLine);
        const QString clause = TextConverter().textToMifString(text);
        for (const QString &part : c.present)
            EXPECT_TRUE(clause.contains(part)) << c.name << ": " << clause.toStdString();
        for (const QString &part : c.absent)
            EXPECT_FALSE(clause.contains(part)) << c.name << ": " << clause.toStdString();
    }
    // Without a callout the line end comes back at the start point.
    const TextStyle back = roundTrip(sampleText());
    EXPECT_EQ(back.first->lineEndPoint(), back.first->startPoint());
    EXPECT_EQ(back.first->angle(), 0);
}

TEST(TextConverter, ObjectsThatAreNoMifTexts)
{
    const TextConverter converter;
    const auto isEmpty = [](const TextStyle &t) { return !t.first && !t.second; };
    // The untouched object is read first, so that the later refusals can be put down to the one
    // change made before each. The type is compared with its letter case, and it is restored
    // before the data key is removed.
    QJsonObject json = converter.textToJsonObject(sampleText());
    EXPECT_FALSE(isEmpty(converter.jsonObjectToText(json, nullptr)));
    json[QStringLiteral("type")] = QStringLiteral("MIF");
    EXPECT_TRUE(isEmpty(converter.jsonObjectToText(json, nullptr)));
    json[QStringLiteral("type")] = QStringLiteral("mif");
    json.remove(QStringLiteral("data"));
    EXPECT_TRUE(isEmpty(converter.jsonObjectToText(json, nullptr)));
    json[QStringLiteral("data")] = QStringLiteral("TEXT no quotes 1 2 3 4");
    EXPECT_TRUE(isEmpty(converter.jsonObjectToText(json, nullptr)));
}

TEST(DbTextConverter, ValuesOfTheDatabaseColumn)
{
    const TextStyle text = sampleText(QStringLiteral("it's"));
    // The pointer is converted to SerializablePtr before it is stored because QVariant remembers
    // the exact type. A variant holding a std::shared_ptr<TextImpl> would be a different type to
    // code that asks for a SerializablePtr.
    const QVariant geometry = QVariant::fromValue(serialization::SerializablePtr(text.first));
    const QVariant style = QVariant::fromValue(serialization::SerializablePtr(text.second));

    const QString literal = DbTextConverter::variantToDBText(geometry, style);
    EXPECT_TRUE(literal.startsWith(QLatin1Char('\'')) && literal.endsWith(QLatin1Char('\''))) << literal.toStdString();
    EXPECT_TRUE(literal.contains(QStringLiteral("it''s"))) << literal.toStdString();

    // The variant form is the bare JSON string, suited to a bound value, while the literal is the
    // same string inside single quotes with each inner quote doubled, so it's becomes it''s.
    // Reading back takes the bare form.
    const QVariant value = DbTextConverter::variantFromInternalObject(geometry, style);
    ASSERT_EQ(value.userType(), QMetaType::QString);
    // toString() returns a copy, so the doubling done here leaves value as it was for the read
    // that follows.
    EXPECT_EQ(literal, QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));

    const QVariantList back = DbTextConverter::textObjectFromDbValue(value, nullptr);
    ASSERT_EQ(back.size(), 2);
    const auto t = std::dynamic_pointer_cast<TextImpl>(back[0].value<serialization::SerializablePtr>());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(), QStringLiteral("it's"));
    EXPECT_EQ(t->boundingRect(), text.first->boundingRect());
    EXPECT_TRUE(std::dynamic_pointer_cast<OverrideTorvelTextStyle>(back[1].value<serialization::SerializablePtr>()));

    // A style value that is no text style gives the default one.
    EXPECT_TRUE(DbTextConverter::variantFromInternalObject(geometry, QVariant()).isValid());
}

// There are two forms of no text. Input that is not JSON gives an empty list, while JSON of
// another type gives two entries that both hold null pointers, so a caller has to look at the
// entries as well as the size.
TEST(DbTextConverter, ValuesThatHoldNoText)
{
    EXPECT_TRUE(DbTextConverter::textObjectFromDbValue(QVariant(QStringLiteral("not json")), nullptr).isEmpty());
    const QVariantList mif = DbTextConverter::textObjectFromDbValue(
        QVariant(QStringLiteral("{\"type\":\"MIF\",\"data\":\"TEXT \\\"a\\\" 0 0 1 1 \"}")), nullptr);
    ASSERT_EQ(mif.size(), 2);
    EXPECT_FALSE(mif[0].value<serialization::SerializablePtr>());
    EXPECT_FALSE(mif[1].value<serialization::SerializablePtr>());

    const QVariant rect =
        QVariant::fromValue(serialization::SerializablePtr(std::make_shared<RectangleImpl>(nullptr, QRectF(0, 0, 1, 1))));
    // For a geometry that is no text the two functions differ: the literal form answers with an
    // unquoted NULL, while the variant form throws std::logic_error. An invalid geometry variant
    // is no error for either and gives NULL or an invalid variant.
    EXPECT_EQ(DbTextConverter::variantToDBText(rect, QVariant()), QStringLiteral("NULL"));
    EXPECT_EQ(DbTextConverter::variantToDBText(QVariant(), QVariant()), QStringLiteral("NULL"));
    EXPECT_THROW(DbTextConverter::variantFromInternalObject(rect, QVariant()), std::logic_error);
    EXPECT_FALSE(DbTextConverter::variantFromInternalObject(QVariant(), QVariant()).isValid());
}

} // namespace
