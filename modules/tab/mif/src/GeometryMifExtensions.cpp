/*
 * Turns the shape clauses of MIF text (rectangles, rounded rectangles, ellipses, circles, arcs and
 * texts) into geometry objects, and such objects back into tokens. An extension's fillTrie
 * registers keywords with a program of expected values; cast receives the values read and builds a
 * geometry paired with a style; serialize starts from the first object of an array and emits
 * keyword and numbers, without pen, brush or font. Program and cast are tied by length: cast
 * recognises its input by the number of values, and an omitted optional value still takes its
 * place as an invalid variant.
 */
#include <norvia/tab/mif/GeometryMifExtensions.h>

#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/render/PolygonFillStyle.h>
#include <norvia/serialization/Values.h>
#include <norvia/utils/Numbers.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace norvia::geometry {

using serialization::SerializablePtr;

namespace {

constexpr int Opt = MifCommand::Optional;

// Gives null both for a variant that holds something else, such as the invalid one of an omitted
// clause, and for an object that is not a T. Callers can therefore test one pointer instead of
// checking the variant first.
template <class T>
std::shared_ptr<T> objectOf(const QVariant &value)
{
    if (value.userType() != qMetaTypeId<SerializablePtr>())
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.value<SerializablePtr>());
}

// Looks at the front entry alone, because withStyle puts the geometry there. An empty array, a
// null entry and an object of another type all give null. The array keeps ownership of the result.
template <class Kind>
const Kind *firstAs(const SerializableArray &objects)
{
    return objects.empty() ? nullptr : dynamic_cast<const Kind *>(objects.front().get());
}

// A hit cuts the word off the front of text and returns its value; without a hit the result is
// invalid and text has merely been trimmed. Words are compared as prefixes and the first match in
// list order wins, so a word that begins another one has to stand after the longer one.
QVariant readWord(QStringView &text, const std::vector<std::pair<QString, QVariant>> &words)
{
    text = text.trimmed();
    for (const auto &[word, value] : words) {
        if (text.startsWith(word, Qt::CaseInsensitive)) {
            text = text.mid(word.size());
            return value;
        }
    }
    return {};
}

// Needs at least four values, two opposite corners. Corners given in reverse order make a negative
// size: 10 20 4 8 becomes x 10, y 20, width -6, height -12. Callers that need a positive size call
// normalized() on the result.
QRectF cornerRect(const QList<QVariant> &v)
{
    const double x1 = v[0].toDouble(), y1 = v[1].toDouble();
    return QRectF(x1, y1, v[2].toDouble() - x1, v[3].toDouble() - y1);
}

// The order is a contract: geometry at index 0, style at index 1. A null style still gets its
// entry, so the array keeps its length.
SerializableArray withStyle(SerializablePtr geometry, SerializablePtr style)
{
    return {std::move(geometry), std::move(style)};
}

void appendNumbers(MifTokens &tokens, std::initializer_list<double> numbers)
{
    for (double n : numbers)
        tokens.append({MifCommand::Number, n});
}

// Counterpart of cornerRect: writes the opposite corner, not the size. A box at x 10 with width 5
// is written with 10 and 15.
void appendRect(MifTokens &tokens, const QRectF &r)
{
    appendNumbers(tokens, {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()});
}

// The bounding rectangle of the turned box in x, and the box's height in y
// from its lowest corner: what TextMifExtension::cast reads back.
QRectF textClauseRect(const TextImpl &text)
{
    const QRectF mbr = text.boundingRect();
    return QRectF(mbr.x(), mbr.y(), mbr.width(), text.height());
}

} // namespace

// The values are unsigned on purpose: that makes the variant a UInt, and TextMifExtension::cast
// knows a Justify clause from Angle or Spacing by this type alone.
QVariant readJustify(QStringView &text, const MifParser &, const MifSetup &)
{
    static const std::vector<std::pair<QString, QVariant>> words{
        {QStringLiteral("left"), QVariant(unsigned(Qt::AlignLeft))},
        {QStringLiteral("center"), QVariant(unsigned(Qt::AlignHCenter))},
        {QStringLiteral("right"), QVariant(unsigned(Qt::AlignRight))},
        {QStringLiteral("слева"), QVariant(unsigned(Qt::AlignLeft))},
        {QStringLiteral("посередине"), QVariant(unsigned(Qt::AlignHCenter))},
        {QStringLiteral("справа"), QVariant(unsigned(Qt::AlignRight))},
    };
    return readWord(text, words);
}

