/*
 * Turns the exception being handled, with those nested in it, into a list of messages, outermost
 * first, and can join such a list as HTML.
 */
#include "norvia/utils/ErrorTracer.h"

#include <QCoreApplication>

#include <exception>
#include <stdexcept>

namespace norvia {

namespace {

void collect(const std::exception_ptr &error, QStringList &messages)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        messages << QString::fromUtf8(e.what());
        try {
            // Does nothing when e carries no nested exception, which ends the recursion.
            std::rethrow_if_nested(e);
        } catch (...) {
            collect(std::current_exception(), messages);
        }
    } catch (const std::nested_exception &nested) {
        messages << QCoreApplication::translate("ErrorTracer", "Неизвестная ошибка");
        // The pointer is null when the object was made while no exception was being handled; a
        // null one must not be rethrown.
        if (nested.nested_ptr())
            collect(nested.nested_ptr(), messages);
    } catch (...) {
        messages << QCoreApplication::translate("ErrorTracer", "Неизвестная ошибка");
    }
}

} // namespace

QStringList ErrorTracer::traceFatalError()
{
    QStringList messages;
    // Null outside a catch block, so the list stays empty there.
    if (const std::exception_ptr current = std::current_exception())
        collect(current, messages);
    return messages;
}

QString ErrorTracer::errorListAsHtml(const QStringList &messages)
{
    QStringList escaped;
    escaped.reserve(messages.size());
    for (const QString &m : messages)
        escaped << m.toHtmlEscaped();
    return escaped.join(QStringLiteral("<br/>"));
}

} // namespace norvia
