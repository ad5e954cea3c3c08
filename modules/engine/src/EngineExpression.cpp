/*
 * Evaluates SQL expressions through SQLite, with one feature's attributes as the columns an
 * expression can name. For a non-empty schema the constructor creates a temporary table, fill
 * replaces its row with a feature's values, setExpression prepares a Select over it, and exec
 * returns the first column of the first row. With an empty schema there is no table and the
 * expression runs as a bare Select. Creating the table, setExpression and setError each overwrite
 * the shared validity flag and error text. The functions at the end supply a locale-aware
 * collation for SQLite.
 */
#include <norvia/engine/EngineExpression.h>

#include <norvia/engine/EngineConversions.h>

#include <norvia/Logger.h>
#include <norvia/decimal/QDecNumber.h>

#include <QCoreApplication>
#include <QLocale>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <cmath>

namespace norvia::engine {

namespace {

QString quoted(const QString &text) { return escapeString(text, '\''); }

// A date or time without a value is NULL, as its bound value is.
QString quotedOrNull(const QString &text) { return text.isEmpty() ? QStringLiteral("NULL") : quoted(text); }

int decNumberType() { return QDecNumber::registerMetaType(); }

// Null when the schema's plan for T is empty, so callers must test the pointer before reading a
// name from it.
template <class T>
const T *firstOf(const dp::TableSchema &schema)
{
    const auto plan = dp::attributePlan<T>(schema);
    return plan->empty() ? nullptr : plan->front().definition;
}

} // namespace

// A fresh UUID gives each object its own table, so several expressions can share one connection.
// An empty schema resets it to null, which the other methods and the destructor take as "no
// table".
EngineExpression::EngineExpression(QSqlDatabase database, const dp::TableSchema &schema, EngineCache *cache)
    : m_tableId(QUuid::createUuid()), m_database(database), m_query(database)
{
    if (schema.isEmpty()) {
        m_tableId = QUuid();
        return;
    }
    // An exception here does not leave the constructor: the object exists but is marked invalid,
    // so callers have to check that before use.
    try {
        createTable(schema, cache);
    } catch (const std::exception &e) {
        m_valid = false;
        m_lastError = QCoreApplication::translate("norvia::engine::EngineExpression",
                                                  "Ошибка создания таблицы для оценки выражений: ") +
                      QString::fromUtf8(e.what());
    }
    if (!m_valid)
        LOG_INFO().noquote() << "Expression creation error: " << m_lastError;
}

void EngineExpression::createTable(const dp::TableSchema &schema, EngineCache *cache)
{
    QString sql = QStringLiteral("Create Temporary Table ") + tableName();
    SchemaState state;
    for (int i = 0; i < schema.count(); ++i)
        sql += (i == 0 ? QLatin1Char('(') : QLatin1Char(',')) + toString(schema.attributePtr(i), state, cache);
    sql += QStringLiteral(");");
    QSqlQuery create(m_database);
    create.setForwardOnly(true);
    m_valid = create.exec(sql);
    m_lastError = create.lastError().text();
    if (!m_valid)
        return;
    if (const auto *g = firstOf<dp::GeometryAttributeDefinition>(schema))
        m_geoName = g->name();
    if (const auto *s = firstOf<dp::RenditionAttributeDefinition>(schema))
        m_styleName = s->name();
}

// Running the drop on m_query replaces the prepared Select, whose open read could otherwise lock
// the table. If Exists covers a table whose creation failed.
EngineExpression::~EngineExpression()
{
    if (!m_tableId.isNull())
        m_query.exec(QStringLiteral("Drop Table If Exists ") + tableName() + QLatin1Char(';'));
}

QString EngineExpression::tableName() const
{
    if (m_tableId.isNull())
        return {};
    // Id128 yields 32 hex digits without braces or hyphens, so the name is a valid identifier
    // without quoting.
    return QStringLiteral("expr") + QString::fromLatin1(m_tableId.toByteArray(QUuid::Id128));
}

// SQLite compiles the statement here, so a syntax error or unknown column shows up now and not in
// exec. With no table, "1 + 1" becomes "Select 1 + 1;".
bool EngineExpression::setExpression(const QString &expression)
{
    QString sql = QStringLiteral("Select ") + expression;
    if (!m_tableId.isNull())
        sql += QStringLiteral(" From ") + tableName();
    sql += QLatin1Char(';');
    m_query.setForwardOnly(true);
    m_valid = m_query.prepare(sql);
    // Cleared so that type() does not report the previous expression's column.
    m_result = QSqlRecord();
    m_lastError = m_query.lastError().text();
    return m_valid;
}

bool EngineExpression::fill(const std::shared_ptr<dp::Feature> &feature)
{
    return m_tableId.isNull() || (feature && fill(*feature));
}

// Delete and Insert share one transaction. SQLite does not nest transactions, so Begin fails if
// one is already open on this connection, and the old row stays.
bool EngineExpression::fill(const dp::Feature &feature)
{
    if (m_tableId.isNull())
        return true;
    QSqlQuery q(m_database);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("Begin Transaction;")))
        return false;
    try {
        bool result = q.exec(QStringLiteral("Delete From ") + tableName() + QLatin1Char(';'));
        if (result) {
            // Columns come from the feature's own schema, not the constructor's, so an attribute
            // the table lacks makes the insert fail.
            const dp::TableSchema &schema = feature.schema();
            const int count = feature.count();
            QString names;
            QString marks;
            SchemaState state;
            for (int i = 0; i < count; ++i) {
                // Two attributes a and b build "(a,b" and "(?,?"; the closing brackets are added
                // with the Insert text.
                const QChar separator = i == 0 ? QLatin1Char('(') : QLatin1Char(',');
                names += separator + fieldName(schema.attributePtr(i), state);
                marks += separator + QLatin1Char('?');
            }
            QString sql = QStringLiteral("Insert Into ") + tableName();
            // SQLite rejects an empty column list, yet the Select needs a row to return anything,
            // hence a row of defaults.
            if (count > 0)
                sql += names + QStringLiteral(") Values") + marks + QStringLiteral(");");
            else
                sql += QStringLiteral(" Default Values;");
            q.prepare(sql);
            for (int i = 0; i < count; ++i)
                q.bindValue(i, toValue(feature.getAttribute(i)));
            result = q.exec();
            if (!result)
                LOG_INFO().noquote() << "Expression error: " << q.lastError().text();
        }
        q.exec(QStringLiteral("Commit;"));
        return result;
    } catch (...) {
        // Undoes the Delete too, so an exception while converting a value leaves the earlier row
        // in place.
        q.exec(QStringLiteral("Rollback;"));
        return false;
    }
}

