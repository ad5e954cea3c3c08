// The report window's layout worked as a user works it on the built
// program: a framed map, a framed text and a table of the TAB file put on the
// page, a guideline drawn, the three aligned on it and spread evenly, a scale
// bar under the map grouped with it, all printed to a PDF that poppler reads;
// the workspace reopened in the next start finds it all again. A legend
// window's layer legends, edited and arranged, come back the same way.

#include "StartScreen.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QVector>
#include <QStandardPaths>

#include <cmath>

using norvia::testing::XvfbSession;
using norvia::testing::screen::Program;

namespace {

// Session::window() anchors this text as a whole title, so a window whose title merely contains it
// is not taken for the main one.
const QString MainTitle = QStringLiteral("ГИС Норвия");
// In milliseconds. Besides the first window, it bounds the waits for a saved workspace and for the
// printed PDF; dialogs get a shorter 20 seconds.
constexpr int StartMs = 120000;
constexpr double PdfDpi = 300;

// The user's keys of the commands the test gives by key.
QVariantHash layoutKeys()
{
    // Each shortcut here is sent again in lower case by the tests, "Ctrl+Alt+L" as "ctrl+alt+l",
    // so both places must change together. F5, alt+Return and ctrl+g are also pressed but have no
    // entry here.
    QVariantHash keys;
    keys.insert(QStringLiteral("DrawGuideline"), QStringLiteral("Ctrl+Alt+L"));
    keys.insert(QStringLiteral("AlignLeftGuideline"), QStringLiteral("Ctrl+Alt+1"));
    keys.insert(QStringLiteral("DistributeVertically"), QStringLiteral("Ctrl+Alt+2"));
    keys.insert(QStringLiteral("AddScaleBar"), QStringLiteral("Ctrl+Alt+3"));
    keys.insert(QStringLiteral("ShowAllEntityReport"), QStringLiteral("Ctrl+Alt+4"));
    keys.insert(QStringLiteral("ShowMeshAlign"), QStringLiteral("Ctrl+Alt+M"));
    keys.insert(QStringLiteral("ReportTable"), QStringLiteral("Ctrl+Alt+T"));
    keys.insert(QStringLiteral("PrintReport"), QStringLiteral("Ctrl+Alt+P"));
    keys.insert(QStringLiteral("SaveWorkspace"), QStringLiteral("Ctrl+Alt+S"));
    keys.insert(QStringLiteral("NewLegend"), QStringLiteral("Ctrl+Alt+N"));
    keys.insert(QStringLiteral("LegendAddLayers"), QStringLiteral("Ctrl+Alt+A"));
    keys.insert(QStringLiteral("LegendItemProperties"), QStringLiteral("Ctrl+Alt+I"));
    keys.insert(QStringLiteral("LegendAlign"), QStringLiteral("Ctrl+Alt+J"));
    return keys;
}

// The program, with the print dialog's PDF going to `documents`.
class Session : public Program
{
public:
    // The callback receives the program's configuration directory and writes user-dirs.dirs there,
    // from which Qt's standard paths take the documents folder on Linux. `documents` is captured
    // by value, so the callback does not depend on the caller's string, and it should be an
    // absolute path, as the XDG format asks.
    Session(const QStringList &arguments, const QString &documents)
        : Program(arguments, layoutKeys(), [documents](const QString &config) {
              QDir().mkpath(config);
              QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
              if (dirs.open(QIODevice::WriteOnly))
                  dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
          })
    {
    }