// TextMifExtension::cast converts these numbers straight to render::Callout::EndType, so they have
// to stay in step with that enumeration. "None" gives a valid 0, which is different from the
// invalid variant of an unknown word.
QVariant readLabelLineType(QStringView &text, const MifParser &, const MifSetup &)
{
    static const std::vector<std::pair<QString, QVariant>> words{
        {QStringLiteral("None"), 0},    {QStringLiteral("отсутствует"), 0}, {QStringLiteral("Simple"), 1},
        {QStringLiteral("Line"), 1},    {QStringLiteral("прямая"), 1},      {QStringLiteral("Arrow"), 2},
        {QStringLiteral("стрелка"), 2}, {QStringLiteral("указка"), 2},
    };
    return readWord(text, words);
}

// The value true is just a mark that the word was found; cast does not look at it.
QVariant readLabelLineWord(QStringView &text, const MifParser &, const MifSetup &)
{
    static const std::vector<std::pair<QString, QVariant>> words{
        {QStringLiteral("Line"), true},
        {QStringLiteral("Линия"), true},
    };
    return readWord(text, words);
}

// Maps the written factor to a code that cast later converts to TextRenderer::LineSpace. The
// result is an unsigned char, the type by which cast recognises a Spacing clause. An invalid
// number is passed on unchanged as the failure.
QVariant readSpacing(QStringView &text, const MifParser &parser, const MifSetup &setup)
{
    static const MifProgram empty;
    const QVariant value = parser.readValue(MifCommand::Number, text, empty, setup, QChar(' '));
    if (!value.isValid())
        return value;
    // The sign is dropped and the factor goes to the nearest step: 1.2 gives 0, 1.5 gives 1, 1.75
    // and above give 2.
    const double a = std::abs(value.toDouble());
    const unsigned char code = a < 1.25 ? 0 : a < 1.75 ? 1 : 2;
    return QVariant::fromValue(code);
}

// Both parts are required: with one of them missing the shape gets no style at all. The two may
// come in either order.
std::shared_ptr<render::PolygonStyleImpl> makePolygonStyle(const QVariant &p, const QVariant &q)
{
    if (!p.isValid() || !q.isValid())
        return nullptr;
    std::shared_ptr<render::PolygonFillStyle> fill = objectOf<render::PolygonFillStyle>(p);
    std::shared_ptr<render::LineStringStyle> line;
    // p decides the roles. If it is a fill, q is taken as the line; otherwise p is tried as the
    // line and q as the fill. A part of the wrong kind ends up as a null pointer in the result.
    if (fill) {
        line = objectOf<render::LineStringStyle>(q);
    } else {
        line = objectOf<render::LineStringStyle>(p);
        fill = objectOf<render::PolygonFillStyle>(q);
    }
    return std::make_shared<render::PolygonStyleImpl>(line, fill);
}

// MifCallout ---------------------------------------------------------------------

QString MifCallout::class_id() const
{
    return QStringLiteral("MifCallout");
}

std::shared_ptr<MifCallout> MifCallout::clone() const
{
    return std::make_shared<MifCallout>(*this);
}

// An item that cannot be loaded leaves the present value in place, because the setters run only
// after a successful read. Keys and their numbers have to match those in save.
void MifCallout::load(serialization::InputArchive &archive, quint16)
{
    std::shared_ptr<render::LineStringStyle> style = lineStyle();
    if (serialization::loadNestedItem(archive, serialization::ItemKey("StringStyle", 0), style))
        setLineStyle(style);
    // The enumeration travels as a quint8, the width that save writes, and is converted back after
    // reading.
    quint8 type = endType();
    if (serialization::loadItem(archive, serialization::ItemKey("EndType", 1), type))
        setEndType(EndType(type));
    serialization::loadNestedItem(archive, serialization::ItemKey("LineEndPoint", 2), m_lineEndPoint);
}

void MifCallout::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveNestedItem(archive, serialization::ItemKey("StringStyle", 0), lineStyle());
    serialization::saveItem(archive, serialization::ItemKey("EndType", 1), quint8(endType()));
    serialization::saveNestedItem(archive, serialization::ItemKey("LineEndPoint", 2), m_lineEndPoint);
}

// The extensions -------------------------------------------------------------------

void GeometryMifExtension::enter(MifTries &tries, std::initializer_list<const char *> keywords,
                                 const MifProgram &program) const
{
    // Slot 0 holds the geometry keywords; StyleMifExtension::enter fills slot 1. Synonyms share
    // the same program, and fromUtf8 is needed because some of them are Cyrillic.
    for (const char *keyword : keywords)
        tries[0].insert(QString::fromUtf8(keyword), program);
}

