#pragma once
// The Oracle dialect: double-quoted names (needed for any lower-case
// letter), the pseudo-column ROWID (never quoted, which would name a
// column), upper-case dictionary names, Oracle's reserved words and pages
// cut with rownum. A star beside an added column names its table. Conditions go in as the
// framework writes them: the statement becomes a sub-select, so a
// sub-query's where or an or in the condition keep their meaning.

#include <norvia/dp/SqlMaker.h>

namespace norvia {

class OracleSqlMaker : public dp::SqlMaker
{
public:
    QString makeRangeSql(const QString &sql, const utils::PageRange &range) const override;
    QChar quoteSymbol(Quote kind) const override;
    QChar unquoteSymbol(Quote kind) const override;
    QString systemRowidFieldName(const QString &table) const override;
    QString dictionaryName(const QString &name) const override { return name.toUpper(); }
    QStringList keyWords() const override;

protected:
    bool qualifiesStar() const override { return true; }
    QString selectFieldText(const QString &field) const override;
    bool needToQuoted_impl(const QString &name) const override;
    QString quote_impl(const QString &name) const override;
    QString unquote_impl(const QString &name) const override;
};

} // namespace norvia
