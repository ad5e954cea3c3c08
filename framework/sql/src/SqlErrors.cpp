/*
 * Supplies the texts and copies of the error classes; message() calls the virtual what(), so a
 * subclass changes the general part by overriding that alone.
 */
#include <norvia/sql/SqlErrors.h>

#include <QString>

namespace norvia::sql {

SqlError::SqlError(int type, std::wstring details) : m_type(type), m_details(std::move(details)) {}

const char *SqlError::what() const noexcept { return "Sql error"; }

std::string SqlError::message() const
{
    std::string text = what();
    if (!m_details.empty())
        text += ": " + QString::fromStdWString(m_details).toStdString();
    return text;
}

// A subclass needs its own override: this one would copy just the SqlError part and lose the
// derived type.
std::shared_ptr<SqlError> SqlError::clone() const { return std::make_shared<SqlError>(*this); }

const char *SqlSyntaxError::what() const noexcept { return "Sql syntax error"; }
std::shared_ptr<SqlError> SqlSyntaxError::clone() const { return std::make_shared<SqlSyntaxError>(*this); }

const char *SqlSemanticError::what() const noexcept { return "Sql semantic error"; }
std::shared_ptr<SqlError> SqlSemanticError::clone() const { return std::make_shared<SqlSemanticError>(*this); }

// The base is built first and reads name for the detail text, so moving it into m_name must come
// after.
UnknownFunction::UnknownFunction(std::wstring name)
    : SqlSemanticError(UnknownFunctionError, L"unknown function " + name), m_name(std::move(name))
{}

UnexpectedParseResult::UnexpectedParseResult(std::wstring expected)
    : SqlSemanticError(UnexpectedParseResultError, std::move(expected))
{}

SelectionTableIsAbsent::SelectionTableIsAbsent()
    : SqlSemanticError(SelectionTableIsAbsentError, L"the selection is empty")
{}

} // namespace norvia::sql
