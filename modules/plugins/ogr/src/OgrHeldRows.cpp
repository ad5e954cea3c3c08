/*
 * Holds table rows in compact batches and plays them back one at a time. RowBatch::append writes a
 * row's id and then its values into one byte buffer, each as a tag and its payload, while styles,
 * coordinate systems and values with no compact form go to side tables and are referred to by
 * index. restore reads the bytes back in the same order, so packValue and unpackInto have to
 * change together. HeldRowsCursor walks the batches, fills one feature again and again while
 * nobody else holds it, and drops each batch once it is used up.
 */
#include "OgrHeldRows.h"

#include <norvia/ogr/OgrFieldSupport.h>

#include <norvia/decimal/QDecNumber.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/serialization/Serializable.h>

#include <cstring>
#include <typeinfo>

namespace norvia::ogr_rows {

namespace {

// The first byte of each packed value. No total length is stored, so a reader must know the
// payload of every tag to find the next value; a new tag needs a branch in both packValue and
// unpackInto.
enum Tag : char {
    Invalid,
    NullOf,     // a null of a type: its type id
    Bool,
    Int,
    LongLong,
    Double,
    Latin1Text, // length, one byte a character
    Utf16Text,  // length, two bytes a character
    NullText,   // a null string that is not a null value
    Decimal,    // flags, exponent, length, digits
    Point,      // coordinate system index, x, y
    SharedStyle,
    Other,      // index of the value kept as it is
};

// Styles shared between rows: the base styles OGR reads give, compared whole.
bool isSharedStyleKind(const render::Style &style)
{
    // typeid compares the exact class, so an object of a class derived from one of these is not
    // shared and is kept whole as Other.
    const std::type_info &type = typeid(style);
    return type == typeid(render::PointStyleImpl) || type == typeid(render::LineStringStyleImpl) ||
           type == typeid(render::PolygonStyleImpl);
}

// Distinct styles held by one batch before further ones stay whole.
constexpr size_t MaxSharedStyles = 64;

// Payloads follow each other without padding, so a number may start at any address; memcpy avoids
// an unaligned read. T must have the width that was given to put.
template <class T>
T take(const char *&p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

bool fitsLatin1(const QString &text)
{
    // "é" (0xE9) fits in one byte, "Ж" (0x416) does not and sends the whole string to Utf16Text.
    for (const QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

} // namespace

template <class T>
void RowBatch::put(const T &value)
{
    m_bytes.append(reinterpret_cast<const char *>(&value), int(sizeof value));
}

// Gives the index of an equal style, adding it if it is new. The result is -1 for null, for a kind
// that is not shared and for a new style once 64 are held; the caller then keeps the value whole.
int RowBatch::styleIndex(const render::StylePtr &style)
{
    if (!style || !isSharedStyleKind(*style))
        return -1;
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (typeid(*m_styles[i]) == typeid(*style) && m_styles[i]->isEqual(style.get()))
            return int(i);
    if (m_styles.size() >= MaxSharedStyles)
        return -1;
    m_styles.push_back(render::clonedStyle(style));
    return int(m_styles.size() - 1);
}

int RowBatch::systemIndex(const geometry::PointImpl &point)
{
    // Compared without taking a reference to the system: workers share it.
    for (size_t i = 0; i < m_systemPoints.size(); ++i)
        if (point.sharesCoordSystemWith(*m_systemPoints[i]))
            return int(i);
    // The index is stored in one byte: 255 entries use the indexes 0 to 254.
    if (m_systemPoints.size() >= 255)
        return -1;
    // The point at (0, 0) serves only to carry the coordinate system, for the comparison above and
    // for unpackInto.
    m_systemPoints.push_back(std::make_unique<geometry::PointImpl>(point.coordSystem(), 0, 0));
    return int(m_systemPoints.size() - 1);
}

void RowBatch::append(const dp::Feature &feature)
{
    // Taken before anything is packed, so entry i is where the id of row i starts.
    m_offsets.push_back(quint32(m_bytes.size()));
    packValue(feature.id());
    for (const QVariant &value : feature.values())
        packValue(value);
    // Room for a batch of rows like the first: the bytes then grow without copies.
    if (m_offsets.size() == 1)
        m_bytes.reserve(m_bytes.size() * ExpectedRows);
}

void RowBatch::packValue(const QVariant &value)
{
    // The index is written before the push, when the size of m_others is still the position the
    // value will get.
    const auto keepAsItIs = [&] {
        m_bytes.append(char(Other));
        put(quint32(m_others.size()));
        m_others.push_back(value);
    };
    if (!value.isValid()) {
        m_bytes.append(char(Invalid));
        return;
    }
    const int type = value.userType();
    // In Qt 5 isNull() is also true for a variant that holds a null QString. The inner flag tells
    // the two apart, so such a string goes on to NullText and comes back as a string.
    if (value.data_ptr().is_null) {
        m_bytes.append(char(NullOf));
        put(qint32(type));
        return;
    }
    switch (type) {
    case QMetaType::Bool:
        m_bytes.append(char(Bool));
        m_bytes.append(char(value.toBool()));
        return;
    case QMetaType::Int:
        m_bytes.append(char(Int));
        put(qint32(value.toInt()));
        return;
    case QMetaType::LongLong:
        m_bytes.append(char(LongLong));
        put(qint64(value.toLongLong()));
        return;
    case QMetaType::Double:
        m_bytes.append(char(Double));
        put(value.toDouble());
        return;
    case QMetaType::QString: {
        const QString *text = static_cast<const QString *>(value.constData());
        if (text->isNull()) {
            m_bytes.append(char(NullText));
        } else if (fitsLatin1(*text)) {
            m_bytes.append(char(Latin1Text));
            put(quint32(text->size()));
            const int at = m_bytes.size();
            m_bytes.resize(at + text->size());
            // The pointer is fetched after resize(), which may move the buffer.
            char *out = m_bytes.data() + at;
            for (const QChar c : *text)
                *out++ = char(c.unicode());
        } else {
            m_bytes.append(char(Utf16Text));
            put(quint32(text->size()));
            m_bytes.append(reinterpret_cast<const char *>(text->utf16()), text->size() * 2);
        }
        return;
    }
    default:
        break;
    }
    if (type == qMetaTypeId<QDecNumber>()) {
        const QDecNumber *number = static_cast<const QDecNumber *>(value.constData());
        const std::string &digits = number->coefficient();
        // The length is stored as quint16, so a longer coefficient cannot be packed.
        if (digits.size() > 0xffff) {
            keepAsItIs();
            return;
        }
        m_bytes.append(char(Decimal));
        // Bit 1 marks NaN and bit 2 a negative number: 2 is an ordinary negative, 3 a NaN with the
        // sign set.
        m_bytes.append(char((number->isNaN() ? 1 : 0) | (number->isNegative() ? 2 : 0)));
        put(qint32(number->exponent()));
        put(quint16(digits.size()));
        m_bytes.append(digits.data(), int(digits.size()));
        return;
    }
    if (type == qMetaTypeId<serialization::SerializablePtr>()) {
        // A reference into the variant, so the shared pointer is not copied and its count is not
        // touched.
        const auto &object = *static_cast<const serialization::SerializablePtr *>(value.constData());
        // The exact kind first: the cast through the geometry's virtual base costs more.
        if (const auto *point = object && typeid(*object) == typeid(geometry::PointImpl)
                                    ? dynamic_cast<const geometry::PointImpl *>(object.get())
                                    : nullptr) {
            // Without a free index the point falls through: it is no style either, so it ends in
            // keepAsItIs.
            const int system = systemIndex(*point);
            if (system >= 0) {
                m_bytes.append(char(Point));
                m_bytes.append(char(quint8(system)));
                put(point->x());
                put(point->y());
                return;
            }
        }
        if (const int style = styleIndex(std::dynamic_pointer_cast<render::Style>(object)); style >= 0) {
            m_bytes.append(char(SharedStyle));
            put(quint16(style));
            return;
        }
    }
    keepAsItIs();
}

namespace {

// Text into the string `value` holds when nobody else holds it: its buffer serves row after row.
QString *reusableText(QVariant &value, int size)
{
    // A null string is refused, as is one whose buffer another QString shares, since writing
    // characters into it is only meant for this value. The caller then builds a new string.
    if (value.userType() != QMetaType::QString)
        return nullptr;
    auto *text = static_cast<QString *>(value.data());
    if (text->isNull() || !text->isDetached())
        return nullptr;
    text->resize(size);
    return text;
}

} // namespace

// Reads one value and leaves p exactly behind it, which is what lets restore call it in a row. The
// old content of value matters only as storage that may be used again.
void RowBatch::unpackInto(const char *&p, QVariant &value) const
{
    switch (Tag(*p++)) {
    case Invalid:
        value = QVariant();
        return;
    case NullOf:
        value = QVariant(QVariant::Type(take<qint32>(p)));
        return;
    case Bool:
        value = QVariant(bool(*p++));
        return;
    case Int:
        value = QVariant(int(take<qint32>(p)));
        return;
    case LongLong:
        value = QVariant(qlonglong(take<qint64>(p)));
        return;
    case Double:
        value = QVariant(take<double>(p));
        return;
    case Latin1Text: {
        const int size = int(take<quint32>(p));
        if (QString *text = reusableText(value, size)) {
            QChar *out = text->data();
            for (int i = 0; i < size; ++i)
                out[i] = QLatin1Char(p[i]);
        } else {
            value = QString::fromLatin1(p, size);
        }
        p += size;
        return;
    }
    case Utf16Text: {
        const int size = int(take<quint32>(p));
        QString *text = reusableText(value, size);
        if (!text) {
            // The characters are left unset because the memcpy below fills them all. The size is
            // at least 1 here, as an empty string passes fitsLatin1.
            value = QString(size, Qt::Uninitialized);
            text = static_cast<QString *>(value.data());
        }
        std::memcpy(text->data(), p, size_t(size) * 2);
        p += size * 2;
        return;
    }
    case NullText:
        value = QVariant(QString());
        return;
    case Decimal: {
        const char flags = *p++;
        const int exponent = take<qint32>(p);
        const int size = take<quint16>(p);
        const std::string_view digits(p, size_t(size));
        p += size;
        // The number is rewritten in place only if no other variant shares it; otherwise a new one
        // is made, so a copy taken from an earlier row keeps its digits.
        if (value.userType() == qMetaTypeId<QDecNumber>() && value.isDetached())
            static_cast<QDecNumber *>(value.data())->setParts(flags & 1, flags & 2, digits, exponent);
        else
            value = QVariant::fromValue(QDecNumber::fromParts(flags & 1, flags & 2, std::string(digits), exponent));
        return;
    }
    case Point: {
        const geometry::PointImpl &system = *m_systemPoints[quint8(*p++)];
        const double x = take<double>(p);
        const double y = take<double>(p);
        if (geometry::PointImpl *held = reusablePoint(value, system.coordSystem()))
            held->setPoint(QPointF(x, y));
        else
            storeInPlace(value, serialization::SerializablePtr(std::make_shared<geometry::PointImpl>(system.coordSystem(), x, y)));
        return;
    }
    case SharedStyle:
        // Styles pass through clonedStyle on the way in and again here, so the row is not handed
        // the batch's own entry.
        storeInPlace(value, serialization::SerializablePtr(render::clonedStyle(m_styles[take<quint16>(p)])));
        return;
    case Other:
        value = m_others[take<quint32>(p)];
        return;
    }
    value = QVariant();
}

void RowBatch::restore(int row, dp::Feature &feature) const
{
    // The row is not checked: it must be from 0 to count() - 1. The feature must have as many
    // attributes as the packed one, since its count decides how many values are read.
    const char *p = m_bytes.constData() + m_offsets[size_t(row)];
    QVariant id;
    unpackInto(p, id);
    feature.setId(id);
    // Into the values of the last row: those of registered types are rewritten in place.
    QVariant *values = feature.valuesToDecodeInto();
    for (int i = 0, count = feature.count(); i < count; ++i)
        unpackInto(p, values[i]);
    // Comes last, so that filling the feature does not count as an edit of it.
    feature.resetModified();
}

HeldRowsCursor::HeldRowsCursor(dp::TableSchema schema, RowBatches batches)
    : m_schema(std::move(schema)), m_batches(std::move(batches))
{
}

// Moves to the next row, passing over empty batches. With batches of 2 and 0 rows, two calls
// return true; the third drops both batches and returns false.
bool HeldRowsCursor::moveNext()
{
    m_current = false;
    while (m_batch < m_batches.size()) {
        if (++m_row < m_batches[m_batch].count()) {
            // If a consumer kept the feature of the last row, a new one is made, so the kept one
            // does not change under it.
            if (!m_feature || m_feature.use_count() > 1)
                m_feature = std::make_shared<dp::Feature>(m_schema, dp::FeatureId());
            m_batches[m_batch].restore(m_row, *m_feature);
            m_current = true;
            return true;
        }
        // An empty batch takes the place of the used one, which frees its bytes and side tables
        // before the next batch is read.
        m_batches[m_batch] = RowBatch();
        ++m_batch;
        m_row = -1;
    }
    return false;
}

bool HeldRowsCursor::atEnd() const
{
    // Still false while the last row is current; it turns true only with the moveNext() that finds
    // no further row.
    return m_batch >= m_batches.size();
}

} // namespace norvia::ogr_rows
