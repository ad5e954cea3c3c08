#pragma once
// Records a script hands over one at a time (a Python iterable read as the
// table pulls): an edit or export reads each record when it needs it, and
// whatever the reading throws ends the edit or export whole.

#include <norvia/dp/Cursor.h>
#include <norvia/python/core/dp/Feature.h>
#include <norvia/utils/Iterator.h>

#include <functional>

namespace norvia::python::core::dp {

using RecordCursor = utils::Iterator<Feature>;

// The records as framework features, each made from its record when the
// consumer steps to it.
class RecordFeatures : public norvia::dp::Cursor
{
public:
    using Maker = std::function<norvia::dp::FeaturePtr(const Feature &)>;
    RecordFeatures(RecordCursor &records, Maker make) : m_records(records), m_make(std::move(make)) {}

    norvia::dp::FeaturePtr item() const override { return m_current; }
    bool moveNext() override;
    bool atEnd() const override { return m_records.atEnd(); }

private:
    RecordCursor &m_records;
    Maker m_make;
    norvia::dp::FeaturePtr m_current;
};

} // namespace norvia::python::core::dp
