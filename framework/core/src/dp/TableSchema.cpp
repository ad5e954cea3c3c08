/*
 * Holds an ordered list of attribute definitions with lookup by name, and caches data derived from
 * it per C++ type. The list, both caches and their lock sit in one shared block. Changing an
 * attribute swaps in a new block instead of editing the old one, so the caches can't outlive the
 * list they were made from. ModifiedTableSchema adds, for each attribute, its position in the
 * schema it was taken from.
 */
#include <norvia/dp/TableSchema.h>

#include <norvia/utils/Exceptions.h>

#include <mutex>
#include <shared_mutex>

#include <unordered_map>
#include <utility>

namespace norvia::dp {

// The lock guards only the two caches. The attribute list needs none because it isn't changed once
// the block is in use; setAttribute relies on this too.
struct TableSchema::Data
{
    AttributeList attributes;
    // A standard lock, so that thread checkers see its ordering.
    mutable std::shared_mutex lock;
    mutable std::unordered_map<std::type_index, std::shared_ptr<const void>> plans;
    mutable std::unordered_map<std::type_index, std::shared_ptr<const QStringList>> names;
};

namespace {

// Returns the stored pointer by value, copied under the shared lock, so the caller's object stays
// alive after the lock is released. A missing key gives a null pointer.
template <class Map, class Value>
Value findIn(std::shared_mutex &lock, const Map &map, std::type_index key)
{
    std::shared_lock<std::shared_mutex> locker(lock);
    const auto it = map.find(key);
    return it == map.end() ? Value() : it->second;
}

// emplace leaves an existing entry alone. If two threads miss in findIn and both build a value,
// the first one stored wins and both get it back, so callers must go on with the returned value,
// not their own.
template <class Map, class Value>
Value storeIn(std::shared_mutex &lock, Map &map, std::type_index key, Value value)
{
    std::unique_lock<std::shared_mutex> locker(lock);
    return map.emplace(key, std::move(value)).first->second;
}

} // namespace

TableSchema::TableSchema() : m_data(std::make_shared<Data>()) {}

TableSchema::TableSchema(AttributeList attributes) : m_data(std::make_shared<Data>())
{
    m_data->attributes = std::move(attributes);
}

TableSchema::~TableSchema() = default;

int TableSchema::count() const { return m_data->attributes.size(); }

const AttributeList &TableSchema::attributes() const { return m_data->attributes; }

const AttributeDefinition &TableSchema::attribute(int index) const { return *m_data->attributes.at(index).constData(); }

const AttributeDefinitionPtr &TableSchema::attributePtr(int index) const { return m_data->attributes.at(index); }

QStringList TableSchema::names() const
{
    QStringList names;
    for (const auto &attribute : std::as_const(m_data->attributes))
        names.append(attribute->name());
    return names;
}

// Builds a new block with empty caches, so plans made for the old definition aren't reused, and
// holders of the old block still see the old list. The index must lie between 0 and count() - 1.
void TableSchema::setAttribute(int index, const AttributeDefinitionPtr &definition)
{
    auto data = std::make_shared<Data>();
    data->attributes = m_data->attributes;
    data->attributes[index] = definition;
    m_data = std::move(data);
}

int TableSchema::indexOf(const QString &name, Qt::CaseSensitivity cs) const
{
    const int index = tryIndexOf(name, cs);
    if (index < 0)
        throw err::UnexpectedValue(QStringLiteral("No attribute '%1' in the schema").arg(name));
    return index;
}

// Returns -1 where indexOf throws. With repeated names the first match wins.
int TableSchema::tryIndexOf(const QString &name, Qt::CaseSensitivity cs) const
{
    // Read through const references only: a non-const access would detach the
    // shared list and its definitions, copying them and racing with other readers.
    const AttributeList &attributes = m_data->attributes;
    for (int i = 0; i < attributes.size(); ++i) {
        if (attributes.at(i)->name().compare(name, cs) == 0)
            return i;
    }
    return -1;
}

// The result has one entry per requested name, in the same order: for attributes a, b and names b,
// x it is 1, -1.
QVector<int> TableSchema::tryIndexesOfNames(const QStringList &names, Qt::CaseSensitivity cs) const
{
    QVector<int> indexes;
    indexes.reserve(names.size());
    for (const QString &name : names)
        indexes.append(tryIndexOf(name, cs));
    return indexes;
}

// The plan's type is erased, so the key is what tells the caller which type to cast back to. Find
// and store must use the same key for it.
std::shared_ptr<const void> TableSchema::cacheFindAttributePlan(std::type_index key) const
{
    return findIn<decltype(m_data->plans), std::shared_ptr<const void>>(m_data->lock, m_data->plans, key);
}

std::shared_ptr<const void> TableSchema::cacheStoreAttributePlan(std::type_index key, std::shared_ptr<const void> plan) const
{
    return storeIn(m_data->lock, m_data->plans, key, std::move(plan));
}

std::shared_ptr<const QStringList> TableSchema::cacheFindAttributeNames(std::type_index key) const
{
    return findIn<decltype(m_data->names), std::shared_ptr<const QStringList>>(m_data->lock, m_data->names, key);
}

std::shared_ptr<const QStringList> TableSchema::cacheStoreAttributeNames(std::type_index key,
                                                                         std::shared_ptr<const QStringList> names) const
{
    return storeIn(m_data->lock, m_data->names, key, std::move(names));
}

namespace {

// Takes the attributes in the order of the names and skips unknown ones, adding to both lists
// together so they stay parallel. From a, b, c the names c, x, a give c, a with indexes 2, 0.
AttributeList projected(const TableSchema &source, const QStringList &names, Qt::CaseSensitivity cs, QVector<int> &indexes)
{
    AttributeList attributes;
    for (const QString &name : names) {
        const int index = source.tryIndexOf(name, cs);
        if (index < 0)
            continue;
        attributes.append(source.attributePtr(index));
        indexes.append(index);
    }
    return attributes;
}

} // namespace

ModifiedTableSchema::ModifiedTableSchema(const TableSchema &source, const QStringList &names, Qt::CaseSensitivity cs)
{
    QVector<int> indexes;
    // The base part is assigned in the body because projected also fills the indexes, and
    // m_indexes doesn't exist yet while the base is being constructed.
    static_cast<TableSchema &>(*this) = TableSchema(projected(source, names, cs, indexes));
    m_indexes = indexes;
}

ModifiedTableSchema::ModifiedTableSchema(const TableSchema &source) : TableSchema(source)
{
    for (int i = 0; i < source.count(); ++i)
        m_indexes.append(i);
}

// Entry i of the indexes must be the source position of attribute i; the two lists aren't compared
// here.
ModifiedTableSchema::ModifiedTableSchema(AttributeList attributes, QVector<int> indexesInSource)
    : TableSchema(std::move(attributes)), m_indexes(std::move(indexesInSource))
{
}

} // namespace norvia::dp
