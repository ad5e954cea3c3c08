/*
 * Sends log calls through Qt's message handler and can gather the messages back as records.
 * Record::write picks a Qt message type and category for the level, and levelOf turns that pair
 * back into a level. LogCapture objects form a stack through g_current and m_outer, and the newest
 * one receives what is logged, so they must be destroyed in the reverse order of their creation.
 * g_captureMutex guards that stack, while each capture's own mutex guards its records.
 */
#include "norvia/Logger.h"

#include <QDateTime>
#include <QMutexLocker>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace norvia::log {

// Qt has one message type for both Trace and Debug, so the category name tells them apart. levelOf
// compares "norvia.trace" as text: a new name here alone would turn Trace records into Debug.
Q_LOGGING_CATEGORY(traceCat, "norvia.trace", QtDebugMsg)
Q_LOGGING_CATEGORY(defaultCat, "norvia", QtDebugMsg)

const QLoggingCategory &traceCategory() { return traceCat(); }
const QLoggingCategory &defaultCategory() { return defaultCat(); }

// The message is sent when the returned QDebug is destroyed, which for LOG_INFO() << x is the end
// of the statement.
QDebug Record::write() const
{
    QMessageLogger logger(m_file, m_line, m_function);
    switch (m_level) {
    case Level::Trace: return logger.debug(traceCat());
    case Level::Debug: return logger.debug(defaultCat());
    case Level::Info: return logger.info(defaultCat());
    case Level::Warning: return logger.warning(defaultCat());
    case Level::Error: break;
    }
    return logger.critical(defaultCat());
}

void Record::write(const char *format, ...) const
{
    va_list ap;
    va_start(ap, format);
    const QString text = QString::vasprintf(format, ap);
    va_end(ap);
    // Without noquote QDebug would put the QString in quotes and escape it.
    write().noquote() << text;
}

// A debug message without a category counts as Debug, and a fatal one as Error.
Level levelOf(QtMsgType type, const char *category)
{
    switch (type) {
    case QtDebugMsg:
        return category && std::strcmp(category, "norvia.trace") == 0 ? Level::Trace : Level::Debug;
    case QtInfoMsg: return Level::Info;
    case QtWarningMsg: return Level::Warning;
    case QtCriticalMsg:
    case QtFatalMsg: break;
    }
    return Level::Error;
}

namespace {
QMutex g_captureMutex;
LogCapture *g_current = nullptr;

const char *levelName(Level level)
{
    switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warning: return "WARNING";
    case Level::Error: break;
    }
    return "ERROR";
}

void plainHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    const Level level = levelOf(type, context.category);
    std::fprintf(stderr, "%s %s:%d %s: %s\n", levelName(level),
                 context.file ? context.file : "?", context.line,
                 context.function ? context.function : "?", qUtf8Printable(msg));
}
} // namespace

void installDefaultHandler() { qInstallMessageHandler(plainHandler); }

// Trace goes silent too, since it is sent as a debug message.
void keepConsoleQuiet() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false")); }

LogCapture::LogCapture(bool forward) : m_forward(forward)
{
    QMutexLocker lock(&g_captureMutex);
    m_outer = g_current;
    g_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&g_captureMutex);
    g_current = m_outer;
    qInstallMessageHandler(m_previous);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    // The lock is held through add, and the destructor takes the same lock, so a capture cannot go
    // away while another thread adds to it.
    QMutexLocker lock(&g_captureMutex);
    if (g_current)
        g_current->add(type, context, msg);
}

void LogCapture::add(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    {
        QMutexLocker lock(&m_mutex);
        m_records.push_back({levelOf(type, context.category), msg, QString::fromUtf8(context.file),
                             context.line, QString::fromUtf8(context.function)});
    }
    if (m_forward && m_previous)
        m_previous(type, context, msg);
}

QVector<CapturedRecord> LogCapture::records() const
{
    QMutexLocker lock(&m_mutex);
    return m_records;
}

QStringList LogCapture::messages(Level level) const
{
    QMutexLocker lock(&m_mutex);
    QStringList result;
    for (const auto &r : m_records)
        if (r.level == level)
            result << r.message;
    return result;
}

bool LogCapture::contains(Level level, const QString &fragment) const
{
    // messages takes m_mutex itself. Locking here as well would deadlock, as QMutex is not
    // recursive by default.
    for (const auto &m : messages(level))
        if (m.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

} // namespace norvia::log
