#pragma once
// Errors of parsing and translating the dialect. Each has a kind number
// (type()), a general text (what(): "Sql error", "Sql syntax error" or
// "Sql semantic error") and a detail text that says what went wrong.

#include <exception>
#include <memory>
#include <string>

namespace norvia::sql {

enum SqlErrorType : int {
    GeneralSqlError = 0,
    UnexpectedTokenError = 1,
    UnexpectedEndError = 2,
    UnterminatedStringError = 3,
    UnterminatedNameError = 4,
    InvalidCharacterError = 5,
    NestingTooDeepError = 6,
    UnknownFunctionError = 15,
    RowNumberOrderedByItselfError = 26,
    UnexpectedParseResultError = 29,
    SelectionTableIsAbsentError = 30,
    GeneralSyntaxErrorType = 31,
};

class SqlError : public std::exception
{
public:
    explicit SqlError(int type = GeneralSqlError, std::wstring details = {});
    const char *what() const noexcept override;
    int type() const { return m_type; }
    const std::wstring &details() const { return m_details; }
    // what(), then ": " and the details when there are any (UTF-8).
    std::string message() const;
    virtual std::shared_ptr<SqlError> clone() const;

private:
    int m_type;
    std::wstring m_details;
};

class SqlSyntaxError : public SqlError
{
public:
    using SqlError::SqlError;
    const char *what() const noexcept override;
    std::shared_ptr<SqlError> clone() const override;
};

class SqlSemanticError : public SqlError
{
public:
    using SqlError::SqlError;
    const char *what() const noexcept override;
    std::shared_ptr<SqlError> clone() const override;
};

// An error of the base's kind with a type number of its own.
template <class Base>
class CustomSqlError : public Base
{
public:
    CustomSqlError(int type, std::wstring details = {}) : Base(type, std::move(details)) {}
    std::shared_ptr<SqlError> clone() const override { return std::make_shared<CustomSqlError>(*this); }
};

class GeneralSyntaxError : public SqlSyntaxError
{
public:
    explicit GeneralSyntaxError(std::wstring text) : SqlSyntaxError(GeneralSyntaxErrorType, std::move(text)) {}
    std::shared_ptr<SqlError> clone() const override { return std::make_shared<GeneralSyntaxError>(*this); }
};

class UnknownFunction : public SqlSemanticError
{
public:
    explicit UnknownFunction(std::wstring name);
    const std::wstring &name() const { return m_name; }
    std::shared_ptr<SqlError> clone() const override { return std::make_shared<UnknownFunction>(*this); }

private:
    std::wstring m_name;
};

class UnexpectedParseResult : public SqlSemanticError
{
public:
    explicit UnexpectedParseResult(std::wstring expected);
    std::shared_ptr<SqlError> clone() const override { return std::make_shared<UnexpectedParseResult>(*this); }
};

class SelectionTableIsAbsent : public SqlSemanticError
{
public:
    SelectionTableIsAbsent();
    std::shared_ptr<SqlError> clone() const override { return std::make_shared<SelectionTableIsAbsent>(*this); }
};

} // namespace norvia::sql
