/*
 * Keeps a record as an ordered list of key and value pairs plus a feature id, and converts it from
 * and to a feature of a table. Geometry and style go under two reserved keys instead of their
 * attribute names, so scripts reach them the same way in any table. Ids are shown to scripts as
 * integers: stored features keep their number, and features not yet saved get a negative one from
 * a process-wide table at the end.
 */
#include <norvia/python/core/dp/Feature.h>

#include <norvia/dp/TableSchema.h>
#include <norvia/python/core/dp/TransientInteger.h>

#include <QHash>
#include <QMutex>
#include <QUuid>

#include <stdexcept>

namespace norvia::python::core::dp {

const QString Feature::GeometryKey = QStringLiteral("+geometry");
const QString Feature::StyleKey = QStringLiteral("+style");

Feature::Feature() : m_data(std::make_shared<Data>()) {}

// The default constructor runs first, so m_data exists even when the feature is null; the result
// is then an empty record.
Feature::Feature(const std::shared_ptr<norvia::dp::Feature> &feature) : Feature()
{
    if (!feature)
        return;
    m_data->id = feature->id();
    const norvia::dp::TableSchema &schema = feature->schema();
    // -1 means none found. Only the first geometry and the first style are kept, and they are
    // added after the loop: a schema of A, geometry, B gives the keys A, B, "+geometry". An
    // attribute without a name is left out, since no key could reach it.
    int geometryIndex = -1;
    int styleIndex = -1;
    m_data->entries.reserve(schema.count() + 2);
    for (int i = 0; i < schema.count(); ++i) {
        const norvia::dp::AttributeDefinition &definition = schema.attribute(i);
        if (dynamic_cast<const norvia::dp::GeometryAttributeDefinition *>(&definition)) {
            if (geometryIndex < 0)
                geometryIndex = i;
            continue;
        }
        if (dynamic_cast<const norvia::dp::RenditionAttributeDefinition *>(&definition)) {
            if (styleIndex < 0)
                styleIndex = i;
            continue;
        }
        if (!definition.name().isEmpty())
            m_data->entries.append({definition.name(), feature->getAttribute(i)});
    }
    if (geometryIndex >= 0)
        m_data->entries.append({GeometryKey, feature->getAttribute(geometryIndex)});
    if (styleIndex >= 0)
        m_data->entries.append({StyleKey, feature->getAttribute(styleIndex)});
}

int Feature::size() const
{
    return m_data->entries.size();
}

QStringList Feature::keys() const
{
    QStringList result;
    for (const auto &entry : m_data->entries)
        result.append(entry.first);
    return result;
}

// A missing key gives size(), not -1, so callers test for index < size(). Case matters, and the
// first of equal keys wins.
int Feature::keyToIndex(const QString &key) const
{
    for (int i = 0; i < m_data->entries.size(); ++i)
        if (m_data->entries[i].first == key)
            return i;
    return size();
}

QString Feature::indexToKey(int index) const
{
    if (!contains(index))
        throw std::runtime_error("Index out of bounds.");
    return m_data->entries[index].first;
}

// The index must be from 0 to size() - 1; unlike indexToKey, neither this nor the setter below
// checks it.
QVariant Feature::value(int index) const
{
    return m_data->entries.at(index).second;
}

void Feature::setValue(int index, const QVariant &value) const
{
    m_data->entries[index].second = value;
}

// Can be const because it changes what m_data points to and not the pointer. A new key goes to the
// end, so the indexes of existing keys stay valid.
void Feature::setValue(const QString &key, const QVariant &value) const
{
    const int index = keyToIndex(key);
    if (index < size())
        setValue(index, value);
    else
        m_data->entries.append({key, value});
}

// Attributes that no entry names are left as they are, which update relies on. An unknown key
// throws in the middle of the work, so entries before it have already been written to the feature.
void Feature::writeInto(norvia::dp::Feature &feature, const QString &tableName) const
{
    const norvia::dp::TableSchema &schema = feature.schema();
    for (const auto &entry : m_data->entries) {
        int index = -1;
        for (int i = 0; i < schema.count() && index < 0; ++i) {
            const norvia::dp::AttributeDefinition &definition = schema.attribute(i);
            const bool geometry = dynamic_cast<const norvia::dp::GeometryAttributeDefinition *>(&definition);
            const bool style = dynamic_cast<const norvia::dp::RenditionAttributeDefinition *>(&definition);
            // The reserved keys are matched by the kind of attribute, all others by exact name.
            // Using the real name of a geometry or style column as a key therefore finds nothing
            // and throws.
            if (entry.first == GeometryKey ? geometry
                : entry.first == StyleKey  ? style
                                           : !geometry && !style && definition.name() == entry.first)
                index = i;
        }
        if (index < 0)
            throw std::runtime_error(
                QStringLiteral("Table %1 has no attribute '%2'").arg(tableName, entry.first).toStdString());
        feature.setAttribute(index, entry.second);
    }
}

// The feature starts with an empty id, whatever id this record has; fields the record lacks stay
// as the new feature has them.
std::shared_ptr<norvia::dp::Feature> Feature::toFeature(const norvia::dp::TableSchema &schema,
                                                        const QString &tableName) const
{
    auto feature = std::make_shared<norvia::dp::Feature>(schema, norvia::dp::FeatureId());
    writeInto(*feature, tableName);
    return feature;
}

int Feature::id() const
{
    return fromFeatureId(m_data->id);
}

void Feature::setId(int id)
{
    m_data->id = toFeatureId(id);
}

// A wrapped integer of 7 gives -7, a transient id registered as number 3 gives -3, and a stored id
// gives its own value. The wrapped form is tested first because it already carries its number and
// needs no lookup.
int Feature::fromFeatureId(const norvia::dp::FeatureId &id)
{
    if (id.userType() == transient::metaTypeId())
        return -id.value<TransientInteger>().value;
    if (norvia::dp::isTransientFeatureId(id))
        return -transient::numberOf(id);
    return id.toInt();
}

norvia::dp::FeatureId Feature::toFeatureId(int value)
{
    return value < 0 ? transient::idOf(-value) : norvia::dp::FeatureId(value);
}

namespace transient {

namespace {

// The two maps mirror each other and are changed together under the mutex. Entries are not
// removed, so a number handed out keeps its meaning as long as the process runs.
struct Numbers
{
    QMutex mutex;
    QHash<QUuid, qint32> byId;
    QHash<qint32, QUuid> byNumber;
};

Numbers &numbers()
{
    static Numbers instance;
    return instance;
}

} // namespace

int metaTypeId()
{
    static const int id = [] {
        qRegisterMetaType<TransientInteger>();
        return qRegisterMetaType<TransientInteger>("norvia::dp::TransientInteger");
    }();
    return id;
}

qint32 numberOf(const norvia::dp::FeatureId &id)
{
    Numbers &all = numbers();
    const QUuid key = id.value<QUuid>();
    QMutexLocker lock(&all.mutex);
    auto found = all.byId.constFind(key);
    if (found != all.byId.constEnd())
        return *found;
    // Numbers start at 1, because a transient 0 could not be told from the stored id 0 once
    // negated. With two ids known the next gets 3; this stays unique only while nothing is removed
    // from the map.
    const qint32 number = all.byId.size() + 1;
    all.byId.insert(key, number);
    all.byNumber.insert(number, key);
    return number;
}

// A number that was never handed out is wrapped instead of refused: 9 comes back from
// fromFeatureId as -9, and a lookup in a table can then report it as missing.
norvia::dp::FeatureId idOf(qint32 number)
{
    Numbers &all = numbers();
    {
        QMutexLocker lock(&all.mutex);
        const auto found = all.byNumber.constFind(number);
        if (found != all.byNumber.constEnd())
            return QVariant::fromValue(*found);
    }
    // Makes sure that the type is registered before a variant of it is created.
    metaTypeId();
    return QVariant::fromValue(TransientInteger{number});
}

} // namespace transient

} // namespace norvia::python::core::dp
