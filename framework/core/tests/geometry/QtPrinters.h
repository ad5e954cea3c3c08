/*
 * Lets GoogleTest print Qt values readably. It finds these overloads by argument-dependent lookup,
 * so they stay in the global namespace beside the Qt types.
 */
#pragma once
// Readable Qt values in test failure messages.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QPointF &p, std::ostream *os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
