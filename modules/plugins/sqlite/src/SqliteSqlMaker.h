#pragma once
// SQLite's dialect: identifiers in double quotes, values in apostrophes,
// "_rowid_" as the row id, "-1" as an unlimited LIMIT.

#include <norvia/dp/SqlMaker.h>

namespace norvia {

class SqliteSqlMaker : public dp::SqlMaker
{
public:
    QString makeRangeSql(const QString &sql, const utils::PageRange &range) const override;
    QChar quoteSymbol(Quote kind) const override;
    QChar unquoteSymbol(Quote kind) const override;
    QString systemRowidFieldName(const QString &table) const override;
    QStringList keyWords() const override;

protected:
    // Anything but Latin letters and the underscore.
    bool needToQuoted_impl(const QString &name) const override;
    QString quote_impl(const QString &name) const override;
    // Doubled quotes made single; enclosing quotes stay.
    QString unquote_impl(const QString &name) const override;
};

} // namespace norvia
