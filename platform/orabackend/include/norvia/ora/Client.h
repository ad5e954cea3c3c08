#pragma once
// Our own Oracle client interface: environment, connections, statements with
// named binds, result sets with column descriptions, object types and
// objects (SDO_GEOMETRY and its parts), dates and the client's exception.
// The work is done by one process-wide backend; the default one has no
// client behind it, so its environment start throws "Oracle client not
// available". Tests install their own backends (platform/orabackend/testing).
//
// Results are read whole when a statement executes, so an open result set
// stays valid while other statements run on the same connection; calls on
// one connection are serialised, whatever thread makes them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <variant>

namespace norvia::ora {

// The client's error: what() is the ORA text ("ORA-00942: table or view does not exist").
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString &text);
    // The number of the ORA text; 0 when the text carries none.
    int code() const;
};

struct Date
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool isNull() const { return year == 0 && month == 0 && day == 0; }
    bool operator==(const Date &other) const;
    // "YYYY-MM-DD HH:MM:SS".
    QString toText() const;
    // Null for a text not in that form.
    static Date fromText(const QString &text);
};

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// A column value or an object attribute: NULL, text, number, 64-bit integer,
// date, object (or collection) or raw bytes.
using Value = std::variant<std::monostate, QString, double, qint64, Date, ObjectPtr, QByteArray>;

bool isNull(const Value &value);
// Numbers of either kind as double; 0 for anything else.
double toDouble(const Value &value);
// Oracle's constructor notation of a value: 'it''s', 12, NULL, SDO_POINT_TYPE(1, 2, NULL).
QString toText(const Value &value);

// An object type: its attributes in order, or the elements of a collection.
class TypeInfo
{
public:
    TypeInfo() = default;
    TypeInfo(QString name, QStringList attributes, bool collection);

    const QString &name() const { return m_name; }
    const QStringList &attributes() const { return m_attributes; }
    bool isCollection() const { return m_collection; }
    int attributeIndex(const QString &attribute) const;

    // The types the client knows: SDO_GEOMETRY, SDO_POINT_TYPE, SDO_ELEM_INFO_ARRAY,
    // SDO_ORDINATE_ARRAY (as Oracle Spatial defines them). Throws ORA-04043 for another name.
    static TypeInfo find(const QString &name);

private:
    QString m_name;
    QStringList m_attributes;
    bool m_collection = false;
};

// An instance of an object type; a collection holds its elements instead of attributes.
class Object
{
public:
    explicit Object(TypeInfo type);

    const TypeInfo &type() const { return m_type; }
    // Throws for a name the type lacks.
    const Value &attribute(const QString &name) const;
    void setAttribute(const QString &name, Value value);
    // Collections.
    const QVector<Value> &elements() const { return m_values; }
    void append(Value value) { m_values.append(std::move(value)); }

    // Constructor notation, as Oracle writes it.
    QString toText() const;
    // Reads constructor notation ("SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)");
    // throws ora::Exception for a text that is none or names an unknown type.
    static ObjectPtr fromText(const QString &text);

private:
    TypeInfo m_type;
    QVector<Value> m_values;
};

// Column data-type codes and property flags as the client reports them.
enum TypeCode {
    TypeNumeric = 1,
    TypeDate = 3,
    TypeText = 4,
    TypeLong = 5,
    TypeLob = 7,
    TypeTimestamp = 9,
    TypeRaw = 11,
    TypeObject = 12,
    TypeCollection = 13,
    TypeBoolean = 15
};
enum ColumnProperty { PropIdentity = 1, PropGeneratedAlways = 2, PropGeneratedByDefaultOnNull = 4 };

struct Column
{
    QString name;
    int type = TypeText;
    QString sqlType;
    int size = 0;
    int precision = 0;
    int scale = 0;
    unsigned properties = 0;
};

// The type a bound value is sent as; a NULL keeps its type.
enum class BindType { Text, Double, BigInt, Date, Object, Raw };

struct Bind
{
    QString name;
    BindType type = BindType::Text;
    // Read when the statement executes.
    std::shared_ptr<const Value> value;
};

struct ResultData
{
    QVector<Column> columns;
    QVector<QVector<Value>> rows;
};

struct ExecResult
{
    // Null for a statement that returns no rows.
    std::shared_ptr<const ResultData> result;
    quint64 affectedRows = 0;
};

// A backend's connection.
class Session
{
public:
    virtual ~Session();
    virtual ExecResult execute(const QString &sql, const QVector<Bind> &binds) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual QString serverVersion() const = 0;
};

class Backend
{
public:
    virtual ~Backend();
    // The client environment of the process (threaded, per-thread error context).
    virtual void startEnvironment() = 0;
    virtual void cleanupEnvironment() = 0;
    virtual std::shared_ptr<Session> connect(const QString &connectString, const QString &user,
                                             const QString &password) = 0;
};

// The backend every connection goes through; null restores the default one.
void installBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> installedBackend();

// Starts are counted: the environment is cleaned up with the last.
class Environment
{
public:
    static void initialize();
    static void cleanup();
    static int starts();
};

class Statement;

// Copies share one connection, which closes with the last copy.
class Connection
{
public:
    Connection() = default;
    Connection(const QString &connectString, const QString &user, const QString &password);

    bool isNull() const { return !m_shared; }
    void commit();
    void rollback();
    QString serverVersion() const;
    TypeInfo typeInfo(const QString &name) const { return TypeInfo::find(name); }

private:
    friend class Statement;
    struct Shared
    {
        std::shared_ptr<Session> session;
        std::recursive_mutex mutex;
    };
    Shared &shared() const;
    std::shared_ptr<Shared> m_shared;
};

class Resultset
{
public:
    Resultset() = default;

    // Moves to the next row; false after the last.
    bool next();
    // 1 for the first row; 0 before it.
    unsigned currentRow() const;
    unsigned columnCount() const;
    // Columns count from 1.
    const Column &column(unsigned index) const;
    // Throws ora::Exception for a name that is no column.
    unsigned columnIndex(const QString &name) const;
    bool isNull(unsigned index) const;
    const Value &value(unsigned index) const;

private:
    friend class Statement;
    struct Cursor
    {
        std::shared_ptr<const ResultData> data;
        int row = 0;
    };
    explicit Resultset(std::shared_ptr<const ResultData> data);
    const QVector<Value> &row() const;
    std::shared_ptr<Cursor> m_cursor;
};

class Statement
{
public:
    explicit Statement(const Connection &connection);

    // Forgets the binds of an earlier text.
    void prepare(const QString &sql);
    void execute();
    void execute(const QString &sql);
    // A bound name may be bound again only when rebinding is allowed.
    void setAllowRebinding(bool allow) { m_allowRebinding = allow; }
    // The holder's value is read when the statement executes; NULL binds a typed NULL.
    void bind(const QString &name, std::shared_ptr<const Value> holder, BindType type);

    const QString &sql() const { return m_sql; }
    // Empty before a query ran.
    Resultset resultset() const;
    quint64 affectedRows() const { return m_affected; }
    Connection connection() const { return m_connection; }

private:
    Connection m_connection;
    QString m_sql;
    QVector<Bind> m_binds;
    bool m_allowRebinding = false;
    std::shared_ptr<const ResultData> m_result;
    quint64 m_affected = 0;
};

} // namespace norvia::ora
