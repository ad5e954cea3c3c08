/*
 * Carries out the client interface on top of one installed backend, which supplies the environment
 * and the sessions. A connection gets its session from that backend, and a statement sends its
 * text and binds through the session under the connection's lock. The rows come back as one shared
 * block of data, over which result sets move their own cursors. Values and objects are turned into
 * constructor notation and read back from it by a recursive reader. The backend and the count of
 * environment starts are process-wide and guarded by one mutex.
 */
#include <norvia/ora/Client.h>

#include <QRegularExpression>

#include <mutex>

namespace norvia::ora {

namespace {

QString unknownType(const QString &name)
{
    return QStringLiteral("ORA-04043: object %1 does not exist").arg(name);
}

// The client that is not here.
class NoClientBackend : public Backend
{
public:
    // Environment::initialize() passes this exception on before it counts the start, so the count
    // stays as it was and there is nothing to clean up.
    void startEnvironment() override { throw Exception(QStringLiteral("Oracle client not available")); }
    void cleanupEnvironment() override {}
    std::shared_ptr<Session> connect(const QString &, const QString &, const QString &) override
    {
        throw Exception(QStringLiteral("Oracle client not available"));
    }
};

// The mutex guards both the backend pointer and the count; code that touches either has to hold
// it.
struct Installed
{
    std::mutex mutex;
    std::shared_ptr<Backend> backend;
    int starts = 0;
};

Installed &installed()
{
    // Built on first use and, by the language's rule for local statics, only once even when
    // several threads arrive together.
    static Installed instance;
    return instance;
}

// Constructor notation, read left to right.
class NotationReader
{
public:
    explicit NotationReader(const QString &text) : m_text(text) {}

    // The first character decides what is read: a quote starts a text, a digit, sign or point a
    // number, and a word is NULL or a type name. Type names lead to object(), which calls back
    // here for each argument, so constructors nest to any depth.
    Value value()
    {
        skipBlanks();
        if (atEnd())
            fail();
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('\''))
            return text();
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.'))
            return number();
        const QString word = identifier();
        if (word.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            return std::monostate();
        return object(word.toUpper());
    }

    // Without this check a text such as "NULL)" would be accepted for its valid beginning.
    void finish()
    {
        skipBlanks();
        if (!atEnd())
            fail();
    }

private:
    // Entered with the position on the opening quote. In 'it''s' the quote after "it" is followed
    // by another, so one quote is kept and both are passed; the last quote has no partner and ends
    // the text. A text that runs out before its closing quote fails.
    Value text()
    {
        QString out;
        ++m_pos;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c != QLatin1Char('\'')) {
                out += c;
            } else if (!atEnd() && m_text.at(m_pos) == QLatin1Char('\'')) {
                out += c;
                ++m_pos;
            } else {
                return out;
            }
        }
        fail();
    }

    Value number()
    {
        const int start = m_pos;
        while (!atEnd() && (m_text.at(m_pos).isDigit() || QStringLiteral("+-.eE").contains(m_text.at(m_pos))))
            ++m_pos;
        bool ok = false;
        const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
        if (!ok)
            fail();
        return v;
    }

    QString identifier()
    {
        const int start = m_pos;
        while (!atEnd() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_') ||
                            m_text.at(m_pos) == QLatin1Char('.')))
            ++m_pos;
        // Nothing was read, so the character starts no value at all. This is also where the ")" of
        // "(1,)" ends up.
        if (start == m_pos)
            fail();
        QString word = m_text.mid(start, m_pos - start);
        const int dot = word.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? word : word.mid(dot + 1); // MDSYS.SDO_GEOMETRY
    }

    Value object(const QString &typeName)
    {
        // The type is looked up before the parenthesis is expected, so an unknown word is reported
        // as ORA-04043 and not as a syntax error.
        const TypeInfo type = TypeInfo::find(typeName);
        auto result = std::make_shared<Object>(type);
        expect(QLatin1Char('('));
        QVector<Value> values;
        skipBlanks();
        // An empty argument list has to be caught here, because value() would fail on the closing
        // parenthesis.
        if (!atEnd() && m_text.at(m_pos) == QLatin1Char(')')) {
            ++m_pos;
        } else {
            for (;;) {
                values.append(value());
                skipBlanks();
                if (atEnd())
                    fail();
                const QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char(')'))
                    break;
                if (c != QLatin1Char(','))
                    fail();
            }
        }
        if (type.isCollection()) {
            for (Value &v : values)
                result->append(std::move(v));
        } else {
            // A collection takes any number of elements, an object exactly one value per
            // attribute: SDO_POINT_TYPE(1, 2) brings 2 for 3 and is refused.
            if (values.size() != type.attributes().size())
                throw Exception(QStringLiteral("ORA-02315: incorrect number of arguments for default constructor"));
            for (int i = 0; i < values.size(); ++i)
                result->setAttribute(type.attributes().at(i), std::move(values[i]));
        }
        return result;
    }

    void expect(QChar c)
    {
        skipBlanks();
        if (atEnd() || m_text.at(m_pos) != c)
            fail();
        ++m_pos;
    }
    void skipBlanks()
    {
        while (!atEnd() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Marked noreturn so that text() can end in it without returning a value.
    [[noreturn]] void fail() const
    {
        throw Exception(QStringLiteral("ORA-00907: missing right parenthesis in %1").arg(m_text));
    }

    // A reference, not a copy: the text has to outlive the reader.
    const QString &m_text;
    int m_pos = 0;
};

} // namespace

