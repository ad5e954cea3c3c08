#pragma once
// The application's SQL runtime: the parse context every parser of the
// dialect is given, and the conversions between Qt's texts and the wide
// strings the parser works in.

#include <norvia/sql/SqlParser.h>

#include <QObject>
#include <QString>

#include <string>

namespace norvia::sql {

class SqlRuntime : public QObject, public ParseContext
{
    Q_OBJECT
public:
    explicit SqlRuntime(QObject *parent = nullptr);
    ~SqlRuntime() override;

    const ParseContext *parseContext() const { return this; }
};

std::wstring toSqlString(const QString &text);
QString fromSqlString(const std::wstring &text);

} // namespace norvia::sql
