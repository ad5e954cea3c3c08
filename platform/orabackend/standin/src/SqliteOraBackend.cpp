#include <norvia/handles/Handles.h>
#include <norvia/ora/testing/SqliteOraBackend.h>

#include <QRegularExpression>

#include <sqlite3.h>

namespace norvia::ora::testing {

namespace {

using SqliteDb = norvia::handles::SqliteDatabase;
using SqliteStmt = norvia::handles::SqliteStatement;

SqliteDb open(const QString &path)
{
    // SQLite usually hands back a connection even when opening fails. The handle takes it before
    // rc is looked at, so the throw below still closes it, and the message is read while it is
    // open.
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteDb handle(db);
    if (rc != SQLITE_OK)
        throw Exception(QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified (%1)")
                            .arg(QString::fromUtf8(sqlite3_errmsg(db))));
    // Waits up to 5000 ms for a lock held by another connection to the same file before a
    // statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    return handle;
}

// SQLite's message in Oracle's numbering where one fits.
Exception oraError(sqlite3 *db)
{
    // The cases are told apart by the wording of SQLite's message, so they depend on its English
    // text.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (message.startsWith(QLatin1String("no such table")))
        return Exception(QStringLiteral("ORA-00942: table or view does not exist"));
    if (message.startsWith(QLatin1String("no such column")))
        return Exception(QStringLiteral("ORA-00904: invalid identifier (%1)").arg(message));
    if (message.startsWith(QLatin1String("UNIQUE constraint")))
        return Exception(QStringLiteral("ORA-00001: unique constraint violated (%1)").arg(message));
    if (message.startsWith(QLatin1String("NOT NULL constraint")))
        return Exception(QStringLiteral("ORA-01400: cannot insert NULL (%1)").arg(message));
    // Searched anywhere in the message, since SQLite puts the offending token first, as in: near
    // "foo": syntax error.
    if (message.contains(QLatin1String("syntax error")))
        return Exception(QStringLiteral("ORA-00900: invalid SQL statement (%1)").arg(message));
    return Exception(QStringLiteral("ORA-00604: error occurred at recursive SQL level 1 (%1)").arg(message));
}

enum class Kind { Query, Dml, Ddl, SetTransaction, Commit, Rollback };

// Decides by the first word alone, in any letter case. Whatever is not recognised counts as DML
// and therefore opens a transaction.
Kind kindOf(const QString &sql)
{
    const QString head = sql.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toLower();
    if (head == QLatin1String("select") || head == QLatin1String("with"))
        return Kind::Query;
    if (head == QLatin1String("create") || head == QLatin1String("drop") || head == QLatin1String("alter"))
        return Kind::Ddl;
    if (head == QLatin1String("commit"))
        return Kind::Commit;
    if (head == QLatin1String("rollback"))
        return Kind::Rollback;
    // simplified() folds runs of white space, so the statement is recognised when spread over
    // several lines too.
    if (head == QLatin1String("set") &&
        sql.simplified().compare(QLatin1String("SET TRANSACTION READ WRITE"), Qt::CaseInsensitive) == 0)
        return Kind::SetTransaction;
    return Kind::Dml;
}

// The client's description of a declared type.
Column describe(const QString &declared)
{
    // Captures the type word, then an optional length or precision and an optional scale, which
    // may be negative. NUMBER(10,2) gives NUMBER, 10 and 2; a group that is absent converts to 0,
    // so plain NUMBER has precision 0 and scale 0.
    static const QRegularExpression form(QStringLiteral("^\\s*([A-Za-z_0-9]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(-?\\d+)\\s*)?\\))?"));
    const QRegularExpressionMatch m = form.match(declared);
    Column column;
    const QString type = m.captured(1).toUpper();
    const int first = m.captured(2).toInt();
    const int second = m.captured(3).toInt();
    column.sqlType = type;
    if (type == QLatin1String("NUMBER") || type == QLatin1String("FLOAT") || type == QLatin1String("INTEGER")) {
        column.type = TypeNumeric;
        column.size = 22;
        if (type == QLatin1String("FLOAT")) { // binary precision, no scale, as the client reports it
            column.precision = 126;
            column.scale = -127;
        } else {
            column.precision = type == QLatin1String("INTEGER") ? 38 : first;
            column.scale = second;
        }
    } else if (type == QLatin1String("VARCHAR2") || type == QLatin1String("VARCHAR") || type == QLatin1String("CHAR")) {
        column.type = TypeText;
        column.size = first;
    } else if (type == QLatin1String("DATE")) {
        column.type = TypeDate;
        column.size = 7;
    } else if (type == QLatin1String("RAW")) {
        column.type = TypeRaw;
        column.size = first;
    } else if (type == QLatin1String("SDO_GEOMETRY")) {
        column.type = TypeObject;
    } else if (type == QLatin1String("CLOB") || type == QLatin1String("BLOB")) {
        column.type = TypeLob;
    } else if (type.startsWith(QLatin1String("TIMESTAMP"))) {
        column.type = TypeTimestamp;
    } else {
        // An unknown type is read as text under its own name. An empty declaration, which an
        // expression column has, becomes VARCHAR2 until run sees the first value.
        column.type = TypeText;
        column.sqlType = type.isEmpty() ? QStringLiteral("VARCHAR2") : type;
    }
    return column;
}

// Looks the column up by its origin, the name in the table rather than the alias in the query. An
// expression has no table or origin and is not generated.
bool isGenerated(sqlite3 *db, const char *database, const char *table, const char *origin)
{
    if (!table || !origin)
        return false;
    const QString sql = QStringLiteral("PRAGMA \"%1\".table_xinfo(\"%2\")")
                            .arg(QString::fromUtf8(database ? database : "main"), QString::fromUtf8(table));
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
        return false;
    SqliteStmt stmt(raw);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const char *name = reinterpret_cast<const char *>(sqlite3_column_text(raw, 1));
        if (name && sqlite3_stricmp(name, origin) == 0)
            return sqlite3_column_int(raw, 6) >= 2; // 2 virtual, 3 stored generated
    }
    return false;
}

Value readValue(sqlite3_stmt *stmt, int i, const Column &column)
{
    // The storage class is asked for first, because SQLite leaves it undefined once a value has
    // been converted by one of the reading calls.
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL)
        return std::monostate();
    // The declared type picks the conversion and the storage class refines it: in a numeric column
    // a stored 5 comes back as qint64 and 5.5 as double.
    switch (column.type) {
    case TypeNumeric:
        if (storage == SQLITE_INTEGER)
            return qint64(sqlite3_column_int64(stmt, i));
        return sqlite3_column_double(stmt, i);
    case TypeDate:
        return Date::fromText(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
    case TypeObject:
        return Object::fromText(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
    case TypeRaw:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
    default:
        // A large-object column can hold either kind, so a stored blob comes back as bytes and
        // anything else as text.
        if (storage == SQLITE_BLOB)
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    }
}

// The index counts from 1, as SQLite's parameters do. Dates and objects are bound as their text,
// the same form readValue parses back.
void bindValue(sqlite3_stmt *stmt, int index, const Value &value)
{
    if (isNull(value)) {
        sqlite3_bind_null(stmt, index);
    } else if (const auto *s = std::get_if<QString>(&value)) {
        const QByteArray bytes = s->toUtf8();
        // The byte array ends with this branch, before the statement is stepped, so SQLite must
        // take its own copy; SQLITE_TRANSIENT asks for that, here and below.
        sqlite3_bind_text(stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    } else if (const auto *d = std::get_if<double>(&value)) {
        sqlite3_bind_double(stmt, index, *d);
    } else if (const auto *n = std::get_if<qint64>(&value)) {
        sqlite3_bind_int64(stmt, index, *n);
    } else if (const auto *date = std::get_if<Date>(&value)) {
        const QByteArray bytes = date->toText().toUtf8();
        sqlite3_bind_text(stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    } else if (const auto *object = std::get_if<ObjectPtr>(&value)) {
        const QByteArray bytes = (*object)->toText().toUtf8();
        sqlite3_bind_text(stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    } else {
        // The last alternative left is QByteArray; for any other, std::get throws
        // std::bad_variant_access.
        const QByteArray &bytes = std::get<QByteArray>(value);
        sqlite3_bind_blob(stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    }
}

// Oracle's DDL and Spatial calls in the forms SQLite runs: a sequence is
// nothing (the key trigger numbers rows itself), the key trigger one that
// fills an empty key after the insert, the object type SDO_GEOMETRY a
// declared type, a spatial index a plain one, the MDSYS and SDO_CS
// constructors and REGEXP_LIKE functions of the connection.
QString sqliteForm(const QString &sql)
{
    static const QRegularExpression sequence(QStringLiteral("^\\s*create\\s+sequence\\s"),
                                             QRegularExpression::CaseInsensitiveOption);
    // A harmless statement keeps the path through run the same. The session still treats it as
    // DDL, because it takes the kind from the Oracle text.
    if (sequence.match(sql).hasMatch())
        return QStringLiteral("select 1");
    // Captures the trigger's name, the table and the key column. Only this exact shape, a single
    // select of nextval into the key, is rewritten; another trigger goes on to the replacements
    // below.
    static const QRegularExpression trigger(
        QStringLiteral("^\\s*create\\s+or\\s+replace\\s+trigger\\s+(\\S+)\\s+before\\s+insert\\s+on\\s+(\\S+)\\s+for\\s+each\\s+row\\s+"
                       "begin\\s+select\\s+\\S+\\.nextval\\s+into\\s+:new\\.(\\S+)\\s+from\\s+dual;\\s*end;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // SQLite triggers cannot assign to new, so the row is updated after its insert. With a highest
    // key of 7 the new row gets 8; in an empty table max is null and coalesce makes the key 1. A
    // row that brings its own key keeps it.
    if (const QRegularExpressionMatch m = trigger.match(sql); m.hasMatch())
        return QStringLiteral("create trigger %1 after insert on %2 for each row when new.%3 is null begin "
                              "update %2 set %3 = (select coalesce(max(%3), 0) + 1 from %2) where rowid = new.rowid; end")
            .arg(m.captured(1), m.captured(2), m.captured(3));
    QString text = sql;
    static const QRegularExpression spatialIndex(QStringLiteral("\\s+INDEXTYPE\\s+IS\\s+MDSYS\\.SPATIAL_INDEX"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression qualified(QStringLiteral("\\b(?:MDSYS|SDO_CS)\\.(SDO_GEOMETRY|SDO_DIM_ARRAY|SDO_DIM_ELEMENT|"
                                                             "TO_OGC_SIMPLEFEATURE_SRS)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Without the clause the statement is an ordinary create index on the same column.
    text.remove(spatialIndex);
    // SQLite has no schema-qualified function calls, so the prefix goes and the bare name finds
    // the function that addFunctions registered, or serves as the declared type.
    text.replace(qualified, QStringLiteral("\\1"));
    return text;
}

// A constructor call as the text of its value: SDO_DIM_ELEMENT('X', -180, 180, 0.005).
void constructorText(sqlite3_context *context, int count, sqlite3_value **values)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[i])));
        switch (sqlite3_value_type(values[i])) {
        case SQLITE_NULL:
            parts << QStringLiteral("NULL");
            break;
        case SQLITE_TEXT:
            // Text with a parenthesis is taken as the result of a nested constructor and stays
            // bare, so SDO_DIM_ARRAY(SDO_DIM_ELEMENT('X', -180, 180, 0.005)) comes back in the
            // same form. Other text is quoted again, with inner quotes doubled.
            parts << (text.contains(QLatin1Char('(')) ? text
                                                      : QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
                                                            QLatin1Char('\''));
            break;
        default:
            parts << text;
        }
    }
    // The function's name comes in as user data, which lets one callback serve each constructor
    // registered in addFunctions.
    const QByteArray name(static_cast<const char *>(sqlite3_user_data(context)));
    const QByteArray result = QString::fromLatin1(name).append(QLatin1Char('(')).append(parts.join(QStringLiteral(", "))).append(QLatin1Char(')')).toUtf8();
    sqlite3_result_text(context, result.constData(), result.size(), SQLITE_TRANSIENT);
}

// Hands its argument back unchanged, so the spatial reference text is stored as it was given.
void sameText(sqlite3_context *context, int, sqlite3_value **values)
{
    sqlite3_result_value(context, values[0]);
}

// Matches anywhere in the text, not only the whole of it: the pattern b+ gives 1 for abbc.
void regexpLike(sqlite3_context *context, int, sqlite3_value **values)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[0])));
    const QRegularExpression pattern(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[1]))));
    sqlite3_result_int(context, pattern.match(text).hasMatch() ? 1 : 0);
}