    // Returns 0 when no such window shows up in time, which callers test before going on. The
    // title goes into a pattern unescaped, so one with regular expression signs would have to be
    // escaped first.
    unsigned long window(const QString &title, int timeoutMs = StartMs)
    {
        return x().waitForWindow(QLatin1Char('^') + title + QLatin1Char('$'), timeoutMs);
    }
    // One xdotool call per key, with a pause after each so that the program can act on a shortcut
    // before the next one arrives. The keys go to whichever window has the focus, so call focus()
    // first when that may have changed.
    void keys(const QStringList &keys)
    {
        for (const QString &key : keys) {
            run({QStringLiteral("key"), key});
            QThread::msleep(250);
        }
    }
    // The 30 ms delay between letters keeps a busy program from losing some. Like keys(), it
    // writes into the focused field and does not clear it; callers send ctrl+a first to replace
    // what is there.
    void type(const QString &text) { run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}); }
    // --sync makes xdotool return only once the window has the focus, so that the keys sent next
    // do not land in the previous one.
    void focus(unsigned long window) { run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}); }
    // Adds an item to the chosen ones. The shift key is held by separate calls around click(), and
    // the release must follow, or later keys and clicks would be taken as shifted.
    void shiftClick(const QPoint &p)
    {
        run({QStringLiteral("keydown"), QStringLiteral("shift")});
        click(p);
        run({QStringLiteral("keyup"), QStringLiteral("shift")});
        QThread::msleep(300);
    }
    // `n` counts from zero. The menu opens with nothing highlighted, so one more Down than `n` is
    // pressed: 0 gives one Down and the first entry, 2 gives three Downs and the third. A change
    // in the order of the menu's entries changes what the callers get.
    void contextCommand(const QPoint &inside, int n)
    {
        moveTo(inside);
        run({QStringLiteral("click"), QStringLiteral("3")});
        QThread::msleep(500);
        QStringList down;
        for (int i = 0; i <= n; ++i)
            down << QStringLiteral("Down");
        keys(down << QStringLiteral("Return"));
    }
    // A dialog of the title answered with keys.
    bool answer(const QString &title, const QStringList &keysThen)
    {
        const unsigned long dialog = window(title, 20000);
        if (!dialog)
            return false;
        focus(dialog);
        keys(keysThen);
        return true;
    }
    // The path replaces the name the dialog offers, hence ctrl+a before typing. Success is a
    // non-empty file at `path`, so pass a path that does not exist yet: an earlier file there
    // would end the wait at once.
    bool saveWorkspace(unsigned long main, const QString &path)
    {
        focus(main);
        keys({QStringLiteral("ctrl+alt+s")});
        const unsigned long dialog = window(QStringLiteral("Сохранение рабочего набора"), 20000);
        if (!dialog)
            return false;
        focus(dialog);
        keys({QStringLiteral("ctrl+a")});
        type(path);
        keys({QStringLiteral("Return")});
        return XvfbSession::waitUntil([&] { return QFileInfo(path).size() > 0; }, StartMs);
    }
    // Reading empties the buffer: a second call gives only what the program has written to its
    // error output since the first.
    std::string log() { return program().readAllStandardError().toStdString(); }
};

