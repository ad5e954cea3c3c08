#pragma once
// Selected features of one data object: the object and the ids of its selected features.

#include <norvia/dp/DataObject.h>
#include <norvia/dp/Feature.h>

#include <QList>

namespace norvia::dp {

class Selection
{
public:
    Selection() = default;
    Selection(DataObjectPtr object, QList<FeatureId> ids) : m_object(std::move(object)), m_ids(std::move(ids)) {}

    const DataObjectPtr &dataObject() const { return m_object; }
    const QList<FeatureId> &ids() const { return m_ids; }
    bool isEmpty() const { return !m_object || m_ids.isEmpty(); }

private:
    DataObjectPtr m_object;
    QList<FeatureId> m_ids;
};

} // namespace norvia::dp
