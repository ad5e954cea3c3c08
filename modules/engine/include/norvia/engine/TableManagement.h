#pragma once
// What the engine keeps per table of its database: a management that the
// code mapping the table registers under the table's name, and the layout
// of the table's module (how its rows are numbered, what its geometry and
// style columns are called), which the translation rewrites by.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QString>

#include <memory>

namespace norvia::engine {

class TableManagement
{
public:
    virtual ~TableManagement();
    // Lets go of the table; true when it did.
    virtual bool detach() = 0;
    virtual QString tableName() const { return QString(); }
    virtual QString newName() const { return m_newName; }
    virtual void setNewName(const QString &name) { m_newName = name; }
    // The table's index storage has been dropped.
    virtual void dropIndices() = 0;
    virtual cs::CoordSystemPtr coordSystem() const = 0;
    // Non-null while the management still holds the object behind the table.
    virtual std::shared_ptr<void> linkedObject() const = 0;

private:
    QString m_newName;
};

struct TableLayout
{
    // How the module's rowid relates to a feature id.
    enum RowIds {
        EngineIntegers = 0, // the engine cache's integer of the id
        IdPlusOne = 1,      // the id (a 0-based record number) + 1
    };
    RowIds rowIds = EngineIntegers;
    QString geometryColumn; // empty: the engine's reserved name
    QString styleColumn;    // empty: the engine's reserved name
    // The column the selection filter reads the row ids from; empty: rowid.
    // (VirtualShape answers no rows for constraints on its rowid, but does for "PKUID".)
    QString idColumn;
};

} // namespace norvia::engine
