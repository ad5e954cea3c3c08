#pragma once
// One TAB table as the "Glendor" module serves it: opened read-only through
// the TAB provider from its saved files, its schema as the engine declares
// tables, its rows with values in the engine's forms. Rowids are the TAB
// record numbers plus one (record numbers start at 0).
//
// Everything here may throw; the module turns exceptions into SQLite's
// error texts. Needs no Qt application object.

#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/TableSchema.h>

#include <QString>

#include <sqlite3.h>

#include <memory>

namespace norvia {
class TabTable;
namespace engine {
class EngineCache;
}
}

namespace norvia::glendor {

// The module's one argument: a path written bare or in single or double quotes
// (a doubled quote character inside stands for one).
QString pathFromArgument(const char *argument);

class GlendorTable
{
public:
    explicit GlendorTable(const QString &tabPath);
    ~GlendorTable();

    // "Create Table x(...)" for sqlite3_declare_vtab.
    QByteArray declaration() const;
    quint64 rowCount() const;
    dp::CursorPtr scan() const;
    // Puts the feature's value of the column into the result.
    void deliver(const dp::Feature &feature, int column, sqlite3_context *context) const;
    static sqlite3_int64 rowid(const dp::Feature &feature);

private:
    dp::DataSourcePtr m_source;
    std::shared_ptr<TabTable> m_table;
    dp::TableSchema m_schema;
    std::unique_ptr<engine::EngineCache> m_cache;
};

} // namespace norvia::glendor
