/*
 * Turns the library's errors into exceptions and its messages into notifications. collect passes
 * the handler to DwgDgn_handleCurrentError, onErrorPart gathers the parts, and exception joins
 * them into one text. Messages take another path: messageCallback queues them under a lock, and a
 * single-shot timer on the application's thread lets flushDrawingMessages push them together.
 */
#include <norvia/drawings/DwgDgnErrors.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>

#include <QCoreApplication>
#include <QPair>
#include <QReadWriteLock>
#include <QTimer>
#include <QVector>

namespace norvia::drawings {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("DwgDgnErrors", text);
}

struct PendingMessages
{
    QReadWriteLock lock;
    QVector<QPair<QString, int>> list;
};

PendingMessages &pending()
{
    static PendingMessages messages;
    return messages;
}

// On the application's thread: the timer is the application object's, so
// none outlives it.
void restartTimer()
{
    QCoreApplication *application = QCoreApplication::instance();
    auto *timer = application->findChild<QTimer *>(QStringLiteral("DwgDgnMessages"), Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(application);
        timer->setObjectName(QStringLiteral("DwgDgnMessages"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &flushDrawingMessages);
    }
    // Starting a running timer sets it back, so a burst is shown together: messages at 0, 0.4 and
    // 0.9 seconds are flushed at about 1.9 seconds.
    timer->start(1000);
}

} // namespace

DwgDgnException::DwgDgnException(const QString &message) : std::runtime_error(message.toStdString())
{
}

DwgDgnException DwgDgnException::whenReadingAttribute(const QString &name, const QString &type)
{
    return DwgDgnException(translated(QT_TRANSLATE_NOOP("DwgDgnErrors", "Ошибка чтения атрибута {0} типа {1}"))
                               .replace(QLatin1String("{0}"), name.left(20))
                               .replace(QLatin1String("{1}"), type));
}

DwgDgnException DwgDgnException::whenReadingAttribute(const wchar_t *name, const QString &type)
{
    return whenReadingAttribute(QString::fromWCharArray(name ? name : L""), type);
}

// Puts a heading line above the present text, a general one if first is empty. The whole exception
// is replaced, because std::runtime_error offers no way to change its text.
DwgDgnException &DwgDgnException::assignMessage(const QString &first)
{
    const QString head = first.isEmpty() ? translated(QT_TRANSLATE_NOOP("DwgDgnErrors", "Ошибка DWG-DGN")) : first;
    *this = DwgDgnException(head + QLatin1Char('\n') + message());
    return *this;
}

void DwgDgnErrorHandler::onErrorPart(int code, const wchar_t *text)
{
    QString part;
    try {
        part = QString::number(code) + QStringLiteral(": ");
        part += QString::fromWCharArray(text ? text : L"");
        // Later parts go in front: after 1 and then 2, the joined text begins with 2.
        m_parts.prepend(part);
    } catch (...) {
        LOG_ERROR() << "Cannot keep a part of a drawing error:" << part;
    }
}

DwgDgnErrorHandler &DwgDgnErrorHandler::collect()
{
    DwgDgn_handleCurrentError(this);
    return *this;
}

DwgDgnException DwgDgnErrorHandler::exception() const
{
    return DwgDgnException(m_parts.join(QLatin1Char('\n')));
}

void messageCallback(const wchar_t *text, int role)
{
    const QString message = QString::fromWCharArray(text ? text : L"");
    {
        PendingMessages &messages = pending();
        QWriteLocker locker(&messages.lock);
        const QPair<QString, int> entry(message, role);
        // Text and role together make a duplicate, and only among messages not yet flushed.
        if (!messages.list.contains(entry))
            messages.list.append(entry);
    }
    // A timer has to be started on its own thread, so the call is queued to the application's.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &restartTimer, Qt::QueuedConnection);
}

void flushDrawingMessages()
{
    QVector<QPair<QString, int>> list;
    {
        PendingMessages &messages = pending();
        QWriteLocker locker(&messages.lock);
        // The list is taken over under the lock and pushed after its release, so a push that leads
        // back to messageCallback does not block on it.
        list.swap(messages.list);
    }
    for (const auto &entry : list)
        NotificationManager::staticPush(QStringLiteral("DwgDgn"), entry.first, entry.second, 5000);
}

} // namespace norvia::drawings