// Four numbers and two optional styles make the six values that cast checks for; changing one of
// the two means changing the other.
QStringList RectangleMifExtension::fillTrie(MifTries &tries) const
{
    enter(tries, {"Rect", "Rectangle", "Прямоугольник"},
          MifProgram(this, {MifCommand::Number, MifCommand::Number, MifCommand::Number, MifCommand::Number,
                            MifCommand::Style | Opt, MifCommand::Style | Opt}));
    return {QStringLiteral("Rectangle")};
}

// Value 4 is the first style of the clause and value 5 the second. If either was omitted,
// makePolygonStyle returns null and the rectangle comes without a style.
SerializableArray RectangleMifExtension::cast(const QList<QVariant> &values) const
{
    if (values.size() != 6)
        return {};
    return withStyle(std::make_shared<RectangleImpl>(nullptr, cornerRect(values)), makePolygonStyle(values[5], values[4]));
}

MifTokens RectangleMifExtension::serialize(const SerializableArray &objects, const MifSetup &) const
{
    const auto *rect = firstAs<RectangleImpl>(objects);
    // A rounded rectangle also passes the cast to RectangleImpl. Without the second test it would
    // be written as a plain Rect and lose its corner radii.
    if (!rect || dynamic_cast<const RoundRectangleImpl *>(rect))
        return {};
    MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Rect")}};
    appendRect(tokens, rect->boundingRect());
    return tokens;
}

QStringList RoundRectangleMifExtension::fillTrie(MifTries &tries) const
{
    enter(tries, {"Roundrect", "RectRound", "Rounded", "Сквиркл"},
          MifProgram(this, {MifCommand::Number, MifCommand::Number, MifCommand::Number, MifCommand::Number,
                            MifCommand::Number, MifCommand::Number | Opt, MifCommand::Style | Opt,
                            MifCommand::Style | Opt}));
    return {QStringLiteral("RoundRectangle")};
}

SerializableArray RoundRectangleMifExtension::cast(const QList<QVariant> &values) const
{
    if (values.size() != 8)
        return {};
    // The numbers are diameters of the corner ellipses.
    const double xRadius = values[4].toDouble() / 2;
    // The second diameter is optional and defaults to the first: a single 4 gives radii 2 and 2,
    // while 4 6 gives 2 and 3.
    const double yRadius = values[5].isValid() ? values[5].toDouble() / 2 : xRadius;
    return withStyle(std::make_shared<RoundRectangleImpl>(nullptr, cornerRect(values), xRadius, yRadius),
                     makePolygonStyle(values[7], values[6]));
}

MifTokens RoundRectangleMifExtension::serialize(const SerializableArray &objects, const MifSetup &) const
{
    const auto *rect = firstAs<RoundRectangleImpl>(objects);
    if (!rect)
        return {};
    MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Roundrect")}};
    appendRect(tokens, rect->boundingRect());
    const double rx = rect->xRadius(), ry = rect->yRadius();
    appendNumbers(tokens, {2 * rx});
    // Radii are doubled back to diameters, and the second is written when it differs from the
    // first, which matches the default used in cast.
    if (rx != ry || std::isnan(rx) || std::isnan(ry))
        appendNumbers(tokens, {2 * ry});
    return tokens;
}

// Both programs lead to the same cast, which tells them apart by length alone: six values for an
// ellipse, five for a circle. The lengths must therefore stay different.
QStringList EllipseMifExtension::fillTrie(MifTries &tries) const
{
    const MifProgram ellipse(this, {MifCommand::Number, MifCommand::Number, MifCommand::Number, MifCommand::Number,
                                    MifCommand::Style | Opt, MifCommand::Style | Opt});
    enter(tries, {"Ellipse", "Эллипс"}, ellipse);
    const MifProgram circle(this, {MifCommand::Number, MifCommand::Number, MifCommand::Number, MifCommand::Style | Opt,
                                   MifCommand::Style | Opt});
    enter(tries, {"Circle", "Круг"}, circle);
    return {QStringLiteral("Ellipse")};
}

SerializableArray EllipseMifExtension::cast(const QList<QVariant> &values) const
{
    // The corners may come in reverse order, so the box is normalized before the ellipse is built
    // from it.
    if (values.size() == 6)
        return withStyle(std::make_shared<EllipseImpl>(nullptr, cornerRect(values).normalized()),
                         makePolygonStyle(values[5], values[4]));
    // A circle is given as a centre and one radius; NaN is passed in place of a second radius.
    if (values.size() == 5) {
        const QPointF centre(values[0].toDouble(), values[1].toDouble());
        return withStyle(std::make_shared<EllipseImpl>(nullptr, centre, values[2].toDouble(), std::nan("")),
                         makePolygonStyle(values[4], values[3]));
    }
    return {};
}