Exception::Exception(const QString &text) : std::runtime_error(text.toStdString()) {}

// The leading zeros go in the conversion: "ORA-00942: ..." gives 942. The pattern is anchored, so
// an ORA number later in the text is not found.
int Exception::code() const
{
    static const QRegularExpression ora(QStringLiteral("^ORA-(\\d+)"));
    const QRegularExpressionMatch match = ora.match(QString::fromUtf8(what()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool Date::operator==(const Date &other) const
{
    return year == other.year && month == other.month && day == other.day && hour == other.hour &&
           minute == other.minute && second == other.second;
}

QString Date::toText() const
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

Date Date::fromText(const QString &text)
{
    // The time may be missing, may follow a blank or a T, and may lack seconds. Groups that did
    // not take part are captured as empty texts, which toInt() turns into 0, so "09:30" after the
    // day gives second 0.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d)(?:[ T](\\d\\d):(\\d\\d)(?::(\\d\\d))?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
            m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()};
}

bool isNull(const Value &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return true;
    // An empty object pointer counts as NULL as well; toText() relies on this when it dereferences
    // the pointer.
    if (const auto *object = std::get_if<ObjectPtr>(&value))
        return !*object;
    return false;
}

double toDouble(const Value &value)
{
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *i = std::get_if<qint64>(&value))
        return double(*i);
    return 0;
}

QString toText(const Value &value)
{
    if (isNull(value))
        return QStringLiteral("NULL");
    // Quotes are doubled, which the reader's text() undoes: it's becomes 'it''s'.
    if (const auto *s = std::get_if<QString>(&value))
        return QLatin1Char('\'') + QString(*s).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    // 17 significant digits are enough to read back the same double, at the price of 0.1 showing
    // as 0.10000000000000001.
    if (const auto *d = std::get_if<double>(&value))
        return QString::number(*d, 'g', 17);
    if (const auto *i = std::get_if<qint64>(&value))
        return QString::number(*i);
    if (const auto *date = std::get_if<Date>(&value))
        return QStringLiteral("TO_DATE('%1', 'YYYY-MM-DD HH24:MI:SS')").arg(date->toText());
    if (const auto *object = std::get_if<ObjectPtr>(&value))
        return (*object)->toText();
    // Raw bytes are the one alternative left, so std::get cannot throw here. The bytes 0A FF give
    // HEXTORAW('0AFF').
    return QStringLiteral("HEXTORAW('%1')").arg(QString::fromLatin1(std::get<QByteArray>(value).toHex().toUpper()));
}

TypeInfo::TypeInfo(QString name, QStringList attributes, bool collection)
    : m_name(std::move(name)), m_attributes(std::move(attributes)), m_collection(collection)
{
}

// Only the argument is put in upper case, so a type's attribute names have to be stored in upper
// case to be found. The result is -1 for an unknown name.
int TypeInfo::attributeIndex(const QString &attribute) const
{
    return m_attributes.indexOf(attribute.toUpper());
}

// The order of the attributes is the order of the constructor's arguments, in reading as well as
// in writing, so it must not be changed.
TypeInfo TypeInfo::find(const QString &name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("SDO_GEOMETRY"))
        return TypeInfo(upper, {QStringLiteral("SDO_GTYPE"), QStringLiteral("SDO_SRID"), QStringLiteral("SDO_POINT"),
                                QStringLiteral("SDO_ELEM_INFO"), QStringLiteral("SDO_ORDINATES")},
                        false);
    if (upper == QLatin1String("SDO_POINT_TYPE"))
        return TypeInfo(upper, {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}, false);
    if (upper == QLatin1String("SDO_ELEM_INFO_ARRAY") || upper == QLatin1String("SDO_ORDINATE_ARRAY"))
        return TypeInfo(upper, {}, true);
    throw Exception(unknownType(name));
}

