/*
 * Finds the query service through the core and quotes names for use in SQL text.
 */
#include <norvia/core/sql/QueryService.h>

#include <norvia/Core.h>

#include <QRegularExpression>

namespace norvia::sql {

FeatureExpressionEvaluator::~FeatureExpressionEvaluator() = default;

QueryService::~QueryService() = default;

QueryService *QueryService::of(const Core *core)
{
    return core ? qobject_cast<QueryService *>(core->findService(&staticMetaObject, QStringLiteral("norvia::sql::QueryService")))
                : nullptr;
}

QString QueryService::quotedName(const QString &name, int dialectId)
{
    // Letters of any script count as plain, so a Cyrillic word stays bare, while 1st and an empty
    // name get quotes.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (plain.match(name).hasMatch())
        return name;
    // Dialects other than SQLite get backticks. A quote inside the name is doubled: a"b becomes
    // "a""b" for SQLite.
    const QChar quote = dialectId == SqliteDialect ? QLatin1Char('"') : QLatin1Char('`');
    QString inner = name;
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

} // namespace norvia::sql
