/*
 * Collects the program's log messages in memory and shows them in a dialog. start() installs
 * keep() as the Qt message handler; from then on each message is stored under a mutex and passed
 * to the handler that was there before. The dialog works on a copy of the records taken in
 * refresh(), so messages logged later appear at the next refresh.
 */
#include <norvia/gui/RunLog.h>

#include <norvia/Logger.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/gui/SnapFilter.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace norvia::gui {

namespace {

// Guards the three variables below; messages can arrive from any thread.
QMutex g_mutex;
QVector<RunLogRecord> g_records;
QtMessageHandler g_previous = nullptr;
bool g_started = false;

void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&g_mutex);
        g_records.append({QDateTime::currentDateTime(), int(log::levelOf(type, context.category)), message});
        // Drops the oldest records: when the 10001st is appended, one is removed from the front.
        if (g_records.size() > RunLog::MaxRecords)
            g_records.remove(0, g_records.size() - RunLog::MaxRecords);
        previous = g_previous;
    }
    // Called with the mutex released, so a slow handler doesn't block other threads and may itself
    // call RunLog::records(), which would deadlock on this non-recursive mutex.
    if (previous)
        previous(type, context, message);
}

} // namespace

void RunLog::start()
{
    QMutexLocker lock(&g_mutex);
    if (g_started)
        return;
    g_started = true;
    // Messages may reach keep() from another thread before g_previous is assigned. They wait for
    // the mutex held here, so they find the previous handler set.
    g_previous = qInstallMessageHandler(&keep);
}

QVector<RunLogRecord> RunLog::records()
{
    QMutexLocker lock(&g_mutex);
    // The copy lets the caller iterate without the lock while logging goes on.
    return g_records;
}

QString RunLog::levelName(int level)
{
    switch (log::Level(level)) {
    case log::Level::Trace:
        return RunLogDialog::tr("Трассировка");
    case log::Level::Debug:
        return RunLogDialog::tr("Отладка");
    case log::Level::Info:
        return RunLogDialog::tr("Сведения");
    case log::Level::Warning:
        return RunLogDialog::tr("Предупреждение");
    case log::Level::Error:
        break;
    }
    // Error ends here, and so does any number outside the enum.
    return RunLogDialog::tr("Ошибка");
}

RunLogDialog::RunLogDialog(QWidget *parent)
    : QDialog(parent), m_levels(new QComboBox(this)), m_table(new QTableWidget(0, 3, this))
{
    setWindowTitle(tr("Журнал"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Не ниже:"), this));
    // The setting's level is the lowest offered.
    const int lowest = std::clamp(typedSetting(DefaultSettingsList::LogLevel, 2).toInt(), 0, int(log::Level::Error));
    for (int level = lowest; level <= int(log::Level::Error); ++level)
        m_levels->addItem(RunLog::levelName(level), level);
    m_levels->setObjectName(QStringLiteral("level"));
    top->addWidget(m_levels, 1);
    auto *copy = new QPushButton(tr("Копировать"), this);
    top->addWidget(copy);
    layout->addLayout(top);
    m_table->setHorizontalHeaderLabels({tr("Время"), tr("Уровень"), tr("Запись")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Connected after the levels are filled in, as adding the first item changes the current index
    // and would already start a refresh. The first fill is the explicit call at the end.
    connect(m_levels, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &RunLogDialog::refresh);
    connect(copy, &QPushButton::clicked, this, &RunLogDialog::copyShown);
    resize(760, 420);
    refresh();
}

void RunLogDialog::refresh()
{
    const int lowest = m_levels->currentData().toInt();
    // The table is rebuilt from nothing each time, which also discards the selection.
    m_table->setRowCount(0);
    for (const RunLogRecord &record : RunLog::records()) {
        if (record.level < lowest)
            continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        // Each row gets all three items; shownText() dereferences them without a check.
        m_table->setItem(row, 0, new QTableWidgetItem(record.time.toString(QStringLiteral("hh:mm:ss.zzz"))));
        m_table->setItem(row, 1, new QTableWidgetItem(RunLog::levelName(record.level)));
        m_table->setItem(row, 2, new QTableWidgetItem(record.text));
    }
    m_table->resizeColumnToContents(0);
    m_table->resizeColumnToContents(1);
    // Records are in order of arrival, so the newest are at the bottom.
    m_table->scrollToBottom();
}

QString RunLogDialog::shownText() const
{
    QStringList lines;
    for (int row = 0; row < m_table->rowCount(); ++row)
        lines << QStringLiteral("%1\t%2\t%3")
                     .arg(m_table->item(row, 0)->text(), m_table->item(row, 1)->text(), m_table->item(row, 2)->text());
    return lines.join(QLatin1Char('\n'));
}

void RunLogDialog::copyShown() const
{
    // Copies the rows as they stand in the table, selected or not, without reading the log again.
    QApplication::clipboard()->setText(shownText());
}

} // namespace norvia::gui