Object::Object(TypeInfo type) : m_type(std::move(type))
{
    // One NULL per attribute from the start, which keeps every index from attributeIndex() valid
    // in m_values. A collection starts empty and grows by append().
    if (!m_type.isCollection())
        m_values.resize(m_type.attributes().size());
}

const Value &Object::attribute(const QString &name) const
{
    const int index = m_type.attributeIndex(name);
    if (index < 0)
        throw Exception(QStringLiteral("ORA-22806: not an object or REF: %1.%2").arg(m_type.name(), name));
    return m_values.at(index);
}

void Object::setAttribute(const QString &name, Value value)
{
    const int index = m_type.attributeIndex(name);
    if (index < 0)
        throw Exception(QStringLiteral("ORA-22806: not an object or REF: %1.%2").arg(m_type.name(), name));
    m_values[index] = std::move(value);
}

QString Object::toText() const
{
    QStringList parts;
    // The qualifier is needed: inside the class the plain name finds the member toText(), which
    // takes no argument.
    for (const Value &v : m_values)
        parts << ora::toText(v);
    return m_type.name() + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

// The whole text must be one constructor. A bare number, a quoted text or NULL is valid notation
// but no object, and gets ORA-00932.
ObjectPtr Object::fromText(const QString &text)
{
    NotationReader reader(text);
    const Value v = reader.value();
    reader.finish();
    const auto *object = std::get_if<ObjectPtr>(&v);
    if (!object)
        throw Exception(QStringLiteral("ORA-00932: inconsistent datatypes: expected an object, got %1").arg(text));
    return *object;
}

Session::~Session() = default;
Backend::~Backend() = default;

// Connections already open hold their own session, so the change shows only in later ones.
void installBackend(std::shared_ptr<Backend> backend)
{
    std::lock_guard<std::mutex> lock(installed().mutex);
    installed().backend = std::move(backend);
}

std::shared_ptr<Backend> installedBackend()
{
    std::lock_guard<std::mutex> lock(installed().mutex);
    // Covers both the first use and a reset to null: the default backend is made when it is next
    // asked for.
    if (!installed().backend)
        installed().backend = std::make_shared<NoClientBackend>();
    return installed().backend;
}

void Environment::initialize()
{
    // Fetched before the lock is taken, because installedBackend() locks the same mutex and that
    // mutex is not recursive.
    const std::shared_ptr<Backend> backend = installedBackend();
    std::lock_guard<std::mutex> lock(installed().mutex);
    // The environment starts under the lock, so a second thread waits until it is ready. If the
    // start throws, the count is not raised and the next call tries again.
    if (installed().starts == 0)
        backend->startEnvironment();
    ++installed().starts;
}

void Environment::cleanup()
{
    const std::shared_ptr<Backend> backend = installedBackend();
    std::lock_guard<std::mutex> lock(installed().mutex);
    // A cleanup without a matching start is ignored, which keeps the count from going below 0.
    if (installed().starts == 0)
        return;
    if (--installed().starts == 0)
        backend->cleanupEnvironment();
}

int Environment::starts()
{
    std::lock_guard<std::mutex> lock(installed().mutex);
    return installed().starts;
}

Connection::Connection(const QString &connectString, const QString &user, const QString &password)
    : m_shared(std::make_shared<Shared>())
{
    // If the backend throws here, the constructor fails as a whole, so no connection is left with
    // an empty session.
    m_shared->session = installedBackend()->connect(connectString, user, password);
}

// The methods that need a session pass through here, which turns the use of a default-constructed
// connection into ORA-03114 instead of a null dereference.
Connection::Shared &Connection::shared() const
{
    if (!m_shared)
        throw Exception(QStringLiteral("ORA-03114: not connected to ORACLE"));
    return *m_shared;
}

void Connection::commit()
{
    Shared &s = shared();
    // The mutex lives in the shared part, so copies of a connection wait for each other. It is
    // recursive, so a thread that already holds it can enter again.
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.session->commit();
}

void Connection::rollback()
{
    Shared &s = shared();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.session->rollback();
}

QString Connection::serverVersion() const
{
    Shared &s = shared();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.session->serverVersion();
}

// The cursor is shared by copies of a result set: moving one moves the others.
Resultset::Resultset(std::shared_ptr<const ResultData> data) : m_cursor(std::make_shared<Cursor>())
{
    m_cursor->data = std::move(data);
}

// The row runs from 0 before the first to size + 1 after the last and stops there. With two rows
// the calls give true, true, false, and then false again without counting on.
bool Resultset::next()
{
    if (!m_cursor || m_cursor->row > m_cursor->data->rows.size())
        return false;
    ++m_cursor->row;
    return m_cursor->row <= m_cursor->data->rows.size();
}

// Also 0 once the rows are used up, which row() takes as the sign that there is no row to read.
unsigned Resultset::currentRow() const
{
    if (!m_cursor || m_cursor->row > m_cursor->data->rows.size())
        return 0;
    return unsigned(m_cursor->row);
}

unsigned Resultset::columnCount() const
{
    return m_cursor ? unsigned(m_cursor->data->columns.size()) : 0;
}

const Column &Resultset::column(unsigned index) const
{
    if (index < 1 || index > columnCount())
        throw Exception(QStringLiteral("ORA-01007: variable not in select list: %1").arg(index));
    return m_cursor->data->columns.at(int(index) - 1);
}

// Case is ignored, and of several columns with the same name the first is returned.
unsigned Resultset::columnIndex(const QString &name) const
{
    for (unsigned i = 1; i <= columnCount(); ++i)
        if (m_cursor->data->columns.at(int(i) - 1).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw Exception(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(name));
}

const QVector<Value> &Resultset::row() const
{
    if (currentRow() == 0)
        throw Exception(QStringLiteral("ORA-01002: fetch out of sequence"));
    return m_cursor->data->rows.at(m_cursor->row - 1);
}

bool Resultset::isNull(unsigned index) const
{
    return ora::isNull(value(index));
}

const Value &Resultset::value(unsigned index) const
{
    // Called for its range check alone: a wrong index throws ORA-01007 before the row is looked
    // at. The backend has to deliver rows as wide as its column list for this check to cover the
    // access below.
    column(index);
    return row().at(int(index) - 1);
}

Statement::Statement(const Connection &connection) : m_connection(connection)
{
    // Called for its check alone, so a statement on a null connection fails here and not at its
    // first execution.
    m_connection.shared();
}

// Drops the statement's hold on the old result; result sets already handed out keep the data alive
// through their own pointers.
void Statement::prepare(const QString &sql)
{
    m_sql = sql;
    m_binds.clear();
    m_result.reset();
    m_affected = 0;
}

void Statement::execute()
{
    Connection::Shared &s = m_connection.shared();
    ExecResult result;
    {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // The lock covers only the call to the session. The binds stay afterwards, so execute()
        // can run again and picks up what the holders contain by then.
        result = s.session->execute(m_sql, m_binds);
    }
    m_result = std::move(result.result);
    m_affected = result.affectedRows;
}

// Since prepare() clears the binds, a statement with binds has to go through prepare(), bind() and
// execute() without a text, in that order.
void Statement::execute(const QString &sql)
{
    prepare(sql);
    execute();
}

void Statement::bind(const QString &name, std::shared_ptr<const Value> holder, BindType type)
{
    for (Bind &b : m_binds) {
        if (b.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (!m_allowRebinding)
                throw Exception(QStringLiteral("ORA-01036: illegal variable name/number: %1 is bound already").arg(name));
            // The bind is replaced in place, so the order in which the session receives the binds
            // does not change.
            b.value = std::move(holder);
            b.type = type;
            return;
        }
    }
    m_binds.append(Bind{name, type, std::move(holder)});
}

Resultset Statement::resultset() const
{
    // Each call makes a new cursor before the first row, so a loop has to keep one result set:
    // calling resultset().next() afresh each time would read the first row for ever.
    return m_result ? Resultset(m_result) : Resultset();
}

} // namespace norvia::ora
