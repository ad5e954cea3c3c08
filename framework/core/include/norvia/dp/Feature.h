#pragma once
// A feature: one row of a table, its id and its values in schema order.

#include <norvia/dp/TableSchema.h>

#include <QBitArray>
#include <QVariant>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

namespace norvia::dp {

// A feature id is whatever the table uses (a row number, a key); a feature
// that no table has stored yet carries a transient id.
using FeatureId = QVariant;

FeatureId makeTransientFeatureId();
bool isTransientFeatureId(const FeatureId &id);

// Orders ids by value (utils::compare).
struct FeatureIdLess
{
    bool operator()(const FeatureId &a, const FeatureId &b) const;
};
using FeatureIdComparator = std::function<bool(const FeatureId &, const FeatureId &)>;

// Old feature id to new feature id: what a save or an export renumbered.
using FeatureIdMap = std::map<FeatureId, FeatureId, FeatureIdLess>;

class Feature
{
public:
    Feature(const TableSchema &schema, const FeatureId &id);
    Feature(const TableSchema &schema, const FeatureId &id, QVector<QVariant> values);

    const TableSchema &schema() const { return m_schema; }
    const FeatureId &id() const { return m_id; }
    void setId(const FeatureId &id) { m_id = id; }
    // Makes the feature what a new one of its schema and this id is: every
    // value null, nothing modified. Readers reuse a feature nobody holds.
    void reset(const FeatureId &id);
    // The same, except that the values at positions[k] (k < count; negative
    // positions skipped) stay as they are and are marked modified: a reader
    // decodes a row into the values of a feature nobody holds, then resets the rest.
    void resetKeeping(const FeatureId &id, const int *positions, int count);
    // The values in schema order, written unchecked by such a reader.
    QVariant *valuesToDecodeInto() { return m_values.data(); }

    int count() const { return m_values.size(); }
    const QVariant &getAttribute(int index) const { return m_values.at(index); }
    // Throws err::UnexpectedValue for a name the schema lacks.
    const QVariant &getAttribute(const QString &name) const;
    const QVector<QVariant> &values() const { return m_values; }

    // Stores a value and marks it modified. Unless validation is skipped the
    // value is brought to the attribute's type; err::UnexpectedType when it
    // cannot be.
    void setAttribute(int index, const QVariant &value, bool skip_validation = false);
    void setAttribute(int index, QVariant &&value, bool skip_validation = false);
    void setAttribute(const QString &name, const QVariant &value, bool skip_validation = false);
    // Swaps the stored value with `value`, unchecked, and marks it modified:
    // readers move values of the attribute's own type in, and take a reused
    // feature's values back out to decode the next row into their storage.
    void exchangeAttribute(int index, QVariant &value)
    {
        m_values[index].swap(value);
        m_modified.setBit(index);
    }
    // The same for values[k] and the value at positions[k], k < count; a
    // negative position is skipped. One call for a whole record.
    void exchangeAttributes(const int *positions, QVariant *values, int count);

    bool isModified(int index) const { return m_modified.testBit(index); }
    bool isModified() const;
    void setModified(int index, bool modified) { m_modified.setBit(index, modified); }
    void resetModified() { m_modified.fill(false); }

private:
    TableSchema m_schema;
    FeatureId m_id;
    QVector<QVariant> m_values;
    QBitArray m_modified;
};

using FeaturePtr = std::shared_ptr<Feature>;

} // namespace norvia::dp
