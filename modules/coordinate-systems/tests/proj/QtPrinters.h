/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup, which is why they sit in
 * the namespace where Qt declares its classes.
 */
#pragma once
// Readable QString values in test failure messages.

#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (const QString &text : list)
        *os << " \"" << text.toStdString() << '"';
    *os << " }";
}
QT_END_NAMESPACE