// A circle is written through its bounding rectangle under the Ellipse keyword too, so it is read
// back by the six-value branch of cast.
MifTokens EllipseMifExtension::serialize(const SerializableArray &objects, const MifSetup &) const
{
    const auto *ellipse = firstAs<EllipseImpl>(objects);
    if (!ellipse)
        return {};
    MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Ellipse")}};
    appendRect(tokens, ellipse->boundingRect());
    return tokens;
}

QStringList ArcMifExtension::fillTrie(MifTries &tries) const
{
    enter(tries, {"Arc", "Дуга"},
          MifProgram(this, {MifCommand::Number, MifCommand::Number, MifCommand::Number, MifCommand::Number,
                            MifCommand::Number, MifCommand::Number, MifCommand::Style | Opt}));
    return {QStringLiteral("Arc")};
}

// Values 0 to 3 are the corners, 4 and 5 the start and end angles, and 6 the optional style. An
// arc has no interior to fill, so that one style is accepted as it is, without a polygon style
// around it.
SerializableArray ArcMifExtension::cast(const QList<QVariant> &values) const
{
    if (values.size() != 7)
        return {};
    auto arc = std::make_shared<ArcImpl>(nullptr, cornerRect(values), utils::normalizeAngle(values[4].toDouble(), 360),
                                         utils::normalizeAngle(values[5].toDouble(), 360));
    return withStyle(arc, objectOf<render::Style>(values[6]));
}

MifTokens ArcMifExtension::serialize(const SerializableArray &objects, const MifSetup &) const
{
    const auto *arc = firstAs<ArcImpl>(objects);
    if (!arc)
        return {};
    const QPointF c = arc->center();
    const double rx = arc->xRadius(), ry = arc->yRadius();
    MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Arc")}};
    // The box is that of the whole ellipse, built from centre and radii, and not of the drawn
    // part. Centre (10, 5) with radii 4 and 2 gives 6 3 14 7, followed by the two angles.
    appendNumbers(tokens, {c.x() - rx, c.y() - ry, (c.x() - rx) + 2 * rx, (c.y() - ry) + 2 * ry, arc->startAngle(),
                           arc->endAngle()});
    return tokens;
}

// The sub-trie holds the clauses that may follow the text's own values. Their programs name this
// same extension, so cast is called for a clause as well as for the whole text.
QStringList TextMifExtension::fillTrie(MifTries &tries) const
{
    auto sub = std::make_shared<MifTrie>();
    const auto subClause = [&](std::initializer_list<const char *> keywords, const MifProgram &program) {
        for (const char *keyword : keywords)
            sub->insert(QString::fromUtf8(keyword), program);
    };
    subClause({"Label", "Выноска"},
              MifProgram(this, {MifSentence(MifCommand::Word, &readLabelLineWord),
                                MifSentence(MifCommand::Word, &readLabelLineType), MifCommand::Number | Opt,
                                MifCommand::Number | Opt, MifCommand::Style | Opt}));
    subClause({"Angle", "Rotate", "Поворот", "Угол"}, MifProgram(this, {MifCommand::Number | Opt}));
    subClause({"Spacing", "Интервал"}, MifProgram(this, {MifSentence(MifCommand::Number, &readSpacing)}));
    subClause({"Justify", "Выравнивание", "Положение", "Align", "Alignment"},
              MifProgram(this, {MifSentence(MifCommand::String, &readJustify)}));
    // The four SubClause slots are alike and optional, so the clauses may stand in any order.
    // String, four numbers, one style and these slots make the ten values of the main branch in
    // cast.
    enter(tries, {"Text", "Текст"},
          MifProgram(this,
                     {MifCommand::String, MifCommand::Number, MifCommand::Number, MifCommand::Number, MifCommand::Number,
                      MifCommand::Style | Opt, MifCommand::SubClause | Opt, MifCommand::SubClause | Opt,
                      MifCommand::SubClause | Opt, MifCommand::SubClause | Opt},
                     sub));
    return {QStringLiteral("Text")};
}

