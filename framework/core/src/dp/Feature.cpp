#include <norvia/dp/Feature.h>

#include <norvia/utils/Compare.h>
#include <norvia/utils/Exceptions.h>

#include <QUuid>

#include <cstring>

namespace norvia::dp {

FeatureId makeTransientFeatureId()
{
    return QVariant::fromValue(QUuid::createUuid());
}

bool isTransientFeatureId(const FeatureId &id)
{
    return id.userType() == qMetaTypeId<QUuid>();
}

bool FeatureIdLess::operator()(const FeatureId &a, const FeatureId &b) const
{
    return utils::compare(a, b) < 0;
}

Feature::Feature(const TableSchema &schema, const FeatureId &id)
    : Feature(schema, id, QVector<QVariant>(schema.count()))
{
}

Feature::Feature(const TableSchema &schema, const FeatureId &id, QVector<QVariant> values)
    : m_schema(schema), m_id(id), m_values(std::move(values)), m_modified(schema.count())
{
    m_values.resize(schema.count());
}

void Feature::resetKeeping(const FeatureId &id, const int *positions, int count)
{
    m_id = id;
    const int n = m_values.size();
    if (n == 0)
        return;
    // The change bits are the kept positions; everything else is cleared.
    m_modified.clearBit(0);
    auto *bits = reinterpret_cast<uchar *>(const_cast<char *>(m_modified.bits()));
    std::memset(bits, 0, size_t((n + 7) / 8));
    for (int k = 0; k < count; ++k) {
        const int at = positions[k];
        if (at >= 0 && at < n)
            bits[at >> 3] |= uchar(1u << (at & 7));
    }
    QVariant *own = m_values.data();
    for (int i = 0; i < n; ++i) {
        if (!(bits[i >> 3] & (1u << (i & 7))) && own[i].isValid())
            own[i].clear();
    }
}

void Feature::reset(const FeatureId &id)
{
    m_id = id;
    // Readers reuse features whose values they mostly took out already: those are null.
    for (QVariant &value : m_values) {
        if (value.isValid())
            value.clear();
    }
    const int n = m_modified.size();
    if (n == 0)
        return;
    // One detach for all bits: clearBit() checks for a shared array bit by bit,
    // fill() resizes. The bits past the size are zero already and stay so.
    m_modified.clearBit(0);
    std::memset(const_cast<char *>(m_modified.bits()), 0, size_t((n + 7) / 8));
}

const QVariant &Feature::getAttribute(const QString &name) const
{
    return m_values.at(m_schema.indexOf(name));
}

void Feature::setAttribute(int index, const QVariant &value, bool skip_validation)
{
    setAttribute(index, QVariant(value), skip_validation);
}

void Feature::setAttribute(int index, QVariant &&value, bool skip_validation)
{
    if (!skip_validation) {
        // The value as given, for the message: a failed conversion clears it.
        const QVariant given = value;
        if (!m_schema.attribute(index).normalizeValue(value)) {
            throw err::UnexpectedType(QStringLiteral("Value %3 of type %1 does not fit attribute '%2'")
                                          .arg(QString::fromLatin1(given.typeName()), m_schema.attribute(index).name(),
                                               given.toString()));
        }
    }
    m_values[index] = std::move(value);
    m_modified.setBit(index);
}

void Feature::setAttribute(const QString &name, const QVariant &value, bool skip_validation)
{
    setAttribute(m_schema.indexOf(name), value, skip_validation);
}

void Feature::exchangeAttributes(const int *positions, QVariant *values, int count)
{
    if (m_values.isEmpty())
        return;
    QVariant *own = m_values.data();
    // Detached once (setBit), then the bits are set in place: setBit checks for sharing bit by bit.
    m_modified.setBit(0, m_modified.testBit(0));
    auto *bits = reinterpret_cast<uchar *>(const_cast<char *>(m_modified.bits()));
    for (int k = 0; k < count; ++k) {
        const int at = positions[k];
        if (at < 0)
            continue;
        own[at].swap(values[k]);
        bits[at >> 3] |= uchar(1u << (at & 7));
    }
}

bool Feature::isModified() const
{
    return m_modified.count(true) > 0;
}

} // namespace norvia::dp
