// Every command the window offers, run once as a new user clicks through
// the menus over an open map and table: none may crash the program, hang in
// a dialog the answerer never sees, or leave the window without its map.

#include "DocumentTestSupport.h"

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/WidgetManagerService.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/Table.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <algorithm>

using namespace norvia;
using namespace norvia::testing;
namespace ids = norvia::gui::ActionIds;

namespace {

// Dialogs and menus the answerer never saw: closed at once, named for the report.
class StrayDialogCloser
{
public:
    StrayDialogCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget *modal = QApplication::activeModalWidget()) {
                strays.append(QStringLiteral("%1 \"%2\"").arg(modal->metaObject()->className(), modal->windowTitle()));
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        m_timer.start();
    }

    QStringList strays;

private:
    QTimer m_timer;
};

// Commands that end the session or leave the process.
bool endsTheSession(const QString &id)
{
    return id == ids::Exit;
}

} // namespace

class EveryCommand : public DocumentWindowTest, public ::testing::WithParamInterface<const char *>
{
protected:
    // The window of the kind the case names made current.
    void activate(const QString &kind)
    {
        for (QWidget *sub : windows()->subWindows())
            if (QString::fromLatin1(windows()->getContent(sub)->metaObject()->className()).contains(kind)) {
                windows()->activateSubWindow(sub);
                settle();
                ASSERT_EQ(gui->widgetManagerService()->activeWidget(), windows()->getContent(sub));
                return;
            }
        FAIL() << "no " << kind.toStdString() << " window";
    }
};

// Commands that make another window current run after those of the current
// one, and those that close what the others run on last of all.
int rank(const QString &id)
{
    if (id.startsWith(QLatin1String("Close")))
        return 2;
    for (const char *prefix : {"New", "Open", "open", "Create", "Mdi", "Duplicate", "ShowHelp", "SwitchTo"})
        if (id.startsWith(QLatin1String(prefix)))
            return 1;
    return 0;
}

TEST_P(EveryCommand, RunsOnceWithoutCrashOrStrayDialog)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("all_geoms.tab")), gui::NewWindow));
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::TableOnly));
    const dp::DataObjectRefPtr ref = impl()->dataCatalog()->findDataObjectRef(QStringLiteral("second_table"));
    ASSERT_NE(ref, nullptr);
    const auto table = std::dynamic_pointer_cast<dp::Table>(ref->dataObject());
    ASSERT_NE(table, nullptr);
    impl()->showTableData(table);
    impl()->newReport();
    settle();
    activate(QString::fromLatin1(GetParam()));
    settle();

    StrayDialogCloser closer;
    QList<QPointer<QAction>> actions;
    for (QAction *action : gui->actionManager()->actions())
        if (!endsTheSession(action->objectName()))
            actions.append(action);
    std::stable_sort(actions.begin(), actions.end(), [](const QPointer<QAction> &a, const QPointer<QAction> &b) {
        return rank(a->objectName()) < rank(b->objectName());
    });
    QStringList run;
    for (const QPointer<QAction> &action : actions) {
        if (!action || !action->isEnabled() || action->menu())
            continue;
        const QString id = action->objectName();
        SCOPED_TRACE(id.toStdString());
        run.append(id);
        action->trigger();
        settle();
        ASSERT_NE(window, nullptr);
        ASSERT_FALSE(window->isHidden()) << "after " << id.toStdString();
        // Windows a command opened stay; dialogs it left open go.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(top) && top->isVisible())
                top->close();
    }
    EXPECT_GT(run.size(), 20) << run.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(closer.strays.isEmpty()) << closer.strays.join(QLatin1String("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(CurrentWindow, EveryCommand, ::testing::Values("MapView", "TableWindow", "ReportView"));
