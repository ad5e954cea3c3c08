#pragma once
// An Oracle table worked on through a TAB file linked to it: reads answer
// from the local copy; a save writes the edits into Oracle (keyed by the
// table's unique column), then brings the copy up to date: rebuilt from
// Oracle when Oracle makes values of its own (a read-only column), else the
// same edits. Once Oracle has committed, a copy that cannot be brought up to
// date does not fail the save: it is called stale, and the next save
// rebuilds it.

#include <norvia/oracle/OracleDatabaseObject.h>

#include <norvia/tab/provider/TabLinkedObject.h>

namespace norvia {

class OracleLinkedObject : public dp::TabLinkedObject, public OracleDatabaseObject
{
    Q_OBJECT
public:
    OracleLinkedObject(const std::shared_ptr<const dp::SqlTabObjectDefinition> &definition,
                       dp::DataProvider &linkedProvider, const std::shared_ptr<OracleDataSource> &source);
    ~OracleLinkedObject() override;

    dp::DataObjectDefinitionPtr definition() const override { return dp::TabLinkedObject::definition(); }
    // The attribute of that name in the table's Oracle schema.
    dp::AttributeDefinitionPtr getDefinitionOracleField(const dp::TableSchema *schema,
                                                        const QString &name) const override;
    bool isStale() const { return m_stale; }
    // The local copy's system.
    cs::CoordSystemPtr overrideCoordSystem() const override { return dp::TabLinkedObject::coordSystem(); }

protected:
    dp::FeatureIdMap save_impl(const dp::SaveInfo &info) override;

private:
    // The local copy and its link header written afresh from Oracle.
    dp::FeatureIdMap rebuildLocalCopy();

    dp::TableSchema m_oracleSchema;
    bool m_stale = false;
};

} // namespace norvia
