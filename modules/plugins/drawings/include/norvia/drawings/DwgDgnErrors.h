#pragma once
// Failures of the drawing library as exceptions, and its messages as
// notifications collected in bursts.

#include <tesquo/DwgDgn.h>

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace norvia::drawings {

class DwgDgnException : public std::runtime_error
{
public:
    explicit DwgDgnException(const QString &message);

    // "Ошибка чтения атрибута {0} типа {1}" with at most 20 characters of the name.
    static DwgDgnException whenReadingAttribute(const QString &name, const QString &type);
    static DwgDgnException whenReadingAttribute(const wchar_t *name, const QString &type);

    // `first` (or "Ошибка DWG-DGN" when empty), a line feed, then the message so far.
    DwgDgnException &assignMessage(const QString &first);
    QString message() const { return QString::fromUtf8(what()); }
};

// Collects the parts of the library's current error, the latest first,
// above the lines it started with (a title).
class DwgDgnErrorHandler : public DwgDgn::ObjectImpl<DwgDgn::ErrorHandler>
{
public:
    explicit DwgDgnErrorHandler(const QStringList &parts = QStringList()) : m_parts(parts) {}
    explicit DwgDgnErrorHandler(const QString &title) : m_parts(title) {}

    // "code: text" at the front; never throws into the library.
    void onErrorPart(int code, const wchar_t *text) override;
    DwgDgnErrorHandler &collect();
    DwgDgnException exception() const;
    const QStringList &parts() const { return m_parts; }

private:
    QStringList m_parts;
};

// The library's message callback, for any thread: equal messages (text and
// role) pending together show once, one second after the last of a burst.
// The timer lives on the application's thread, so a library thread without
// an event loop still gets its messages shown; without an application
// object they wait.
void messageCallback(const wchar_t *text, int role);
// Shows the pending messages as notifications titled "DwgDgn" for 5 s, in
// their order of arrival.
void flushDrawingMessages();

} // namespace norvia::drawings
