#pragma once
// This run's log for the user: RunLog keeps the records logged since start()
// (time, level, text; the last MaxRecords of them) and passes each on to the
// handler installed before. "ShowLog" shows them in RunLogDialog at or above
// the level LogLevel (typed setting 68) names, filterable further by level,
// the shown rows copyable as text.

#include <QDateTime>
#include <QDialog>
#include <QVector>

class QComboBox;
class QTableWidget;

namespace norvia::gui {

struct RunLogRecord
{
    QDateTime time;
    int level; // norvia::log::Level: trace 0 ... error 4
    QString text;
};

class RunLog
{
public:
    static constexpr int MaxRecords = 10000;
    // Safe to call twice: the handler goes in once.
    static void start();
    static QVector<RunLogRecord> records();
    // Russian name of a level, translated.
    static QString levelName(int level);
};

class RunLogDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RunLogDialog(QWidget *parent = nullptr);

    QComboBox *levelChooser() const { return m_levels; }
    QTableWidget *table() const { return m_table; }
    // The shown rows as "time\tlevel\ttext" lines.
    QString shownText() const;

public slots:
    void refresh();
    void copyShown() const;

private:
    QComboBox *m_levels;
    QTableWidget *m_table;
};

} // namespace norvia::gui
