#pragma once
// One feature as scripts see it: attributes by name in schema order, then
// the geometry under "+geometry" and the style under "+style". Copies share
// one record.

#include <norvia/dp/Feature.h>

#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace norvia::python::core::dp {

class Feature
{
public:
    static const QString GeometryKey;
    static const QString StyleKey;

    Feature();
    // An empty pointer gives an empty record.
    explicit Feature(const std::shared_ptr<norvia::dp::Feature> &feature);

    int size() const;
    QStringList keys() const;
    bool contains(int index) const { return index >= 0 && index < size(); }
    bool contains(const QString &key) const { return keyToIndex(key) < size(); }
    // size() when no entry has the key.
    int keyToIndex(const QString &key) const;
    // std::runtime_error "Index out of bounds." outside 0 … size()-1.
    QString indexToKey(int index) const;
    // The caller checks the index or key first.
    QVariant value(int index) const;
    QVariant value(const QString &key) const { return value(keyToIndex(key)); }
    void setValue(int index, const QVariant &value) const;
    // Appends the entry when no entry has the key.
    void setValue(const QString &key, const QVariant &value) const;
    bool hasGeometry() const { return contains(GeometryKey); }
    bool hasStyle() const { return contains(StyleKey); }

    int id() const;
    void setId(int id);
    // The framework's id: invalid for a record made by a script without one.
    const norvia::dp::FeatureId &featureId() const { return m_data->id; }

    // The record's entries written into a framework feature: attributes by
    // name, the geometry and style by their keys; an entry the feature's
    // schema has no place for is refused (std::runtime_error naming the
    // table), so that nothing a script wrote is dropped unseen.
    void writeInto(norvia::dp::Feature &feature, const QString &tableName) const;
    // A new framework feature of the schema with the record's entries, without an id.
    std::shared_ptr<norvia::dp::Feature> toFeature(const norvia::dp::TableSchema &schema,
                                                   const QString &tableName) const;

    // Scripts see ids as integers: permanent ones as they are, the transient
    // ones of features not yet saved as negative numbers (TransientInteger.h).
    static int fromFeatureId(const norvia::dp::FeatureId &id);
    static norvia::dp::FeatureId toFeatureId(int value);

private:
    struct Data
    {
        QVector<QPair<QString, QVariant>> entries;
        norvia::dp::FeatureId id;
    };
    std::shared_ptr<Data> m_data;
};

} // namespace norvia::python::core::dp
