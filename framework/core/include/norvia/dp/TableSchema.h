#pragma once
// The schema of a table: its attribute definitions in column order. Copies
// share one immutable list and one cache of attribute plans; changing a
// copy detaches it (with an empty cache).

#include <norvia/dp/AttributeDefinition.h>

#include <QStringList>
#include <QVector>

#include <memory>
#include <typeindex>
#include <vector>

namespace norvia::dp {

// An attribute of one definition class with its position in the schema.
template <class T>
struct AttributePlanItem
{
    int position;
    const T *definition;
};

template <class T>
using AttributePlan = std::shared_ptr<const std::vector<AttributePlanItem<T>>>;

class TableSchema
{
public:
    TableSchema();
    explicit TableSchema(AttributeList attributes);
    virtual ~TableSchema();
    TableSchema(const TableSchema &) = default;
    TableSchema &operator=(const TableSchema &) = default;

    int count() const;
    bool isEmpty() const { return count() == 0; }
    const AttributeList &attributes() const;
    const AttributeDefinition &attribute(int index) const;
    const AttributeDefinitionPtr &attributePtr(int index) const;
    QStringList names() const;
    // Replaces one definition (detaching this schema).
    void setAttribute(int index, const AttributeDefinitionPtr &definition);

    // The index of the attribute of that name; indexOf throws
    // err::UnexpectedValue where tryIndexOf answers -1.
    int indexOf(const QString &name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    int tryIndexOf(const QString &name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    QVector<int> tryIndexesOfNames(const QStringList &names, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    // The per-schema cache behind attributePlan and attributeNames. Safe from
    // any thread; a store of a key already present keeps (and answers) the first value.
    std::shared_ptr<const void> cacheFindAttributePlan(std::type_index key) const;
    std::shared_ptr<const void> cacheStoreAttributePlan(std::type_index key, std::shared_ptr<const void> plan) const;
    std::shared_ptr<const QStringList> cacheFindAttributeNames(std::type_index key) const;
    std::shared_ptr<const QStringList> cacheStoreAttributeNames(std::type_index key,
                                                                std::shared_ptr<const QStringList> names) const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

// The attributes of class T with their positions, computed once per schema.
template <class T>
AttributePlan<T> attributePlan(const TableSchema &schema)
{
    if (schema.isEmpty())
        return std::make_shared<const std::vector<AttributePlanItem<T>>>();
    const std::type_index key(typeid(T));
    if (auto found = schema.cacheFindAttributePlan(key))
        return std::static_pointer_cast<const std::vector<AttributePlanItem<T>>>(found);
    auto plan = std::make_shared<std::vector<AttributePlanItem<T>>>();
    for (int i = 0; i < schema.count(); ++i) {
        if (const T *definition = dynamic_cast<const T *>(&schema.attribute(i)))
            plan->push_back({i, definition});
    }
    return std::static_pointer_cast<const std::vector<AttributePlanItem<T>>>(
        schema.cacheStoreAttributePlan(key, std::move(plan)));
}

// The names of the attributes of class T, computed once per schema.
template <class T>
std::shared_ptr<const QStringList> attributeNames(const TableSchema &schema)
{
    if (schema.isEmpty())
        return std::make_shared<const QStringList>();
    const std::type_index key(typeid(T));
    if (auto found = schema.cacheFindAttributeNames(key))
        return found;
    auto names = std::make_shared<QStringList>();
    for (const auto &item : *attributePlan<T>(schema))
        names->append(item.definition->name());
    return schema.cacheStoreAttributeNames(key, std::move(names));
}

// A schema derived from another: each attribute knows the index of the
// attribute it came from in the source schema (-1 for a new one).
class ModifiedTableSchema : public TableSchema
{
public:
    ModifiedTableSchema() = default;
    // The source's attributes of those names, in the order of the names;
    // names the source lacks are left out.
    ModifiedTableSchema(const TableSchema &source, const QStringList &names, Qt::CaseSensitivity cs);
    // The whole source, each attribute from itself.
    explicit ModifiedTableSchema(const TableSchema &source);
    ModifiedTableSchema(AttributeList attributes, QVector<int> indexesInSource);

    int indexInSource(int index) const { return m_indexes.value(index, -1); }
    const QVector<int> &indexesInSource() const { return m_indexes; }
    void setIndexesInSource(const QVector<int> &indexes) { m_indexes = indexes; }

private:
    QVector<int> m_indexes;
};

} // namespace norvia::dp
