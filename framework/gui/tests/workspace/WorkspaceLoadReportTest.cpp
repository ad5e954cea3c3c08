/*
 * Checks what the user is told after a workspace is loaded and where its windows are placed.
 * Errors and warnings go in as two lists, and the report that comes out holds either separate
 * notifications or one box with a text and details. Window parameters are fractional and become
 * whole-pixel rectangles through one rounding rule.
 */
#include <norvia/gui/WorkspaceIO.h>

#include <gtest/gtest.h>

using namespace norvia::gui;

namespace {

// Errors and warnings are built alike: only the list a message is passed in tells them apart.
LoadMessage error(const char *text) { return {QString::fromUtf8(text), 0}; }
LoadMessage warning(const char *text) { return {QString::fromUtf8(text), 0}; }
LoadMessage open(const char *text) { return {QString::fromUtf8(text), LoadMessage::AlreadyOpen}; }

struct ReportCase
{
    const char *name;
    QList<LoadMessage> errors;
    QList<LoadMessage> warnings;
    QStringList notifications;
    bool box;
    QString text;
    QString detail;
};

} // namespace

TEST(WorkspaceLoadReport, ShowsNotificationsOrOneBoxAsTheMessagesSay)
{
    const QString more = QStringLiteral("Дополнительные предупреждения при загрузке:\n");
    // Any error moves everything into the box and leaves no notifications. Details put an empty
    // line between errors but a single line break between warnings. Two or more already open
    // objects merge into one counted line at the front (a, b and c give 3), while a single one
    // stays where it was.
    const std::vector<ReportCase> cases = {
        {"nothing", {}, {}, {}, false, {}, {}},
        {"warnings only, in order", {}, {warning("w1"), warning("w2")}, {"w1", "w2"}, false, {}, {}},
        {"one error", {error("e1")}, {}, {}, true, "e1", {}},
        {"one error and warnings: no empty line", {error("e1")}, {warning("w1"), warning("w2")}, {}, true, "e1",
         more + "w1\nw2"},
        {"several errors", {error("e1"), error("e2")}, {}, {}, true, "Рабочий набор загружен с ошибками", "e1\n\ne2"},
        {"several errors and a warning", {error("e1"), error("e2")}, {warning("w1")}, {}, true,
         "Рабочий набор загружен с ошибками", "e1\n\ne2\n\n" + more + "w1"},
        {"loaded twice: one warning first", {}, {warning("w1"), open("a"), open("b"), warning("w2"), open("c")},
         {"Несколько объектов данных (3) уже открыты.", "w1", "w2"}, false, {}, {}},
        {"a single open object keeps its text and place", {}, {warning("w1"), open("a"), warning("w2")},
         {"w1", "a", "w2"}, false, {}, {}},
    };
    for (const ReportCase &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadReport report = composeLoadReport(c.errors, c.warnings);
        EXPECT_EQ(report.notifications, c.notifications);
        EXPECT_EQ(report.hasBox, c.box);
        EXPECT_EQ(report.boxText, c.text);
        EXPECT_EQ(report.boxDetail, c.detail);
    }
}

TEST(WorkspaceLoadReport, WindowPlacesRoundHalvesUpAndZeroSidesKeepTheGeometry)
{
    struct Case
    {
        WindowParameters parameters;
        QRect expected;
    };
    // The expected corners fit edges that are rounded separately, with QRect's inclusive right and
    // bottom: x 10.5 gives 11, and 10.5 + 300 = 310.5 gives 311, so the last pixel is 310. A width
    // of 0.2 at 10.4 still covers one pixel, as 10.6 rounds to 11. A zero side gives a null
    // rectangle.
    const std::vector<Case> cases = {
        {{10, 20, 300, 200, 0}, QRect(10, 20, 300, 200)},
        {{10.5, 20.5, 300, 200, 0}, QRect(QPoint(11, 21), QPoint(310, 220))},
        {{-2.5, -0.5, 100.2, 50.7, 0}, QRect(QPoint(-2, 0), QPoint(97, 49))},
        {{10.4, 0, 0.2, 7, 0}, QRect(QPoint(10, 0), QPoint(10, 6))},
        {{10, 20, 0, 200, 0}, QRect()},
        {{10, 20, 300, 0, 0}, QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parameters.x);
        EXPECT_EQ(windowGeometry(c.parameters), c.expected);
    }
    EXPECT_EQ(roundHalfUp(2.5), 3);
    // Halves go up, not away from zero as with std::round(), which would give -3.
    EXPECT_EQ(roundHalfUp(-2.5), -2);
    EXPECT_EQ(roundHalfUp(2.4999), 2);
}