// Gives an invalid QVariant when the run fails or yields no row. The validity flag and error text
// keep what setExpression left there.
QVariant EngineExpression::exec()
{
    if (m_query.exec() && m_query.next()) {
        const QVariant value = m_query.value(0);
        // Must be saved before finish() makes the query inactive, because type() then relies on
        // this copy.
        m_result = m_query.record();
        // Ends the read, so the next fill does not find the table in use.
        m_query.finish();
        return value;
    }
    LOG_INFO().noquote() << "Expression exec error: " << m_query.lastError().text();
    return {};
}

// Before an expression has first run, both records are empty and the answer is String.
QVariant::Type EngineExpression::type() const
{
    const QSqlRecord record = m_query.isActive() ? m_query.record() : m_result;
    return record.isEmpty() ? QVariant::String : record.field(0).type();
}

QStringList EngineExpression::columns() const
{
    QStringList names;
    if (m_tableId.isNull())
        return names;
    const QSqlRecord record = m_database.record(tableName());
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    return names;
}

void EngineExpression::setError(const QString &error)
{
    m_lastError = error;
    m_valid = false;
}

// The first geometry and the first style get fixed column names; later ones keep their own.
// Geometries g1 and g2 become GeometryColumnName and quoted g2. The caller must pass the same
// state for all columns of one statement, and a fresh one for the next.
QString EngineExpression::fieldName(const QSharedDataPointer<dp::AttributeDefinition> &definition,
                                    SchemaState &state) const
{
    if (!(state.flags & SchemaState::GeometryTaken) && isGeometry(definition)) {
        state.flags |= SchemaState::GeometryTaken;
        return GeometryColumnName;
    }
    if (!(state.flags & SchemaState::StyleTaken) && isStyle(definition)) {
        state.flags |= SchemaState::StyleTaken;
        return StyleColumnName;
    }
    return quoteIdentifier(definition->name());
}

