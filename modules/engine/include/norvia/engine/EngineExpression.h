#pragma once
// One SQLite expression evaluated per feature. The object makes a one-row
// temporary table in the engine database whose columns mirror a table
// schema (the first geometry and style attributes under the reserved column
// names), prepares "Select <expression> From <table>;", and per feature
// replaces the row with the feature's values and runs the query.
//
// Lifecycle: construct over the schema, setExpression once, then fill and
// exec per feature; the destructor drops the table. A schema without
// attributes makes no table (fill does nothing and succeeds). Use the object
// on the thread that owns the database connection only.
//
// Beside it: the "Locale" collation of engine databases.

#include <norvia/dp/Feature.h>

#include <QCollator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace norvia::engine {

class EngineCache;
struct SchemaState;

class EngineExpression
{
public:
    // What toExtensionString made of a value.
    struct ExtensionText
    {
        QString text;
        bool handled = false;
        bool quoted = true;
    };

    EngineExpression(QSqlDatabase database, const dp::TableSchema &schema, EngineCache *cache);
    virtual ~EngineExpression();
    EngineExpression(const EngineExpression &) = delete;
    EngineExpression &operator=(const EngineExpression &) = delete;

    bool setExpression(const QString &expression);
    // Puts the feature's values into the table's row.
    bool fill(const std::shared_ptr<dp::Feature> &feature);
    bool fill(const dp::Feature &feature);
    // The first column of the query's row; invalid when it gives none.
    QVariant exec();

    QVariant::Type type() const;
    QStringList columns() const;
    QString tableName() const;
    QString geoName() const { return m_geoName; }
    QString styleName() const { return m_styleName; }
    QString lastError() const { return m_lastError; }
    bool isValid() const { return m_valid; }
    void setError(const QString &error);

    // The column of an attribute: the reserved names for the first geometry
    // and style attributes of a pass, else the quoted attribute name.
    QString fieldName(const QSharedDataPointer<dp::AttributeDefinition> &definition, SchemaState &state) const;

    // The value as an SQL literal: numbers as numbers (doubles in the
    // shortest text that reads back to the same double; NaN and infinities
    // "NULL"), dates and times in the engine's text forms, quoted.
    QString toStr(const QVariant &value);
    // The value in a form the SQLite driver binds.
    QVariant toValue(const QVariant &value);

protected:
    // Hooks for value kinds this class does not know.
    virtual ExtensionText toExtensionString(const QVariant &value);
    virtual QVariant toExtensionValue(const QVariant &value);

private:
    void createTable(const dp::TableSchema &schema, EngineCache *cache);

    QUuid m_tableId;
    QSqlDatabase m_database;
    QSqlQuery m_query;
    QSqlRecord m_result; // of the last exec, whose statement is reset after reading
    QString m_lastError;
    QString m_geoName;
    QString m_styleName;
    bool m_valid = true;
};

// The default locale's collator, case-insensitive, punctuation counted.
QCollator collator();
// Compares two UTF-16 texts whose lengths are given in bytes.
int collatorCompare(const QCollator &collator, int length1, const void *text1, int length2, const void *text2);
// Registers the collation "Locale" on a connection, with a collator of its
// own (collators are not safe to share between threads); false on an SQLite error.
bool registerLocaleCollation(sqlite3 *database);

} // namespace norvia::engine