// TO_DATE of the models an export writes, as the stand-in keeps dates: "YYYY-MM-DD HH:MM:SS".
void toDate(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[0])));
    const QString model = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[1]))).toUpper();
    // Only the place of HH24 in the model matters; the text is neither parsed nor reordered, so it
    // must already be in the kept order. 13:45:00 with HH24:MI:SS becomes 0001-01-01 13:45:00,
    // 2024-03-05 with YYYY-MM-DD becomes 2024-03-05 00:00:00, and a model with date and time
    // passes through.
    const QString date = model.startsWith(QLatin1String("HH24")) ? QStringLiteral("0001-01-01 ") + text
                         : model.contains(QLatin1String("HH24"))  ? text
                                                                  : text + QStringLiteral(" 00:00:00");
    const QByteArray bytes = date.toUtf8();
    sqlite3_result_text(context, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
}

// Functions belong to one connection, so each session's connection needs this call before its
// first statement.
void addFunctions(sqlite3 *db)
{
    sqlite3_create_function(db, "TO_DATE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, toDate, nullptr, nullptr);
    static const char *constructors[] = {"SDO_DIM_ARRAY", "SDO_DIM_ELEMENT"};
    // The count of -1 accepts any number of arguments. The user data points to string literals,
    // which outlive every connection.
    for (const char *name : constructors)
        sqlite3_create_function(db, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, const_cast<char *>(name), constructorText,
                                nullptr, nullptr);
    sqlite3_create_function(db, "TO_OGC_SIMPLEFEATURE_SRS", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sameText,
                            nullptr, nullptr);
    sqlite3_create_function(db, "REGEXP_LIKE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, regexpLike, nullptr,
                            nullptr);
}

// Owns its connection. Sessions of one backend share the database files but not transactions.
class SqliteSession : public Session
{
public:
    explicit SqliteSession(SqliteDb db) : m_db(std::move(db)) {}
    ~SqliteSession() override
    {
        // Uncommitted work is dropped when the session ends. The result is ignored because a
        // destructor must not throw; m_db closes the connection afterwards.
        if (inTransaction())
            sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    ExecResult execute(const QString &oracle, const QVector<Bind> &binds) override
    {
        const QString sql = sqliteForm(oracle);
        // Classified by the Oracle text, not the rewritten one: create sequence has become a
        // select by now but must still commit like DDL.
        switch (kindOf(oracle)) {
        case Kind::Commit:
            commit();
            return {};
        case Kind::Rollback:
            rollback();
            return {};
        case Kind::SetTransaction:
            if (inTransaction())
                throw Exception(QStringLiteral("ORA-01453: SET TRANSACTION must be first statement of transaction"));
            plain("BEGIN");
            return {};
        case Kind::Ddl: {
            // Ends the caller's open transaction first. If the DDL then fails, the work committed
            // here stays committed.
            commit();
            ExecResult result = run(sql, binds);
            commit();
            return result;
        }
        case Kind::Dml:
            // The transaction stays open after the statement, also when it fails, so earlier
            // changes can still be committed or rolled back.
            if (!inTransaction())
                plain("BEGIN");
            return run(sql, binds);
        case Kind::Query:
            break;
        }
        return run(sql, binds);
    }

    void commit() override
    {
        // SQLite reports an error for COMMIT or ROLLBACK outside a transaction, while the client
        // may call either at any time; with none open, both do nothing.
        if (inTransaction())
            plain("COMMIT");
    }
    void rollback() override
    {
        if (inTransaction())
            plain("ROLLBACK");
    }
    QString serverVersion() const override
    {
        return QStringLiteral("SQLite %1 standing in for Oracle").arg(QString::fromLatin1(sqlite3_libversion()));
    }

private:
    // SQLite switches autocommit off between BEGIN and the end of the transaction. It can also
    // roll back by itself after some errors, which a flag kept here would miss.
    bool inTransaction() const { return sqlite3_get_autocommit(m_db.get()) == 0; }

    void plain(const char *sql)
    {
        if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw oraError(m_db.get());
    }

    // Prepares, binds, describes the columns, then reads all rows into memory. The statement is
    // therefore finished on return, and no open cursor is left to get in the way of a later
    // commit.
    ExecResult run(const QString &sql, const QVector<Bind> &binds)
    {
        sqlite3 *db = m_db.get();
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
            throw oraError(db);
        SqliteStmt stmt(raw);
        // Goes through the statement's parameters, not the binds: a name used twice has one index,
        // and binds the statement does not use are ignored.
        for (int i = 1; i <= sqlite3_bind_parameter_count(raw); ++i) {
            const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(raw, i));
            // SQLite's parameter name includes its prefix, so a bind must be named :id, not id, to
            // match. Case does not matter, and the first match wins.
            const auto bind = std::find_if(binds.begin(), binds.end(), [&](const Bind &b) {
                return b.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            // A bind with no value set counts as unbound; one that holds a null value is bound as
            // NULL.
            if (bind == binds.end() || !bind->value)
                throw Exception(QStringLiteral("ORA-01008: not all variables bound (%1)").arg(name));
            bindValue(raw, i, *bind->value);
        }
        auto data = std::make_shared<ResultData>();
        const int count = sqlite3_column_count(raw);
        for (int i = 0; i < count; ++i) {
            // Null for an expression such as count(*), which describe then takes as an empty
            // declaration.
            const char *declared = sqlite3_column_decltype(raw, i);
            Column column = describe(QString::fromUtf8(declared ? declared : ""));
            column.name = QString::fromUtf8(sqlite3_column_name(raw, i));
            if (isGenerated(db, sqlite3_column_database_name(raw, i), sqlite3_column_table_name(raw, i),
                            sqlite3_column_origin_name(raw, i)))
                column.properties = PropIdentity | PropGeneratedAlways;
            data->columns.append(column);
        }
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            QVector<Value> row;
            for (int i = 0; i < count; ++i) {
                Column &column = data->columns[i];
                // The row is appended only after its last column, so the list is still empty for
                // the whole first row. The reference writes the new type into the result's
                // description, and later rows are read by it.
                if (!sqlite3_column_decltype(raw, i) && data->rows.isEmpty())
                    column = untyped(raw, i, column);
                row.append(readValue(raw, i, column));
            }
            data->rows.append(std::move(row));
        }
        if (rc != SQLITE_DONE)
            throw oraError(db);
        // No columns means the statement returns no rows, so the data pointer is null.
        // sqlite3_changes leaves out what triggers change: one inserted row counts as 1 even when
        // the key trigger updates it.
        if (count == 0)
            return ExecResult{nullptr, quint64(sqlite3_changes(db))};
        return ExecResult{data, quint64(data->rows.size())};
    }

    // An expression column takes its kind from its first value.
    static Column untyped(sqlite3_stmt *stmt, int i, Column column)
    {
        // A count of 3 makes the column NUMBER. Text or NULL in the first row leaves the VARCHAR2
        // that describe chose.
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            column.type = TypeNumeric;
            column.sqlType = QStringLiteral("NUMBER");
            break;
        case SQLITE_BLOB:
            column.type = TypeRaw;
            column.sqlType = QStringLiteral("RAW");
            break;
        default:
            break;
        }
        return column;
    }

    SqliteDb m_db;
};

} // namespace