// Serves several programs, told apart by length: one value is an Angle, Spacing or Justify clause,
// five a Label, ten the whole text. The clauses are wrapped as objects first and come back in
// values 6 to 9 of the ten.
SerializableArray TextMifExtension::cast(const QList<QVariant> &values) const
{
    if (values.size() == 1) {
        const QVariant &v = values[0];
        // With a single value its type names the clause: UInt is Justify, UChar is Spacing, and
        // the rest is Angle. An Angle without its number becomes 0.
        if (v.userType() == QMetaType::UInt)
            return {std::make_shared<SerializableValue<unsigned int>>(v.toUInt())};
        if (v.userType() == QMetaType::UChar)
            return {std::make_shared<SerializableValue<unsigned char>>(v.value<unsigned char>())};
        return {std::make_shared<SerializableValue<double>>(v.isValid() ? v.toDouble() : 0.0)};
    }
    // Value 0 is the matched line word and is not needed. Omitted coordinates read as 0, and an
    // omitted pen gives a null line style.
    if (values.size() == 5) {
        return {std::make_shared<MifCallout>(objectOf<render::LineStringStyle>(values[4]),
                                             render::Callout::EndType(values[1].toInt()),
                                             QPointF(values[2].toDouble(), values[3].toDouble()))};
    }
    if (values.size() != 10)
        return {};

    std::shared_ptr<MifCallout> callout;
    std::shared_ptr<SerializableValue<double>> angle;
    std::shared_ptr<SerializableValue<unsigned char>> spacing;
    std::shared_ptr<SerializableValue<unsigned int>> justify;
    // Each slot is tried against each kind still unfilled, which makes the order of the clauses
    // irrelevant. If a kind occurs twice, the first one counts.
    for (int i = 6; i < 10; ++i) {
        if (!callout)
            callout = objectOf<MifCallout>(values[i]);
        if (!angle)
            angle = objectOf<SerializableValue<double>>(values[i]);
        if (!spacing)
            spacing = objectOf<SerializableValue<unsigned char>>(values[i]);
        if (!justify)
            justify = objectOf<SerializableValue<unsigned int>>(values[i]);
    }

    auto text = std::make_shared<TextImpl>(nullptr);
    text->setText(values[0].toString());
    // mid(1) skips the string so that cornerRect sees the four coordinates. The rectangle's width
    // is that of the turned box but its height that of the unturned one, so the height is passed
    // to defineByMBR separately, together with the angle.
    const QRectF rect = cornerRect(values.mid(1)).normalized();
    text->defineByMBR(rect, angle ? angle->value() : 0.0, rect.height());

    auto style = objectOf<OverrideTorvelTextStyle>(values[5]);
    if (callout) {
        text->setLineEndPoint(callout->lineEndPoint());
        // Line style and pointer are kept in the text style, so without a Font clause just the end
        // point of the callout survives. The same holds for justification and spacing below.
        if (style) {
            style->data().setLineStyle(callout->lineStyle());
            style->data().setLinePointer(callout->endType());
        }
    } else {
        // Has to follow defineByMBR, because the corner is taken from the finished box.
        text->setLineEndPoint(text->at(TextImpl::BottomLeft));
    }
    if (style) {
        render::TextRenderer &renderer = style->data().textRendererRef();
        if (justify)
            renderer.setAlignment(Qt::Alignment(int(justify->value())));
        if (spacing)
            renderer.setLineSpace(render::TextRenderer::LineSpace(spacing->value()));
    }
    return withStyle(text, style);
}

MifTokens TextMifExtension::serialize(const SerializableArray &objects, const MifSetup &) const
{
    const auto *source = firstAs<TextImpl>(objects);
    if (!source)
        return {};
    // Written with the box on the clockwise side of the base line, as read.
    std::unique_ptr<TextImpl> copy(dynamic_cast<TextImpl *>(source->clone().release()));
    // Flipping changes the object, so it is done on the copy and the caller's text stays as it
    // was.
    TextImpl &text = *copy;
    if (text.isMirrored())
        text.flip();
    // The rectangle on a line of its own, where other readers look for it.
    MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Text")}, {MifCommand::String, text.text()},
                     {MifCommand::LineBreak, QVariant()}};
    appendRect(tokens, textClauseRect(text));
    // Rounding comes before the test, so that the number compared is the number written. At zero
    // no Angle clause is added, and cast then falls back to 0.
    const double r = utils::significantRound(text.angle(), 12);
    if (r > 0) {
        tokens.append({MifCommand::Keyword, QStringLiteral("Angle")});
        appendNumbers(tokens, {r});
    }
    // The words follow the order of the Label program: line word, line type, then the end point.
    // "None" is read back as type 0.
    if (text.isExternalCallout()) {
        tokens.append({MifCommand::Keyword, QStringLiteral("Label")});
        tokens.append({MifCommand::Keyword, QStringLiteral("Line")});
        tokens.append({MifCommand::Keyword, QStringLiteral("None")});
        appendNumbers(tokens, {text.lineEndPoint().x(), text.lineEndPoint().y()});
    }
    return tokens;
}

} // namespace norvia::geometry
