#pragma once
// Readable Qt values in test failure messages. GoogleTest finds a PrintTo
// through its argument's namespace, so these stand in Qt's (the global one).

#include <QPointF>
#include <QRectF>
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

inline void PrintTo(const QPointF &p, std::ostream *os) { *os << '(' << p.x() << ", " << p.y() << ')'; }

inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
QT_END_NAMESPACE
