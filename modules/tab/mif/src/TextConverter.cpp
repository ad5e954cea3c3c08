/*
 * Stores map texts as JSON whose data field is a MIF-like clause, and reads them back.
 * TextConverter does the translation: it writes string, box, font and optional clauses, and parses
 * them with one regular expression per clause. DbTextConverter wraps it for database values, going
 * from variants to a quoted SQL literal or plain JSON and from JSON to a pair of text and style.
 * Writer and reader have to change together, since the patterns match the words and spacing that
 * textToMifString emits. The box written is the unturned one, with the angle given separately.
 */
#include <norvia/tab/mif/TextConverter.h>

#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/utils/ToString.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegExp>

#include <cmath>
#include <stdexcept>

namespace norvia::geometry {

using serialization::SerializablePtr;
using utils::toString;

namespace {

const int Mif = 1;

// A text with its box on the clockwise side of the base line, so that the
// rectangle below the start point is the box.
std::unique_ptr<TextImpl> boxBelowStart(const TextImpl &text)
{
    // The flip is made on a clone, because the text passed in is const and belongs to the caller.
    std::unique_ptr<TextImpl> copy(dynamic_cast<TextImpl *>(text.clone().release()));
    if (copy->isMirrored())
        copy->flip();
    return copy;
}

// Qt's fuzzy comparison, absolute where either coordinate is 0.
bool samePoint(const QPointF &a, const QPointF &b)
{
    const auto same = [](double x, double y) { return x == 0 || y == 0 ? std::abs(x - y) <= 1e-12 : qFuzzyCompare(x, y); };
    return same(a.x(), b.x()) && same(a.y(), b.y());
}

QRegExp pattern(const QString &text)
{
    return QRegExp(text, Qt::CaseInsensitive);
}

// Gives an empty pair when the geometry is not a text. Otherwise both pointers are set, with a
// default style standing in for a missing or different one, so callers need to test just the
// first.
TextConverter::TextStyle textStyleOf(const QVariant &geometry, const QVariant &style)
{
    if (geometry.userType() != qMetaTypeId<SerializablePtr>())
        return {};
    auto text = std::dynamic_pointer_cast<TextImpl>(geometry.value<SerializablePtr>());
    if (!text)
        return {};
    std::shared_ptr<OverrideTorvelTextStyle> textStyle;
    if (style.userType() == qMetaTypeId<SerializablePtr>())
        textStyle = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(style.value<SerializablePtr>());
    if (!textStyle)
        textStyle = std::make_shared<OverrideTorvelTextStyle>();
    return {text, textStyle};
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

TextConverter::TextConverter() : m_format(Mif) {}

// Both pointers of the pair must be set, as they are dereferenced without a test.
QString TextConverter::textToMifString(const TextStyle &pair) const
{
    const std::unique_ptr<TextImpl> text = boxBelowStart(*pair.first);
    const TorvelTextStyleData &data = pair.second->data();
    const render::TextRenderer &renderer = data.textRendererRef();
    const QPointF p0 = text->startPoint();
    const double width = text->width(), height = text->height();
    QString escaped = text->text();
    // Keeps the clause on one line; jsonObjectToText turns the two characters back into a line
    // break.
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    // The arguments go into one arg call, which replaces the placeholders in a single pass; with
    // chained calls a "%2" inside the text would be taken for a placeholder. A start point (10,
    // 20) with width 30 and height 5 gives the box 10 15 40 20.
    QString result = QStringLiteral("TEXT \"%1\" %2 %3 %4 %5 ")
                         .arg(escaped, toString(p0.x()), toString(p0.y() - height), toString(p0.x() + width),
                              toString(p0.y()));
    result += MapBasicStyleTranslator::textStringForStyleData(data);
    // Single spacing is what the reader assumes when the clause is absent, so it is not written.
    if (renderer.lineSpace() != render::TextRenderer::Single)
        result += QStringLiteral(" Spacing %1").arg(renderer.lineSpaceCoeff());
    const unsigned alignment = unsigned(renderer.alignment());
    // Centre is met in two forms: the MIF reader sets AlignHCenter alone, while jsonObjectToText
    // adds AlignVCenter. Left gets no clause.
    if (alignment == unsigned(Qt::AlignHCenter) || alignment == unsigned(Qt::AlignHCenter | Qt::AlignVCenter))
        result += QStringLiteral(" Justify Center ");
    else if (alignment == unsigned(Qt::AlignRight))
        result += QStringLiteral(" Justify Right ");
    const double angle = text->angle();
    if (std::abs(angle) > 1e-12)
        result += QStringLiteral(" Angle %1 ").arg(toString(angle));
    const render::Callout::EndType endType = data.linePointer();
    // A line end on the start point means there is no callout, which is also how the reader marks
    // a missing Label clause.
    if (!samePoint(text->lineEndPoint(), text->startPoint()) && endType != render::Callout::NoLine) {
        // Another end type leaves the word empty. The blanks on both sides of it stay, and the
        // reader's pattern, with its empty alternative, needs both.
        const QString type = endType == render::Callout::SimpleLine ? QStringLiteral("simple")
            : endType == render::Callout::ArrowLine                 ? QStringLiteral("arrow")
                                                                    : QString();
        const MapBasicStyleTranslator translator{render::StyleTranslationRules(0)};
        result += QStringLiteral(" Label Line %1 %2 %3 %4")
                      .arg(type, toString(text->lineEndPoint().x()), toString(text->lineEndPoint().y()),
                           translator.stringFromStyle(data.lineStyle()));
    }
    return result;
}

QJsonObject TextConverter::textToJsonObject(const TextStyle &text) const
{
    if (m_format != Mif)
        return {};
    const QRectF r = text.first->boundingRect();
    QJsonObject json;
    json[QStringLiteral("type")] = QStringLiteral("mif");
    json[QStringLiteral("data")] = textToMifString(text);
    // The bounding rectangle is that of the text as it lies, turned if it has an angle, and is
    // stored as a string, not as a JSON array. jsonObjectToText does not read it.
    json[QStringLiteral("mbr")] = QStringLiteral("[%1,%2,%3,%4]")
                                      .arg(toString(r.x()), toString(r.y()), toString(r.x() + r.width()),
                                           toString(r.y() + r.height()));
    return json;
}

// Returns an empty pair if the type is not "mif", the data field is absent, or no string followed
// by four numbers is found. The other clauses are optional and searched for separately, so their
// order is free.
TextConverter::TextStyle TextConverter::jsonObjectToText(const QJsonObject &json, const cs::CoordSystemPtr &cs) const
{
    if (!json.contains(QStringLiteral("type")) || json.value(QStringLiteral("data")).isUndefined())
        return {};
    if (json.value(QStringLiteral("type")).toString() != QLatin1String("mif"))
        return {};
    const QString s = json.value(QStringLiteral("data")).toString();

    // The greedy group runs to the last quote that is followed by four numbers, so the text may
    // contain quotes itself. It needs at least one character.
    QRegExp textAndBox = pattern(QStringLiteral(
        "TEXT\\s+\"(.+)\"\\s+([\\d.-]+)\\s+([\\d.-]+)\\s+([\\d.-]+)\\s+([\\d.-]+)(.*)"));
    if (textAndBox.indexIn(s) < 0)
        return {};
    auto text = std::make_shared<TextImpl>(cs);
    auto style = std::make_shared<OverrideTorvelTextStyle>();
    QString string = textAndBox.cap(1);
    string.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text->setText(string);
    const double x1 = textAndBox.cap(2).toDouble(), y1 = textAndBox.cap(3).toDouble();
    const double x2 = textAndBox.cap(4).toDouble(), y2 = textAndBox.cap(5).toDouble();

    QRegExp font = pattern(QStringLiteral("Font\\s+\\(.+\\)"));
    if (font.indexIn(s) >= 0) {
        bool ok = false;
        const TorvelTextStyleData data = MapBasicStyleTranslator::styleDataFromString(font.cap(0), ok);
        // The parsed font data replaces the whole style data, so this has to come before the
        // clauses below, which write their own settings on top. If parsing fails, the defaults
        // stay.
        if (ok)
            style->setData(data);
    }
    TorvelTextStyleData &data = style->data();
    render::TextRenderer &renderer = data.textRendererRef();

    QRegExp justify = pattern(QStringLiteral("Justify\\s+([\\w]+)"));
    if (justify.indexIn(s) >= 0) {
        const QString word = justify.cap(1);
        if (word.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
            renderer.setAlignment(Qt::AlignLeft);
        else if (word.compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0)
            renderer.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        else if (word.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
            renderer.setAlignment(Qt::AlignRight);
    }

    QRegExp spacing = pattern(QStringLiteral("Spacing\\s+([\\d.-]+)"));
    if (spacing.indexIn(s) >= 0) {
        const double v = spacing.cap(1).toDouble();
        // Compares with the exact steps 1.5 and 2; other factors become single spacing, unlike the
        // ranges used by the MIF reader.
        renderer.setLineSpace(qFuzzyCompare(v, 1.5) ? render::TextRenderer::OneAndHalf
                                  : qFuzzyCompare(v, 2.0) ? render::TextRenderer::Double
                                                          : render::TextRenderer::Single);
    }

    // Without a callout the line end is the start point, as for a new text.
    bool lineEndSet = false;
    QRegExp callout = pattern(QStringLiteral("Label\\s+Line\\s+(simple|arrow|)\\s+([\\d.-]+)\\s+([\\d.-]+)"));
    if (callout.indexIn(s) >= 0) {
        const QString word = callout.cap(1).toLower();
        data.setLinePointer(word == QLatin1String("simple") ? render::Callout::SimpleLine
                                : word == QLatin1String("arrow") ? render::Callout::ArrowLine
                                                                 : render::Callout::NoLine);
        text->setLineEndPoint(QPointF(callout.cap(2).toDouble(), callout.cap(3).toDouble()));
        lineEndSet = true;
    }

    QRegExp pen = pattern(QStringLiteral("Pen\\s+\\((.+)\\)"));
    if (pen.indexIn(s) >= 0) {
        const MapBasicStyleTranslator translator{render::StyleTranslationRules(0)};
        std::shared_ptr<render::Style> line(translator.styleFromString(pen.cap(0)));
        // Line styles of another class are ignored, and the style data keeps the line it had.
        if (auto torvelLine = std::dynamic_pointer_cast<TorvelLineStyle>(line))
            data.setLineStyle(torvelLine);
    }

    const QRectF box = QRectF(x1, y1, x2 - x1, y2 - y1).normalized();
    // The box is set with angle 0 because the numbers describe the unturned text. The default line
    // end needs the start point of that box, and the turn comes last, once box and line end are in
    // place.
    text->defineByMBR(box, 0, box.height());
    if (!lineEndSet)
        text->setLineEndPoint(text->startPoint());
    QRegExp angle = pattern(QStringLiteral("Angle\\s+([\\d.-]+)"));
    text->setAngle(angle.indexIn(s) >= 0 ? angle.cap(1).toDouble() : 0.0, TextImpl::TransformInnerCallout);
    return {text, style};
}

// A JSON error gives an empty list. Valid JSON that holds no readable text still gives two
// entries, both with null pointers, so callers have to check the pointers and not just the length.
QVariantList DbTextConverter::textObjectFromDbValue(const QVariant &value, const cs::CoordSystemPtr &cs)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    const TextConverter::TextStyle text = TextConverter().jsonObjectToText(document.object(), cs);
    return {QVariant::fromValue(SerializablePtr(text.first)), QVariant::fromValue(SerializablePtr(text.second))};
}

// Returns a piece of SQL: the bare word NULL for anything that is not a text, otherwise the JSON
// in single quotes.
QString DbTextConverter::variantToDBText(const QVariant &geometry, const QVariant &style)
{
    const TextConverter::TextStyle text = textStyleOf(geometry, style);
    if (!text.first)
        return QStringLiteral("NULL");
    QString json = compactJson(TextConverter().textToJsonObject(text));
    // A single quote inside the literal would end it, so it is doubled: O'Neil becomes O''Neil.
    json.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + json + QLatin1Char('\'');
}

// Gives the JSON without SQL quoting. Unlike variantToDBText it separates two cases: a missing or
// null geometry gives an invalid variant, while a geometry of another kind throws
// std::logic_error.
QVariant DbTextConverter::variantFromInternalObject(const QVariant &geometry, const QVariant &style)
{
    const TextConverter::TextStyle text = textStyleOf(geometry, style);
    if (text.first)
        return compactJson(TextConverter().textToJsonObject(text));
    if (geometry.userType() == qMetaTypeId<SerializablePtr>() && geometry.value<SerializablePtr>())
        throw std::logic_error(QCoreApplication::translate("QObject", "Неподдерживаемый тип геометрии").toStdString());
    return {};
}

} // namespace norvia::geometry
