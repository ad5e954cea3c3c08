// The ribbon kit's own promises: pages follow tabs, controls follow the
// group's actions, batched updates lay out once, and laying out never asks
// the bar for another layout.

#include <qtitan/Ribbon.h>
#include <qtitan/Styles.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace Qtitan;

namespace {

// Counts the layout requests of the object it filters and lets them pass, so watching does not
// change what the object does.
struct LayoutRequests : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

// processEvents alone leaves deferred deletions pending when no event loop runs, so they are sent
// explicitly. Several rounds are run because handling one event can post another.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(RibbonKit, PagesFollowTheTabs)
{
    RibbonBar bar;
    QSignalSpy changed(&bar, &RibbonBar::currentPageChanged);
    RibbonPage *first = bar.addPage(QStringLiteral("Первая"));
    RibbonPage *second = bar.addPage(QStringLiteral("Вторая"));
    ASSERT_EQ(bar.getPageCount(), 2);
    EXPECT_EQ(bar.getPage(1), second);
    // Two pages but one signal: the first tab becomes current on its own, the second does not.
    // takeFirst then empties the spy for the next count.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<RibbonPage *>(), first);
    bar.setCurrentPageIndex(1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<RibbonPage *>(), second);
    bar.removePage(first);
    EXPECT_EQ(bar.getPageCount(), 1);
    EXPECT_EQ(bar.getPage(0), second);
    // The pointer may still be read here, since removePage only schedules the deletion and settle
    // has not run yet.
    EXPECT_EQ(first->parent(), nullptr);
    settle();
}

TEST(RibbonKit, ControlsFollowTheGroupsActions)
{
    RibbonBar bar;
    RibbonGroup *group = bar.addPage(QStringLiteral("Страница"))->addGroup(QStringLiteral("Группа"));
    QMenu menu;
    auto *kept = new QAction(QStringLiteral("Остается"), &bar);
    auto *gone = new QAction(QStringLiteral("Уходит"), &bar);
    group->addAction(kept, Qt::ToolButtonTextBesideIcon, &menu, QToolButton::InstantPopup);
    group->addAction(gone, Qt::ToolButtonIconOnly);
    // The cast gives null for a missing control as well as for a separator, so this also proves
    // that an ordinary action got a button.
    auto *button = qobject_cast<RibbonButtonControl *>(group->controlByAction(kept));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), kept);
    EXPECT_EQ(button->widget()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(button->widget()->menu(), &menu);
    EXPECT_EQ(button->widget()->popupMode(), QToolButton::InstantPopup);

    group->removeAction(kept);
    EXPECT_EQ(group->controlByAction(kept), nullptr);
    // The one left belongs to gone; the count also shows that the other control was deleted at
    // once, without settle.
    EXPECT_EQ(group->findChildren<RibbonButtonControl *>().size(), 1);
    // A dying action takes itself off its widgets, which reaches the group as ActionRemoved, just
    // as removeAction does.
    delete gone;
    EXPECT_TRUE(group->findChildren<RibbonButtonControl *>().isEmpty());
    EXPECT_TRUE(group->actions().isEmpty());
}

TEST(RibbonKit, NestedUpdatesLayOutOnceAtTheOutermostEnd)
{
    QMainWindow window;
    auto *bar = new RibbonBar(&window);
    window.setMenuBar(bar);
    window.resize(600, 400);
    window.show();
    auto *pages = bar->findChild<QStackedWidget *>();
    ASSERT_NE(pages, nullptr);
    // The header's height alone, as no page exists yet. The last check compares with it, so it
    // also relies on a tab not making the header higher.
    const int empty = bar->sizeHint().height();
    bar->beginUpdate();
    bar->beginUpdate();
    bar->addPage(QStringLiteral("Страница"))->addGroup(QStringLiteral("Группа"));
    bar->endUpdate();
    // One beginUpdate is still open: the page is in the list, but the stack remains hidden, as
    // updateLayout is what shows it.
    EXPECT_TRUE(bar->isUpdating());
    EXPECT_FALSE(pages->isVisibleTo(bar));
    bar->endUpdate();
    EXPECT_FALSE(bar->isUpdating());
    EXPECT_TRUE(pages->isVisibleTo(bar));
    EXPECT_GT(bar->sizeHint().height(), empty);
    bar->setMinimized(true);
    EXPECT_FALSE(pages->isVisibleTo(bar));
    EXPECT_EQ(bar->sizeHint().height(), empty);
}

TEST(RibbonKit, ALayoutRequestPostsNoOtherToTheBar)
{
    QMainWindow window;
    auto *bar = new RibbonBar(&window);
    window.setMenuBar(bar);
    bar->addPage(QStringLiteral("Страница"))->addGroup(QStringLiteral("Группа"));
    window.show();
    // Requests left from showing the window must be gone before the filter counts.
    settle();
    LayoutRequests requests;
    bar->installEventFilter(&requests);
    QCoreApplication::postEvent(bar, new QEvent(QEvent::LayoutRequest));
    settle();
    EXPECT_EQ(requests.count, 1);
}

TEST(RibbonKit, ThemesSwapTheColourTable)
{
    // This is not the application's style, so setTheme only changes the number here and leaves the
    // application palette alone.
    OfficeStyle style;
    const QColor fallback(1, 2, 3);
    EXPECT_EQ(style.getThemeColor(QStringLiteral("Window"), QStringLiteral("NoSuchKey"), fallback), fallback);
    QSet<QRgb> faces;
    for (int theme : {0, 5, 12, 14}) {
        style.setTheme(theme);
        EXPECT_EQ(style.theme(), theme);
        for (const char *key : {"Window/BarFace", "Window/BorderActive0", "Window/BorderInactive0",
                                "ReportControl/NormalColumnLight", "ReportControl/NormalColumnDark"}) {
            const QStringList parts = QString::fromLatin1(key).split(QLatin1Char('/'));
            EXPECT_TRUE(style.getThemeColor(parts[0], parts[1]).isValid()) << key << " of " << theme;
        }
        faces.insert(style.getThemeColor(QStringLiteral("Window"), QStringLiteral("BarFace")).rgb());
        EXPECT_EQ(style.standardPalette().color(QPalette::Window),
                  style.getThemeColor(QStringLiteral("Palette"), QStringLiteral("Window")));
    }
    // The bar faces must differ from theme to theme, or the set would hold fewer than four.
    EXPECT_EQ(faces.size(), 4);
    // A number without a table of its own takes the plain theme's colours.
    style.setTheme(0);
    const QColor plain = style.getThemeColor(QStringLiteral("Window"), QStringLiteral("BarFace"));
    style.setTheme(7);
    EXPECT_EQ(style.getThemeColor(QStringLiteral("Window"), QStringLiteral("BarFace")), plain);
}
