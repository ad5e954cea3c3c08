/*
 * Converts geometry elements to flat entries of type name, coordinate system name and JSON text,
 * and back. toEntry feeds an element's values through Encoder, and fromEntry creates an empty
 * element by kind and fills it through Decoder. Foreign or unknown types are reported as null,
 * whereas a known type with malformed values throws WorkspaceError. The coordinate system name
 * travels in its own entry field, outside the JSON.
 */
#include <norvia/gui/mxp/GeometryElements.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace norvia::gui::mxp {

namespace {

// Stored types carry a prefix: a framework geometry archived under its own
// type name ("Rectangle" among them) is never taken for an element.
const QString TypePrefix = QStringLiteral("mxp:");

// These keys are part of the stored text. After a rename, old values would look absent and
// silently turn into defaults, because the decoder accepts missing keys.
const QString EnvelopeKey = QStringLiteral("envelope");
const QString XRadiusKey = QStringLiteral("xRadius");
const QString YRadiusKey = QStringLiteral("yRadius");
const QString StartAngleKey = QStringLiteral("startAngle");
const QString EndAngleKey = QStringLiteral("endAngle");
const QString PointsKey = QStringLiteral("points");
const QString AngleKey = QStringLiteral("angle");
const QString TextKey = QStringLiteral("text");

// The match is exact and case-sensitive, and the strings must equal those returned by kind(). A
// new element type needs a branch here, and also in toEntry and fromEntry if it has values of its
// own.
GeometryElementUPtr makeElement(const QString &kind)
{
    if (kind == QLatin1String("Rectangle"))
        return std::make_unique<Rectangle>();
    if (kind == QLatin1String("Ellipse"))
        return std::make_unique<Ellipse>();
    if (kind == QLatin1String("RoundRectangle"))
        return std::make_unique<RoundRectangle>();
    if (kind == QLatin1String("Arc"))
        return std::make_unique<Arc>();
    if (kind == QLatin1String("Text"))
        return std::make_unique<Text>();
    return nullptr;
}

// Collects one element's values in a JSON object. The kind is kept just for error messages.
class Encoder
{
public:
    explicit Encoder(const GeometryElement &element) : m_kind(element.kind()) {}

    // JSON has no NaN or infinity, and Qt would write them as null, which Decoder then rejects.
    // Throwing here stops the save instead of leaving an entry that cannot be read.
    QJsonValue number(double value) const
    {
        if (!std::isfinite(value))
            throw WorkspaceError(QStringLiteral("элемент геометрии '%1': число не конечно").arg(m_kind));
        return value;
    }
    void number(const QString &key, double value) { m_object.insert(key, number(value)); }
    void envelope(const GMLEnvelope &e)
    {
        m_object.insert(EnvelopeKey, QJsonArray{number(e.c1), number(e.c2), number(e.c3), number(e.c4)});
    }
    void points(const QVector<QPointF> &points)
    {
        QJsonArray list;
        for (const QPointF &p : points)
            list.append(QJsonArray{number(p.x()), number(p.y())});
        m_object.insert(PointsKey, list);
    }
    void string(const QString &key, const QString &value) { m_object.insert(key, value); }

    QString text() const { return QString::fromUtf8(QJsonDocument(m_object).toJson(QJsonDocument::Compact)); }

private:
    QString m_kind;
    QJsonObject m_object;
};

// Reads back what Encoder wrote. A missing key gives a default, while a key holding the wrong type
// of value throws.
class Decoder
{
public:
    // The kind is set before the body runs because fail() uses it in its message. Valid JSON that
    // is not an object, such as a bare array, is refused as well.
    Decoder(const QString &kind, const QString &text) : m_kind(kind)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            fail(QStringLiteral("значения не читаются"));
        m_object = document.object();
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw WorkspaceError(QStringLiteral("элемент геометрии '%1': %2").arg(m_kind, what));
    }

