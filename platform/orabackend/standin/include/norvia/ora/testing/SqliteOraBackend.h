#pragma once
// What SQLite shares with Oracle, on a real file: plain selects and DML with
// named binds, under Oracle's transaction rules (no autocommit: the first
// DML after a commit or rollback opens a transaction; "SET TRANSACTION READ
// WRITE" inside an open one fails with ORA-01453; a commit before and after
// every DDL statement; a failing statement undoes only itself).
//
// Declared types become the client's type codes: NUMBER(p,s), FLOAT and
// INTEGER numeric, VARCHAR2(n), VARCHAR and CHAR text, DATE (kept as
// "YYYY-MM-DD HH:MM:SS"), RAW, SDO_GEOMETRY (kept as constructor text),
// CLOB and TIMESTAMP as the large-object and time-stamp codes; a generated
// column is an identity column generated always. The dictionary views
// (dual with a column user, all_tables, ...) are tables a fixture script
// makes; another schema is an attached database of its name. The DDL of an
// export runs in SQLite's forms: sequences are nothing, the key trigger
// numbers rows after their insert, spatial indexes are plain ones, and
// SDO_DIM_ARRAY, SDO_DIM_ELEMENT and SDO_CS.TO_OGC_SIMPLEFEATURE_SRS give
// their calls' text; TO_DATE reads the models an export writes; REGEXP_LIKE
// is Qt's expression.

#include <norvia/ora/Client.h>

#include <QPair>

#include <memory>

namespace norvia::ora::testing {

class SqliteOraBackend : public Backend
{
public:
    explicit SqliteOraBackend(const QString &path) : m_path(path) {}

    // "main.db;MDSYS=mdsys.db;…": the database file, then schemas attached by name.
    static std::shared_ptr<SqliteOraBackend> fromDescription(const QString &description);

    const QString &path() const { return m_path; }
    // Runs the statements of a fixture script in SQLite's own autocommit; throws std::runtime_error.
    void runScript(const QString &sql) const;
    // Every connection sees the database file `path` as the schema (mapinfo.mapinfo_mapcatalog).
    void attachSchema(const QString &schema, const QString &path);

    void startEnvironment() override {}
    void cleanupEnvironment() override {}
    std::shared_ptr<Session> connect(const QString &connectString, const QString &user,
                                     const QString &password) override;

private:
    QString m_path;
    QVector<QPair<QString, QString>> m_schemas;
};

} // namespace norvia::ora::testing
