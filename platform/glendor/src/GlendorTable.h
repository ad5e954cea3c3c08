#pragma once
// One TAB table as the "Glendor" module serves it: opened read-only through
// the TAB provider from its saved files, its schema as the engine declares
// tables, its rows with values in the engine's forms. Rowids are the TAB
// record numbers plus one (record numbers start at 0). A scan after the
// files were saved again reads them anew (a changed structure is refused:
// the engine keeps the columns it was declared with).
//
// Everything here may throw; the module turns exceptions into SQLite's
// error texts. Needs no Qt application object.

#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/TableSchema.h>

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <memory>
#include <utility>
#include <vector>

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
    quint64 rowCount();
    dp::CursorPtr scan();
    // Puts the feature's value of the column into the result.
    void deliver(const dp::Feature &feature, int column, sqlite3_context *context) const;
    static sqlite3_int64 rowid(const dp::Feature &feature);

private:
    void open();
    // The TAB set's files with their sizes and times, to see a new save.
    QStringList stamps() const;
    void reopenIfSaved();

    QString m_path;
    QStringList m_stamps;
    dp::DataSourcePtr m_source;
    std::shared_ptr<TabTable> m_table;
    std::vector<std::pair<dp::DataSourcePtr, std::shared_ptr<TabTable>>> m_retired;
    dp::TableSchema m_schema;
    std::unique_ptr<engine::EngineCache> m_cache;
};

} // namespace norvia::glendor