QString EngineExpression::toStr(const QVariant &value)
{
    const int type = value.userType();
    switch (type) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int: case QMetaType::Short: case QMetaType::LongLong: case QMetaType::Long:
        return QString::number(value.toLongLong());
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    case QMetaType::Double: case QMetaType::Float: {
        const double number = value.toDouble();
        // Infinity and NaN have no SQL literal.
        if (!std::isfinite(number))
            return QStringLiteral("NULL");
        // The shortest digits that read back as the same double: 0.1 stays "0.1".
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate:
        return quotedOrNull(toString(value.toDate()));
    case QMetaType::QTime:
        return quotedOrNull(toString(value.toTime()));
    case QMetaType::QDateTime:
        return quotedOrNull(toString(value.toDateTime()));
    default:
        break;
    }
    // The type id is assigned at run time, so it cannot be a case label above.
    if (type == decNumberType()) {
        const QDecNumber number = value.value<QDecNumber>();
        return number.isNaN() ? QStringLiteral("NULL") : number.toString();
    }
    const ExtensionText extension = toExtensionString(value);
    if (extension.handled)
        return extension.quoted ? quoted(extension.text) : extension.text;
    return quoted(value.toString());
}

QVariant EngineExpression::toValue(const QVariant &value)
{
    const int type = value.userType();
    switch (type) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::Short:
        return QVariant(value.toInt());
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar:
        return QVariant(value.toUInt());
    case QMetaType::LongLong: case QMetaType::Long:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong: case QMetaType::ULong:
        return QVariant(value.toULongLong());
    case QMetaType::Double: case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDate:
        return QVariant(toString(value.toDate()));
    case QMetaType::QTime:
        return QVariant(toString(value.toTime()));
    case QMetaType::QDateTime:
        return QVariant(toString(value.toDateTime()));
    default:
        break;
    }
    // Unlike toStr, which keeps the decimal digits as text, binding goes through double and is
    // limited to its precision.
    if (type == decNumberType())
        return QVariant(value.value<QDecNumber>().toDouble());
    const QVariant extension = toExtensionValue(value);
    if (extension.isValid())
        return extension;
    // An invalid value ends here as a null string, which Qt binds as NULL.
    return QVariant(value.toString());
}

EngineExpression::ExtensionText EngineExpression::toExtensionString(const QVariant &) { return {}; }

QVariant EngineExpression::toExtensionValue(const QVariant &) { return {}; }

QCollator collator()
{
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setIgnorePunctuation(false);
    return c;
}

// SQLite passes lengths in bytes while QCollator wants QChar counts: 6 bytes are 3 characters.
int collatorCompare(const QCollator &collator, int length1, const void *text1, int length2, const void *text2)
{
    return collator.compare(static_cast<const QChar *>(text1), length1 / int(sizeof(QChar)),
                            static_cast<const QChar *>(text2), length2 / int(sizeof(QChar)));
}

// Collations belong to a connection, so each one that uses "Locale" needs this call. The heap copy
// keeps the locale in force at registration.
bool registerLocaleCollation(sqlite3 *database)
{
    auto *own = new QCollator(collator());
    const int rc = sqlite3_create_collation_v2(
        database, "Locale", SQLITE_UTF16, own,
        [](void *c, int length1, const void *text1, int length2, const void *text2) {
            return collatorCompare(*static_cast<const QCollator *>(c), length1, text1, length2, text2);
        },
        [](void *c) { delete static_cast<QCollator *>(c); });
    // SQLite calls the destructor only once the collation is in place.
    if (rc != SQLITE_OK)
        delete own;
    return rc == SQLITE_OK;
}

} // namespace norvia::engine