// A tool that cannot start, runs over two minutes or exits with a code other than 0 adds a
// non-fatal failure and yields an empty string, so the test goes on and the caller must cope with
// empty output. An empty `env` leaves the tool with this process's environment.
QString runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = {})
{
    QProcess tool;
    if (!env.isEmpty())
        tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << tool.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The empty report's sheet: the white area first met along a row below
// the active window's title bar (its blue run), as a flood reaches it.
QRect sheetOf(const QImage &screen)
{
    const auto blue = [](QRgb p) { return qBlue(p) > 170 && qRed(p) < 90 && qGreen(p) > 110 && qGreen(p) < 180; };
    QPoint title;
    for (int y = 0; y < screen.height() && title.isNull(); ++y) {
        // Counts blue pixels in a row and starts over at any other colour. The topmost run to
        // reach 150 wins, and its first pixel is kept: a run from x = 400 reaches 150 at x = 549,
        // and 549 - 150 + 1 gives 400 again.
        int run = 0;
        for (int x = 0; x < screen.width(); ++x) {
            run = blue(screen.pixel(x, y)) ? run + 1 : 0;
            if (run >= 150) {
                title = QPoint(x - run + 1, y);
                break;
            }
        }
    }
    if (title.isNull())
        return {};
    // The bounds test must come first, since QImage::pixel() may not be asked for a point outside
    // the image. The mask drops the alpha byte, so just the three colours have to be full.
    const auto white = [&screen](const QPoint &p) {
        return screen.rect().contains(p) && (screen.pixel(p) & 0xffffff) == 0xffffff;
    };
    // Starts 60 pixels under the title bar's left end and walks right to the first white pixel. If
    // the row has none, the seed ends up past the image's edge, the flood refuses it and the
    // bounds stay empty.
    QPoint seed(title.x(), title.y() + 60);
    while (seed.x() < screen.width() && !white(seed))
        seed.rx()++;
    QRect bounds;
    // A four-way flood with its own stack, as recursion over a page of pixels could go too deep.
    // Pixels may be pushed several times; `seen` lets each count once. The key is unique only for
    // points inside the image, which is why white() is asked before the set.
    QVector<QPoint> todo{seed};
    QSet<qint64> seen;
    while (!todo.isEmpty()) {
        const QPoint p = todo.takeLast();
        const qint64 key = qint64(p.y()) * screen.width() + p.x();
        if (!white(p) || seen.contains(key))
            continue;
        seen.insert(key);
        bounds |= QRect(p, QSize(1, 1));
        todo << p + QPoint(1, 0) << p - QPoint(1, 0) << p + QPoint(0, 1) << p - QPoint(0, 1);
    }
    return bounds;
}

struct Word
{
    QString text;
    QRectF box; // points
};

// pdftotext -bbox's words in reading order.
QList<Word> pdfWords(const QString &pdf)
{
    QList<Word> words;
    const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto match = word.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// Compares whole words, case included, and returns -1 when there is none from `from` on.
int indexOfWord(const QList<Word> &words, const QString &text, int from = 0)
{
    for (int i = from; i < words.size(); ++i)
        if (words[i].text == text)
            return i;
    return -1;
}

// A report window's facts in a saved workspace: its attributes of the
// layout, then kind, parent's index and bar frame's index of each item.
QStringList reportLayout(const QString &workspace, QDomElement *window = nullptr)
{
    QDomDocument document;
    QFile file(workspace);
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {QStringLiteral("unreadable")};
    QStringList facts;
    const QDomNodeList windows = document.elementsByTagName(QStringLiteral("Window"));
    for (int i = 0; i < windows.size(); ++i) {
        const QDomElement w = windows.at(i).toElement();
        if (w.attribute(QStringLiteral("kind")) != QLatin1String("Report"))
            continue;
        // QDom nodes are reference counted, so the caller can go on reading this element after
        // `document` is gone.
        if (window)
            *window = w;
        facts << QStringLiteral("guides %1 / %2 pages %3").arg(w.attribute(QStringLiteral("guidesX")),
                                                             w.attribute(QStringLiteral("guidesY")),
                                                             w.attribute(QStringLiteral("pagesAcross")));
        // All ids are gathered before any item is described, because an item may refer to one that
        // comes later in the file.
        QStringList ids;
        const QDomNodeList items = w.elementsByTagName(QStringLiteral("Item"));
        for (int j = 0; j < items.size(); ++j)
            ids << items.at(j).toElement().attribute(QStringLiteral("id"));
        for (int j = 0; j < items.size(); ++j) {
            const QDomElement item = items.at(j).toElement();
            QStringList columns;
            for (QDomElement c = item.firstChildElement(QStringLiteral("Column")); !c.isNull();
                 c = c.nextSiblingElement(QStringLiteral("Column")))
                columns << c.attribute(QStringLiteral("name"));
            // A missing or unknown parent or frame gives -1 from indexOf(). An absent attribute
            // leaves an empty place, so an item without `framed` reads "framed  parent" with two
            // blanks. Column names and text go into one arg() call, so a percent sign in the names
            // is not taken for a place to fill.
            facts << QStringLiteral("%1 framed %2 parent %3 bar of %4 columns %5 %6")
                         .arg(item.attribute(QStringLiteral("kind")), item.attribute(QStringLiteral("framed")))
                         .arg(ids.indexOf(item.attribute(QStringLiteral("parent"))))
                         .arg(ids.indexOf(item.attribute(QStringLiteral("barFrame"))))
                         .arg(columns.join(QLatin1Char(',')), item.firstChildElement(QStringLiteral("Text")).text());
        }
    }
    return facts;
}

// Has a separate process load the workspace and write it to `copy`. The offscreen platform lets
// that Qt program run without a display. If no copy appears the result is empty, and the
// comparison with the original text fails.
QString resaved(const QString &workspace, const QString &copy)
{
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    runTool(QStringLiteral(NORVIA_RESAVE), {workspace, copy}, offscreen);
    QFile file(copy);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An unreadable file gives an empty string, the same as an empty file, so callers first make sure
// through saveWorkspace() that there is something to read.
QString textOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ReportLayoutStart : public ::testing::Test
{
protected:
    // GTEST_SKIP in SetUp also keeps the test's body from running, so a machine without the X
    // tools or poppler reports a skip and not a failure.
    void SetUp() override
    {
        const QStringList missing = XvfbSession::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
        for (const char *tool : {"pdftotext", "pdftoppm"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " not installed (poppler-utils, scripts/install-deps.sh)";
    }
};

} // namespace

// The steps build on each other: positions are measured on the empty sheet, items are placed and
// arranged by mouse and keys, and then the saved workspace supplies the guide and the scale
// against which the PDF's words and pixels are measured. Moving or adding an item early on
// therefore shifts the points clicked later.
TEST_F(ReportLayoutStart, AlignedFramesAScaleBarAndATablePrintAndComeBack)
{
    // Serves both as the place for workspaces and as the documents folder, so the printed PDF is
    // looked for here too.
    const QString out = norvia::testing::newScratchDir();
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    Session session({table}, out);
    ASSERT_TRUE(session.x().isRunning()) << session.x().error().toStdString();
    const unsigned long main = session.window(MainTitle);
    ASSERT_NE(main, 0u) << session.log();
    session.focus(main);
    session.settled();

    // F5, then every page in the window: the empty sheet tells where the page is.
    session.keys({QStringLiteral("F5")});
    session.settled();
    session.keys({QStringLiteral("ctrl+alt+4")});
    const QImage empty = session.settled();
    const QRect sheet = sheetOf(empty);
    ASSERT_GT(sheet.width(), 100) << "no report page on the screen";
    // Pixels per millimetre, from the 210 mm width of an A4 page. With a sheet 420 pixels wide the
    // zoom is 2, and at(100, 280) lies 200 pixels right of and 560 below its corner.
    const double zoom = sheet.width() / 210.0;
    const auto at = [&](double xMm, double yMm) {
        return sheet.topLeft() + QPoint(int(std::lround(xMm * zoom)), int(std::lround(yMm * zoom)));
    };

    // A map frame, a text (framed in its properties) and the table, each by its command.
    session.contextCommand(at(100, 280), 0);
    session.settled();
    session.contextCommand(at(100, 280), 2);
    // Only selects the old text and leaves the dialog open; the typing and the Return that accepts
    // it follow separately.
    ASSERT_TRUE(session.answer(QStringLiteral("Текст отчёта"), {QStringLiteral("ctrl+a")})) << session.log();
    // Latin text: xdotool types Cyrillic through a remapped key, which loses
    // letters on a loaded machine.
    session.type(QStringLiteral("Communes of France"));
    session.keys({QStringLiteral("Return")});
    session.settled();
    session.focus(main);
    session.keys({QStringLiteral("alt+Return")});
    // Four Tabs lead to the frame's check box and space sets it, so this depends on the dialog's
    // tab order. The saved "Text framed true" further down shows whether the right box was
    // reached.
    ASSERT_TRUE(session.answer(QStringLiteral("Свойства элемента"),
                               {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                                QStringLiteral("Tab"), QStringLiteral("space"), QStringLiteral("Return")}))
        << session.log();
    session.settled();
    session.focus(main);
    session.keys({QStringLiteral("ctrl+alt+t")});
    session.settled();

    // Placed as a new item goes: the frame from 10 mm down, the text and the
    // table below it; the text is moved right, the table down.
    session.drag(1, at(100, 168), at(115, 168));
    session.settled();
    session.drag(1, at(100, 215), at(100, 225));
    session.settled();
    // A vertical guideline by a click, the table still chosen; then the frame and the text beside.
    session.keys({QStringLiteral("ctrl+alt+l")});
    session.click(at(30, 285));
    session.keys({QStringLiteral("ctrl+alt+l")});
    // Shift keeps the table chosen and adds the other two, as distributing needs all three. The
    // text is clicked at 120 mm because it was moved right.
    session.shiftClick(at(100, 60));
    session.shiftClick(at(120, 168));
    session.keys({QStringLiteral("ctrl+alt+1"), QStringLiteral("ctrl+alt+2")});
    session.settled();
    // A scale bar under the frame, grouped with it; the grid shown on the screen only.
    session.click(at(100, 60));
    session.keys({QStringLiteral("ctrl+alt+3")});
    session.settled();
    session.shiftClick(at(100, 60));
    session.keys({QStringLiteral("ctrl+g"), QStringLiteral("ctrl+alt+m")});
    session.settled();

    const QString workspace = QDir(out).filePath(QStringLiteral("layout.mws"));
    ASSERT_TRUE(session.saveWorkspace(main, workspace)) << session.log();
    QDomElement saved;
    const QStringList layout = reportLayout(workspace, &saved);
    // One line for the window and five items: group, map frame, scale bar, text and table.
    ASSERT_EQ(layout.size(), 6) << layout.join(" | ").toStdString();
    const QStringList guides = saved.attribute(QStringLiteral("guidesX")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(guides.size(), 1) << layout.join(" | ").toStdString();
    const double guide = guides.first().toDouble();
    // The click falls on a whole screen pixel, so the guide is only near 30 mm. From here on the
    // saved value is used, not 30.
    EXPECT_NEAR(guide, 30, 2);
    // The group first, then its frame; the bar of that frame in the group; text and table framed.
    EXPECT_TRUE(layout[1].startsWith(QStringLiteral("Group "))) << layout.join(" | ").toStdString();
    EXPECT_TRUE(layout[2].startsWith(QStringLiteral("MapFrame framed true parent 0"))) << layout[2].toStdString();
    // The two blanks stand for the bar's absent `framed` attribute. "bar of 1" points at the map
    // frame, the second item.
    EXPECT_TRUE(layout.filter(QStringLiteral("ScaleBar framed  parent 0 bar of 1")).size() == 1)
        << layout.join(" | ").toStdString();
    EXPECT_EQ(layout.filter(QStringLiteral("Text framed true parent -1")).size(), 1) << layout.join(" | ").toStdString();
    EXPECT_EQ(layout.filter(QStringLiteral("Table framed true parent -1 bar of -1 columns Nom_Commune,INSEE_Commune")).size(), 1)
        << layout.join(" | ").toStdString();

    // Printed to the PDF the print dialog offers.
    session.focus(main);
    session.keys({QStringLiteral("ctrl+alt+p")});
    ASSERT_TRUE(session.answer(QStringLiteral("Печать"), {QStringLiteral("Return")})) << session.log();
    const QString pdf = QDir(out).filePath(QStringLiteral("Отчёт.pdf"));
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo(pdf).size() > 0; }, StartMs)) << session.log();
    // The wait above ends as soon as the file has any content; the pause leaves time for the rest
    // to be written.
    QThread::msleep(500);

    // The words: the text, the table's header and first rows in order, the bar's labels.
    const QList<Word> words = pdfWords(pdf);
    QStringList all;
    for (const Word &w : words)
        all << w.text;
    EXPECT_GE(indexOfWord(words, QStringLiteral("France")), 0) << all.join(' ').toStdString();
    const int header = indexOfWord(words, QStringLiteral("Nom_Commune"));
    ASSERT_GE(header, 0) << all.join(' ').toStdString();
    EXPECT_EQ(indexOfWord(words, QStringLiteral("INSEE_Commune")), header + 1);
    const int zero = indexOfWord(words, QStringLiteral("0"));
    ASSERT_GE(zero, 0) << all.join(' ').toStdString();
    // The labels: 0, then one length per segment, the unit after the last.
    QList<double> labels;
    // Takes the words whose centres lie within 2 points of the zero's height. Words that are not
    // numbers are passed over, so for "0 50 100 km" the labels are 50 and 100 and `last` is the
    // index of "100", not of the unit.
    int last = zero;
    for (int i = zero + 1; i < words.size() && std::abs(words[i].box.center().y() - words[zero].box.center().y()) < 2; ++i) {
        bool number = false;
        const double value = words[i].text.toDouble(&number);
        if (number) {
            labels << value;
            last = i;
        }
    }
    ASSERT_GE(labels.size(), 1) << all.join(' ').toStdString();
    // Segments are equally long, so each label is a multiple of the first: 50, 100, 150.
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_DOUBLE_EQ(labels[i], labels[0] * (i + 1));
    const QDomNodeList items = saved.elementsByTagName(QStringLiteral("Item"));
    // The frame's `scale` is used as map units per millimetre of paper. With 2000 of them and a
    // last label of 100 in kilometres, the bar should be 100 * 1000 / 2000 = 50 mm long.
    double unitsPerMm = 0;
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).toElement().attribute(QStringLiteral("kind")) == QLatin1String("MapFrame"))
            unitsPerMm = items.at(i).toElement().attribute(QStringLiteral("scale")).toDouble();
    ASSERT_GT(unitsPerMm, 0);
    // Stays 1, that is labels in metres, when the bar has no barUnitMetres attribute.
    double metresPerLabelUnit = 1;
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).toElement().attribute(QStringLiteral("kind")) == QLatin1String("ScaleBar"))
            metresPerLabelUnit = items.at(i).toElement().attribute(QStringLiteral("barUnitMetres"), QStringLiteral("1")).toDouble();
    // The last label stands centred at the bar's end (its unit beside it).
    const QRectF lastLabel = words[last].box.united(words.value(last + 1).box);
    // PDF points to millimetres at 72 points to the inch; about 141.7 points make 50 mm.
    const double barMm = (lastLabel.center().x() - words[zero].box.left()) * 25.4 / 72;
    const double shownMm = labels.last() * metresPerLabelUnit / unitsPerMm; // Lambert metres
    EXPECT_NEAR(barMm, shownMm, 1.0) << "labels " << labels.size() << " last " << labels.last();

    // The picture: the three left edges on the guideline, equal gaps, no guideline or grid.
    const QString picture = QDir(out).filePath(QStringLiteral("page"));
    // With -singlefile pdftoppm adds just ".png" to the given name and no page number, so the name
    // is passed without a suffix.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(PdfDpi),
                                         QStringLiteral("-singlefile"), pdf, picture});
    const QImage page(picture + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // About 11.8 dots per millimetre, so a guide at 30 mm falls on column 354.
    const double dotsPerMm = PdfDpi / 25.4;
    const int column = int(std::lround(guide * dotsPerMm));
    const auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // Vertical dark runs through the guideline's column: the three frames' left sides.
    struct Run
    {
        int top, bottom;
    };
    QList<Run> runs;
    // A row counts as dark if any of five columns around the guide is, which absorbs rounding. A
    // row right after the last run extends it, any other starts a new one: dark rows 100, 101 and
    // 103 give the runs 100 to 101 and 103 to 103.
    for (int y = 0; y < page.height(); ++y) {
        bool on = false;
        for (int x = column - 2; x <= column + 2; ++x)
            on = on || dark(x, y);
        if (on && (runs.isEmpty() || runs.last().bottom < y - 1))
            runs.append({y, y});
        else if (on)
            runs.last().bottom = y;
    }
    // Runs of 10 mm or less, such as letters or short strokes crossing the column, are dropped.
    // The rows were read downwards, so the sides stay in order from the top of the page.
    QList<Run> sides;
    for (const Run &run : runs)
        if (run.bottom - run.top > 10 * dotsPerMm)
            sides.append(run);
    ASSERT_EQ(sides.size(), 3) << "runs through the guideline: " << runs.size();
    for (const Run &side : sides) {
        // Looks for the line's left edge at the middle of the side, away from the corners. For a
        // guide at 30 mm the expected edge is 354.3 - 1.5 = 352.8 dots. If nothing dark is found,
        // `left` stops at column + 6, which is too far off to pass.
        const int y = (side.top + side.bottom) / 2;
        int left = column - 6;
        while (left < column + 6 && !dark(left, y))
            ++left;
        // The line, a quarter millimetre wide, centred on the edge.
        EXPECT_NEAR(left, guide * dotsPerMm - 0.125 * dotsPerMm, 1.5) << "at y " << y;
    }
    // Gaps between neighbouring frames, allowed to differ by 2 dots or about 0.17 mm.
    EXPECT_NEAR(sides[1].top - sides[0].bottom, sides[2].top - sides[1].bottom, 2);
    // Above the frames and below the table the guideline's column and a grid's row are white.
    for (int y = 0; y < sides[0].top - 2 * dotsPerMm; ++y)
        ASSERT_FALSE(dark(column, y)) << "guideline printed at y " << y;
    // Uses the stricter limit of 240 rather than dark(), because a pale grid line would pass for
    // white at 128.
    const int below = int(std::lround(290 * dotsPerMm));
    for (int x = 0; x < page.width(); ++x)
        ASSERT_GT(qGray(page.pixel(x, below)), 240) << "grid printed at x " << x;

    // The next start opens the workspace as it was; a fresh process writes it byte for byte.
    EXPECT_EQ(session.closeAndWait(main), 0) << session.log();
    Session again({workspace}, out);
    const unsigned long next = again.window(MainTitle);
    ASSERT_NE(next, 0u) << again.log();
    again.settled();
    const QString reopened = QDir(out).filePath(QStringLiteral("again.mws"));
    ASSERT_TRUE(again.saveWorkspace(next, reopened)) << again.log();
    EXPECT_EQ(reportLayout(reopened), layout);
    EXPECT_EQ(again.closeAndWait(next), 0) << again.log();
    // The file's own name is swapped before comparing, as the copy is written under another one;
    // every other character must agree. saveWorkspace() has already shown that the reopened file
    // is not empty, so two empty strings cannot pass as equal.
    EXPECT_EQ(resaved(reopened, QDir(out).filePath(QStringLiteral("resaved.mws")))
                  .replace(QStringLiteral("resaved.mws"), QStringLiteral("again.mws"))
                  .toStdString(),
              textOf(reopened).toStdString());
}