void SqliteOraBackend::runScript(const QString &sql) const
{
    // A connection of its own, without the attached schemas or the functions of addFunctions, and
    // the script is not rewritten: it must be plain SQLite.
    SqliteDb db = open(m_path);
    char *error = nullptr;
    if (sqlite3_exec(db.get(), sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the message; the owner frees it when the block is left, after the text
        // has been copied for the exception.
        const norvia::handles::SqliteText owned(error);
        const std::string text = error ? error : "fixture script failed";
        throw std::runtime_error(text);
    }
}

std::shared_ptr<SqliteOraBackend> SqliteOraBackend::fromDescription(const QString &description)
{
    // Empty parts are skipped, so a trailing semicolon does no harm, and a description with
    // nothing else in it gives a null pointer.
    const QStringList parts = description.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    auto backend = std::make_shared<SqliteOraBackend>(parts.first());
    for (const QString &part : parts.mid(1)) {
        const int equals = part.indexOf(QLatin1Char('='));
        // Splits at the first equals sign: MDSYS=mdsys.db gives schema MDSYS and path mdsys.db,
        // and later signs stay in the path. A part with no sign, or with nothing before it, is
        // skipped.
        if (equals > 0)
            backend->attachSchema(part.left(equals), part.mid(equals + 1));
    }
    return backend;
}

void SqliteOraBackend::attachSchema(const QString &schema, const QString &path)
{
    // Only noted here; connect does the attaching, so sessions already open do not see a schema
    // added later.
    m_schemas.append({schema, path});
}

// The connect string, user and password are ignored: each call opens a new connection to the same
// file.
std::shared_ptr<Session> SqliteOraBackend::connect(const QString &, const QString &, const QString &)
{
    SqliteDb db = open(m_path);
    addFunctions(db.get());
    // Attachments last only as long as their connection, so they are made anew each time. SQLite
    // refuses a name already in use, so a schema listed twice makes connect throw.
    for (const auto &schema : m_schemas) {
        const QString sql = QStringLiteral("ATTACH DATABASE '%1' AS \"%2\"")
                                .arg(QString(schema.second).replace(QLatin1Char('\''), QLatin1String("''")), schema.first);
        if (sqlite3_exec(db.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw oraError(db.get());
    }
    return std::make_shared<SqliteSession>(std::move(db));
}

} // namespace norvia::ora::testing
