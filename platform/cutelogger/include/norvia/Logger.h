#pragma once
// Logging: LOG_TRACE ... LOG_ERROR, each record carrying file, line and the
// full function signature. Two forms:
//   LOG_INFO("opened %s", qPrintable(path));
//   LOG_INFO() << "opened" << path;
// Records go through Qt's message handler; LogCapture collects them for tests.

#include <QDebug>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QVector>

namespace norvia::log {

enum class Level { Trace, Debug, Info, Warning, Error };

const QLoggingCategory &traceCategory();
const QLoggingCategory &defaultCategory();

class Record
{
public:
    Record(Level level, const char *file, int line, const char *function)
        : m_level(level), m_file(file), m_line(line), m_function(function) {}

    QDebug write() const;
    void write(const char *format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

private:
    Level m_level;
    const char *m_file;
    int m_line;
    const char *m_function;
};

struct CapturedRecord
{
    Level level;
    QString message;
    QString file;
    int line;
    QString function;
};

// Collects every record logged while it lives (from any thread); restores the
// previous handler when destroyed. With forward, records also reach it.
class LogCapture
{
public:
    explicit LogCapture(bool forward = false);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QVector<CapturedRecord> records() const;
    QStringList messages(Level level) const;
    bool contains(Level level, const QString &fragment) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    void add(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    mutable QMutex m_mutex;
    QVector<CapturedRecord> m_records;
    QtMessageHandler m_previous = nullptr;
    LogCapture *m_outer = nullptr;
    bool m_forward;
};

Level levelOf(QtMsgType type, const char *category);

// A plain-text handler for programs: "LEVEL file:line function: message" to stderr.
void installDefaultHandler();

// For command-line programs: warnings and errors only. QT_LOGGING_RULES (and
// QT_LOGGING_CONF) still turn the rest on, as Qt gives them precedence.
void keepConsoleQuiet();

} // namespace norvia::log

#define NORVIA_LOG_RECORD(level) \
    ::norvia::log::Record(level, __FILE__, __LINE__, Q_FUNC_INFO).write
#define LOG_TRACE NORVIA_LOG_RECORD(::norvia::log::Level::Trace)
#define LOG_DEBUG NORVIA_LOG_RECORD(::norvia::log::Level::Debug)
#define LOG_INFO NORVIA_LOG_RECORD(::norvia::log::Level::Info)
#define LOG_WARNING NORVIA_LOG_RECORD(::norvia::log::Level::Warning)
#define LOG_ERROR NORVIA_LOG_RECORD(::norvia::log::Level::Error)