// Adds the layers' legends as the dialog offers them, edits one through its properties, aligns,
// saves, and compares the legend tags after a second start. It needs no picture or PDF, only the
// text of the two workspaces.
TEST_F(ReportLayoutStart, ALegendWindowsLayerLegendComesBackEdited)
{
    const QString out = norvia::testing::newScratchDir();
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    Session session({table}, out);
    ASSERT_TRUE(session.x().isRunning()) << session.x().error().toStdString();
    const unsigned long main = session.window(MainTitle);
    ASSERT_NE(main, 0u) << session.log();
    session.focus(main);
    session.settled();
    session.keys({QStringLiteral("ctrl+alt+n")});
    session.settled();
    session.keys({QStringLiteral("ctrl+alt+a")});
    ASSERT_TRUE(session.answer(QStringLiteral("Легенды слоёв"), {QStringLiteral("Return")})) << session.log();
    session.settled();
    session.focus(main);
    session.keys({QStringLiteral("ctrl+alt+i")});
    // The dialog opens on the caption, which ctrl+a selects for the typing below, and is left
    // open. Six Tabs then lead to the number of columns, so a new field in between would need
    // another Tab.
    ASSERT_TRUE(session.answer(QStringLiteral("Свойства легенды"), {QStringLiteral("ctrl+a")})) << session.log();
    session.type(QStringLiteral("Communes"));
    QStringList toColumns;
    for (int i = 0; i < 6; ++i)
        toColumns << QStringLiteral("Tab");
    session.keys(toColumns << QStringLiteral("ctrl+a"));
    session.type(QStringLiteral("2"));
    session.keys({QStringLiteral("Return")});
    session.settled();
    session.focus(main);
    session.keys({QStringLiteral("ctrl+alt+j")});
    session.settled();
    const QString workspace = QDir(out).filePath(QStringLiteral("legend.mws"));
    ASSERT_TRUE(session.saveWorkspace(main, workspace)) << session.log();
    const QString text = textOf(workspace);
    // Relies on the order in which the attributes are written, caption, layer and then columns,
    // and asks for a layer name that is not empty.
    const QRegularExpression edited(QStringLiteral("<Legend caption=\"Communes\" layer=\"[^\"]+\"[^>]* columns=\"2\""));
    EXPECT_TRUE(edited.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(session.closeAndWait(main), 0) << session.log();

    Session again({workspace}, out);
    const unsigned long next = again.window(MainTitle);
    ASSERT_NE(next, 0u) << again.log();
    again.settled();
    const QString reopened = QDir(out).filePath(QStringLiteral("again.mws"));
    ASSERT_TRUE(again.saveWorkspace(next, reopened)) << again.log();
    // Collects the opening tags whole and in file order, so a lost, added or reordered legend
    // shows up as well as a changed attribute, while differences elsewhere in the workspace are
    // ignored.
    const auto legends = [](const QString &all) {
        QStringList found;
        const QRegularExpression legend(QStringLiteral("<Legend [^>]*>"));
        for (auto m = legend.globalMatch(all); m.hasNext();)
            found << m.next().captured(0);
        return found;
    };
    EXPECT_EQ(legends(textOf(reopened)), legends(text));
    EXPECT_EQ(again.closeAndWait(next), 0) << again.log();
}
