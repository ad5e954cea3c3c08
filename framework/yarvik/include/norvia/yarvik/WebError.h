#pragma once
// Errors of web clients: a message for the user and a detail (the server's
// own text) shown beside it.

#include <QString>

#include <stdexcept>

class QWidget;

namespace norvia {

class ErrorDetail : public std::logic_error
{
public:
    ErrorDetail(const QString &message, const QString &detail)
        : std::logic_error(message.toStdString()), m_detail(detail)
    {
    }
    QString detailMessage() const { return m_detail; }

private:
    QString m_detail;
};

class WebError : public ErrorDetail
{
public:
    using ErrorDetail::ErrorDetail;
};

} // namespace norvia
