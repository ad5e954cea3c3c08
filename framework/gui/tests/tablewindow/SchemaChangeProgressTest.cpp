// A table whose schema change rewrites every feature changes behind a
// progress dialog: Cancel stops it with the table as it was, and what a
// finished change could not carry over is shown to the user afterwards.

#include "../../../core/tests/dp_support/MemoryTable.h"

#include <norvia/dp/SchemaChangeWithProgress.h>
#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/DialogInterface.h>
#include <norvia/gui/TableSchemaDialogInvoker.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/Exceptions.h>

#include <QThread>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// A type of its own, which the driver creates and the dialog names as its SpecType, so that the
// two belong together.
struct ProgressSchemaSpec : dp::TableSchemaSpec
{
    using dp::TableSchemaSpec::TableSchemaSpec;
};

class ProgressSchemaDriver : public dp::TableSchemaDriver
{
public:
    std::unique_ptr<dp::TableSchemaSpec> makeSchemaSpec() const override
    {
        return std::make_unique<ProgressSchemaSpec>(this, dp::TableSchema());
    }
};

// The dialog the user accepts unchanged.
class AcceptingDialog : public gui::DialogInterface
{
public:
    using SpecType = ProgressSchemaSpec;
    // Returns at once without touching any field, so the invoker goes on with the schema as it was
    // offered.
    bool showModal(utils::HandlerAcceptor &, Gui *, QWidget *, gui::TableSchemaDialogInvoker *) const override
    {
        return true;
    }
};

// A hundred steps of 10 ms, stopping when cancelled; the thread it ran on is kept.
class SlowChangeTable : public dp::fixtures::MemoryTable, public dp::SchemaChangeWithProgress
{
public:
    using MemoryTable::MemoryTable;

    const dp::TableSchemaDriver *tableSchemaDriver() const override { return &m_driver; }

    // Takes at least a second if left to finish, which gives the progress dialog time to cancel
    // it. Cancelling leaves by an exception, so changes is raised only by a run that reached its
    // end, and only such a run returns the problems.
    QStringList changeSchemaWithProgress(const dp::ModifiedTableSchema &, const concurrent::ProgressHandlerPtr &progress) override
    {
        // Noted before the first check for cancelling, so a cancelled run records its thread too.
        thread = QThread::currentThread();
        progress->setProgressRange({0, 100});
        for (int step = 1; step <= 100; ++step) {
            // Asked before each step, so a cancel takes effect after about 10 ms and not at the
            // end of the whole run.
            if (progress->isCanceled())
                throw err::OperationAborted("cancelled");
            QThread::msleep(10);
            progress->setProgress(step);
        }
        ++changes;
        return problems;
    }

    QStringList problems;
    int changes = 0;
    QThread *thread = nullptr;

private:
    ProgressSchemaDriver m_driver;
};

TEST(SchemaChangeWithProgress, RunsAsATaskThatCancelStopsAndShowsWhatItCouldNotCarryOver)
{
    struct Case
    {
        const char *what;
        bool cancel;
        QStringList problems;
        bool changed;
        QStringList shown; // the texts of the message boxes asked after the progress dialog
    };
    // Problems do not undo a change: the third case still counts as changed, and its message joins
    // a heading with the problem on a new line.
    const Case cases[] = {
        {"cancelled", true, {}, false, {}},
        {"run to its end", false, {}, true, {}},
        {"run to its end with problems", false, {QStringLiteral("Неполное соответствие атрибута name")}, true,
         {QStringLiteral("Структура таблицы «memory» изменена, но не всё перенесено:\nНеполное соответствие атрибута name")}},
    };
    gui::DataObjectSpecDialogRegistry registry;
    gui::DataObjectSpecDialogExtensionImpl<AcceptingDialog> dialogs;
    registry.registerExtension(&dialogs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new table in a new directory for each case, so the counters start at zero.
        const auto table = std::make_shared<SlowChangeTable>(norvia::testing::newScratchDir() + QStringLiteral("/memory"));
        table->problems = c.problems;
        const auto transactional = std::make_shared<dp::TransactionalTable>(table);
        int announced = 0;
        // Listens to the transactional wrapper and not to the table inside it, since the wrapper
        // is what the invoker is given.
        QObject::connect(transactional.get(), &dp::EditableTable::informSchemaChange, [&] { ++announced; });
        QStringList progressTitles, shown;
        // One handler serves both kinds of request. The progress dialog gets the case's choice
        // about cancelling; the text of anything else is kept, to be compared with the expected
        // messages.
        const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            if (request.kind == gui::DialogRequest::Progress) {
                progressTitles << request.title;
                answer.cancel = c.cancel;
            } else {
                shown << request.text;
            }
            return answer;
        });
        gui::TableSchemaDialogInvoker invoker(nullptr, nullptr, {transactional}, transactional);
        // A cancelled change comes back as false: the exception thrown by the table must not get
        // as far as this call.
        EXPECT_EQ(invoker.changeTableSchema(registry), c.changed);
        EXPECT_EQ(progressTitles, QStringList{QStringLiteral("Изменение структуры таблицы")});
        EXPECT_EQ(table->changes, c.changed ? 1 : 0);
        // The slow work has to run on another thread, so that the calling one stays free for the
        // progress dialog.
        EXPECT_NE(table->thread, QThread::currentThread());
        EXPECT_EQ(announced, c.changed ? 1 : 0);
        // Empty for the cancelled case as well: stopping on request is not reported to the user as
        // an error.
        EXPECT_EQ(shown, c.shown);
    }
}

} // namespace