    double number(const QJsonValue &value, const QString &key) const
    {
        if (!value.isDouble())
            fail(QStringLiteral("'%1' не число").arg(key));
        return value.toDouble();
    }
    // For {"xRadius":5}, xRadius reads as 5 and the absent yRadius as 0.0, but {"xRadius":"5"}
    // throws because the value is a string.
    double number(const QString &key) const
    {
        return m_object.contains(key) ? number(m_object.value(key), key) : 0.0;
    }
    // Exactly n numbers.
    QJsonArray numbers(const QJsonValue &value, int n, const QString &key) const
    {
        const QJsonArray list = value.toArray();
        if (!value.isArray() || list.size() != n)
            fail(QStringLiteral("'%1' не из %2 чисел").arg(key).arg(n));
        for (const QJsonValue &item : list)
            number(item, key);
        return list;
    }
    // An absent envelope stays distinct from one made of four zeros, matching toEntry, which
    // leaves the key out when there is none.
    std::optional<GMLEnvelope> envelope() const
    {
        if (!m_object.contains(EnvelopeKey))
            return std::nullopt;
        const QJsonArray c = numbers(m_object.value(EnvelopeKey), 4, EnvelopeKey);
        return GMLEnvelope{c[0].toDouble(), c[1].toDouble(), c[2].toDouble(), c[3].toDouble()};
    }
    QVector<QPointF> points() const
    {
        // An absent list means no points. Otherwise each item must be a pair: [[1,2],[3,4]] gives
        // two points, while [[1,2],[3]] throws.
        const QJsonValue value = m_object.value(PointsKey);
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            fail(QStringLiteral("'%1' не список точек").arg(PointsKey));
        QVector<QPointF> result;
        for (const QJsonValue &item : value.toArray()) {
            const QJsonArray xy = numbers(item, 2, PointsKey);
            result.append(QPointF(xy[0].toDouble(), xy[1].toDouble()));
        }
        return result;
    }
    QString string(const QString &key) const
    {
        // An absent key gives an empty string, but an explicit null counts as a wrong type and
        // throws.
        const QJsonValue value = m_object.value(key);
        if (!value.isUndefined() && !value.isString())
            fail(QStringLiteral("'%1' не строка").arg(key));
        return value.toString();
    }

private:
    QString m_kind;
    QJsonObject m_object;
};

} // namespace

// Compares exactly, with no tolerance, so values that differ by a rounding error are unequal.
bool GMLEnvelope::operator==(const GMLEnvelope &o) const
{
    return c1 == o.c1 && c2 == o.c2 && c3 == o.c3 && c4 == o.c4;
}

GeometryElement::~GeometryElement() = default;

// These strings are stored after the prefix and looked up by makeElement, so changing one makes
// existing entries of that kind unrecognised.
QString Rectangle::kind() const { return QStringLiteral("Rectangle"); }
QString Ellipse::kind() const { return QStringLiteral("Ellipse"); }
QString RoundRectangle::kind() const { return QStringLiteral("RoundRectangle"); }
QString Arc::kind() const { return QStringLiteral("Arc"); }
QString Text::kind() const { return QStringLiteral("Text"); }

// Throws WorkspaceError if a number written to the text is not finite.
Geometry toEntry(const GeometryElement &element)
{
    Encoder out(element);
    // Kept apart from the chain below so that an element can write an envelope as well as its own
    // values.
    if (auto *boxed = dynamic_cast<const EnvelopeElement *>(&element); boxed && boxed->envelope)
        out.envelope(*boxed->envelope);
    if (auto *round = dynamic_cast<const RoundRectangle *>(&element)) {
        out.number(XRadiusKey, round->xRadius);
        out.number(YRadiusKey, round->yRadius);
    } else if (auto *arc = dynamic_cast<const Arc *>(&element)) {
        out.number(StartAngleKey, arc->startAngle);
        out.number(EndAngleKey, arc->endAngle);
    } else if (auto *text = dynamic_cast<const Text *>(&element)) {
        out.points(text->points);
        out.number(AngleKey, text->angle);
        out.string(TextKey, text->text);
    }
    return Geometry{TypePrefix + element.kind(), element.srsName, out.text()};
}

// Tests the type name only: "mxp:Arc" passes, while "Arc" and "mxp:Other" do not. The text is not
// parsed, so fromEntry can still throw for an entry accepted here.
bool isElementEntry(const Geometry &entry)
{
    return entry.typeName.startsWith(TypePrefix) && makeElement(entry.typeName.mid(TypePrefix.size()));
}

GeometryElementUPtr fromEntry(const Geometry &entry)
{
    if (!entry.typeName.startsWith(TypePrefix))
        return nullptr;
    const QString kind = entry.typeName.mid(TypePrefix.size());
    GeometryElementUPtr element = makeElement(kind);
    if (!element)
        return nullptr;
    // Parsed after the kind is known, so the text of foreign entries is never read and cannot
    // cause an error.
    const Decoder in(kind, entry.text);
    if (auto *boxed = dynamic_cast<EnvelopeElement *>(element.get()))
        boxed->envelope = in.envelope();
    if (auto *round = dynamic_cast<RoundRectangle *>(element.get())) {
        round->xRadius = in.number(XRadiusKey);
        round->yRadius = in.number(YRadiusKey);
    } else if (auto *arc = dynamic_cast<Arc *>(element.get())) {
        arc->startAngle = in.number(StartAngleKey);
        arc->endAngle = in.number(EndAngleKey);
    } else if (auto *text = dynamic_cast<Text *>(element.get())) {
        text->points = in.points();
        text->angle = in.number(AngleKey);
        text->text = in.string(TextKey);
    }
    element->srsName = entry.srsName;
    return element;
}

} // namespace norvia::gui::mxp
