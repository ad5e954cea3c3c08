#pragma once
// A database table worked on through a TAB file linked to it: queries read
// the local TAB table; after a save the database provider has the TAB file
// rebuilt from the database.

#include <norvia/dp/LinkedObject.h>
#include <norvia/render/HasStyles.h>

namespace norvia {
class TabTable;
}

namespace norvia::dp {

class TabLinkedObject : public LinkedObject,
                        public render::TableHasStyles,
                        public TableImpl<TabLinkedObject, QuerySelectAll, QuerySelectInMbr, QuerySelectInObject,
                                         QuerySelectById>
{
    Q_OBJECT
public:
    // Opens the link's TAB file through `provider`; the linked table stays
    // empty when what opens is not a TAB table.
    TabLinkedObject(const std::shared_ptr<const SqlTabObjectDefinition> &definition, DataProvider &provider,
                    const std::shared_ptr<DatabaseSource> &source);
    ~TabLinkedObject() override;

    void cleanCache(bool deferred) override;
    virtual std::shared_ptr<TabTable> tableLinked() const;

    // Ends a save the database provider committed: with the database object
    // (given when the database makes values of its own) the TAB file is
    // rebuilt from the database and the answer is empty; without one the
    // edits are saved into the TAB table.
    FeatureIdMap refreshAfterSave(const SaveInfo &info, DatabaseObject *database);

    using LinkedObject::count_impl;
    using LinkedObject::select_impl;

protected:
    render::StyleWithDataList usedStyles_impl() const override;
    TablePtr localTable() const override;

private:
    std::shared_ptr<TabTable> m_table;
};

} // namespace norvia::dp
