// The built program started as a user starts it, each start on a display of
// its own, windows closed as a close button does.

#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <cstdlib>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;

// The program's copy in a bin/ of its own, whose ../lib/plugins/ links the
// real plug-ins and one of the tests' (the plug-in folder follows the program).
QString programWithPlugin(const QString &testPlugin)
{
    const QDir root(norvia::testing::newScratchDir());
    root.mkpath(QStringLiteral("bin"));
    root.mkpath(QStringLiteral("lib/plugins"));
    const QString program = root.filePath(QStringLiteral("bin/Norvia.GIS"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(NORVIA_PROGRAM), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(NORVIA_PROGRAM)));
    const QDir plugins(QStringLiteral(NORVIA_PLUGIN_DIR));
    for (const QFileInfo &file : plugins.entryInfoList(QDir::Files))
        QFile::link(file.absoluteFilePath(), root.filePath(QStringLiteral("lib/plugins/") + file.fileName()));
    QFile::link(testPlugin, root.filePath(QStringLiteral("lib/plugins/") + QFileInfo(testPlugin).fileName()));
    QFile::link(QStringLiteral(NORVIA_DATA_DIR), root.filePath(QStringLiteral("data")));
    return program;
}

using norvia::testing::sampleTabCopy;

class Started
{
public:
    Started() = default;
    Started(const QStringList &arguments, const QString &program = QStringLiteral(NORVIA_PROGRAM),
            const QList<QPair<QString, QString>> &environment = {})
    {
        run(arguments, program, environment);
    }
    ~Started()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    void run(const QStringList &arguments, const QString &program = QStringLiteral(NORVIA_PROGRAM),
             const QList<QPair<QString, QString>> &environment = {})
    {
        if (!m_x.isRunning())
            return;
        QProcessEnvironment env = m_x.environment();
        for (const auto &entry : environment)
            env.insert(entry.first, entry.second);
        pinLanguage(env);
        m_program.setProcessEnvironment(env);
        m_program.start(program, arguments);
    }

    // The texts the tests compare are Russian whatever the machine's locale;
    // an empty language leaves the choice to the locale.
    void setLanguage(const QString &language) { m_language = language; }
    QString settingsFile() const
    {
        return m_x.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini");
    }

    XvfbSession &x() { return m_x; }
    QProcess &program() { return m_program; }

    // The first visible window titled so; 0 when none came, and then the
    // failure holds where the program's threads stood.
    unsigned long window(const QString &title)
    {
        const unsigned long found = m_x.waitForWindow(QLatin1Char('^') + title + QLatin1Char('$'), StartMs);
        if (!found)
            m_failure += "no window '" + title.toStdString() + "'; the program's threads:\n" + backtrace();
        return found;
    }

    std::string backtrace()
    {
        if (m_program.state() != QProcess::Running)
            return QStringLiteral("(the program is not running: %1, exit code %2, status %3, error %4)")
                .arg(m_program.errorString())
                .arg(m_program.exitCode())
                .arg(int(m_program.exitStatus()))
                .arg(int(m_program.error()))
                .toStdString();
        QProcess gdb;
        gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(m_program.processId()), QStringLiteral("-batch"),
                                          QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
        if (!gdb.waitForFinished(120000))
            gdb.kill();
        return gdb.readAllStandardOutput().toStdString();
    }

    // The screen once two grabs in a row agree.
    QImage settledScreen()
    {
        QImage last = m_x.grabScreen();
        for (int i = 0; i < 60; ++i) {
            QThread::msleep(500);
            QImage next = m_x.grabScreen();
            if (!next.isNull() && next == last)
                return next;
            last = next;
        }
        return last;
    }

    // One close request, as one click on the close button; the program's
    // exit code, -1 when it did not end.
    int closeAndWait(unsigned long window)
    {
        if (m_program.state() != QProcess::NotRunning && !m_x.requestClose(window))
            m_failure = "the close request did not reach the display";
        m_program.waitForFinished(StartMs);
        if (m_program.state() != QProcess::NotRunning || m_program.exitStatus() != QProcess::NormalExit) {
            m_failure += " still open: " + visibleWindows().join(QStringLiteral(", ")).toStdString();
            return -1;
        }
        // A call or connection by name that found nothing is a fault of the start.
        m_program.setReadChannel(QProcess::StandardError);
        const QString errors = QString::fromLocal8Bit(m_program.peek(m_program.bytesAvailable()));
        EXPECT_TRUE(norvia::testing::missedNameLookups(errors).isEmpty()) << errors.toStdString();
        return m_program.exitCode();
    }

    // One close request; false when the window stays.
    bool closeUntilGone(unsigned long window)
    {
        if (!m_x.requestClose(window))
            return false;
        return XvfbSession::waitUntil(
            [&] {
                const QString ids = m_x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
                return !ids.split(QLatin1Char('\n')).contains(QString::number(window));
            },
            StartMs);
    }

    std::string log() { return m_failure + "\n" + m_program.readAllStandardError().toStdString(); }

    // The names of the visible windows.
    QStringList visibleWindows() const
    {
        QStringList names;
        const QString ids = m_x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
        for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << m_x.windowName(id.toULong());
        return names;
    }

private:
    void pinLanguage(const QProcessEnvironment &env)
    {
        QSettings settings(env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini"),
                           QSettings::IniFormat);
        if (m_language.isEmpty())
            settings.remove(QStringLiteral("Language"));
        else
            settings.setValue(QStringLiteral("Language"), m_language);
    }

    XvfbSession m_x;
    QProcess m_program;
    std::string m_failure;
    QString m_language = QStringLiteral("ru");
};

// Pixels of about the colour: antialiased lines seldom cover a pixel fully.
int pixelsOf(const QImage &screen, const QRect &area, QRgb colour)
{
    int count = 0;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = screen.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) + std::abs(qBlue(p) - qBlue(colour)) <= 24)
                ++count;
        }
    return count;
}

class RealStart : public norvia::testing::XvfbTest
{
protected:
};

// The map of the table's features in their pen colour, against the empty program.
TEST_F(RealStart, ATableOnTheCommandLineIsShownOnAMapAndQtsOwnOptionsStayQts)
{
    int emptyGrey = 0;
    {
        Started empty(QStringList{});
        ASSERT_TRUE(empty.x().isRunning()) << empty.x().error().toStdString();
        const unsigned long window = empty.window(MainTitle);
        ASSERT_NE(window, 0u) << empty.log();
        emptyGrey = pixelsOf(empty.settledScreen(), empty.x().windowGeometry(window), 0xc0c0c0);
        EXPECT_EQ(empty.closeAndWait(window), 0) << empty.log();
    }

    Started opened({QStringLiteral("-style"), QStringLiteral("fusion"), sampleTabCopy(QStringLiteral("polygon_without_index"))});
    ASSERT_TRUE(opened.x().isRunning()) << opened.x().error().toStdString();
    const unsigned long window = opened.window(MainTitle);
    ASSERT_NE(window, 0u) << opened.log();
    const QImage screen = opened.settledScreen();
    EXPECT_EQ(opened.visibleWindows(), QStringList{MainTitle}) << opened.log();
    const int grey = pixelsOf(screen, opened.x().windowGeometry(window), 0xc0c0c0);
    EXPECT_GT(grey, emptyGrey + 300) << emptyGrey << " -> " << grey;
    EXPECT_EQ(opened.closeAndWait(window), 0) << opened.log();
}

// Damaged GeoPackages opened on the command line: one whose stored geometry
// of a row is broken shows the other rows on a map and names the broken row
// in the log; one cut short is refused with a message box, and the program
// goes on with its empty window. Neither crashes it; one close ends it.
TEST_F(RealStart, ADamagedGeoPackageShowsWhatCanBeReadAndOneCutShortIsRefusedWithAMessage)
{
    const QDir dir(norvia::testing::newScratchDir());
    const QString sound = dir.filePath(QStringLiteral("sound.gpkg"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"), {sound, sampleTabCopy(QStringLiteral("polygon_without_index"))}), 0);
    const QString broken = dir.filePath(QStringLiteral("broken.gpkg"));
    ASSERT_TRUE(QFile::copy(sound, broken));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ogrinfo"),
                                {QStringLiteral("-q"), broken, QStringLiteral("-sql"),
                                 QStringLiteral("UPDATE polygon_without_index SET geom = X'47500003E61000000102' WHERE fid = 2")}),
              0);
    const QString cut = dir.filePath(QStringLiteral("cut.gpkg"));
    ASSERT_TRUE(QFile::copy(sound, cut));
    ASSERT_TRUE(QFile(cut).resize(40000));

    struct Case
    {
        const char *what;
        QString path;
        bool refused;        // a message box comes, the map does not
        const char *logged;  // in the program's log (UTF-8); null: nothing asked
    };
    const Case cases[] = {
        {"a broken geometry", broken, false, nullptr},
        {"cut short", cut, true, "cut.gpkg\": database disk image is malformed"},
    };
    QMap<bool, int> greyWhenRefused;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Started started({c.path});
        ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
        const unsigned long window = started.window(MainTitle);
        ASSERT_NE(window, 0u) << started.log();
        if (c.refused) {
            const unsigned long box = started.window(QStringLiteral("Norvia.GIS"));
            ASSERT_NE(box, 0u) << started.visibleWindows().join(", ").toStdString() << started.log();
            ASSERT_TRUE(started.closeUntilGone(box)) << started.log();
        }
        const QImage screen = started.settledScreen();
        EXPECT_EQ(started.visibleWindows(), QStringList{MainTitle}) << started.log();
        greyWhenRefused[c.refused] = pixelsOf(screen, started.x().windowGeometry(window), 0xc0c0c0);
        EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
        const QString log = QString::fromLocal8Bit(started.program().readAllStandardError());
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.toStdString();
        }
    }
    EXPECT_GT(greyWhenRefused[false], greyWhenRefused[true] + 300) << "the readable polygons are drawn";
}

TEST_F(RealStart, ASerializationFailureWhileLoadingPlugInsEndsWithTheAdviceAndCodeOne)
{
    Started started({}, programWithPlugin(QStringLiteral(UNREGISTERED_PLUGIN)));
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long box = started.window(QStringLiteral("Ошибка сериализации"));
    ASSERT_NE(box, 0u) << started.log();
    EXPECT_EQ(started.closeAndWait(box), 1) << started.log();
}

TEST_F(RealStart, APlugInThatFailsToStartLeavesTheRestRunning)
{
    Started started({}, programWithPlugin(QStringLiteral(THROWING_INITIALIZE_PLUGIN)));
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
}

TEST_F(RealStart, AnExceptionLeavingTheEventLoopIsLoggedWithoutBoxAndEndsWithCodeOne)
{
    // Without GLib only Qt's own code lies between the filter and exec().
    Started started({}, programWithPlugin(QStringLiteral(THROWING_FILTER_PLUGIN)),
                    {{QStringLiteral("QT_NO_GLIB"), QStringLiteral("1")}});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    ASSERT_TRUE(started.program().waitForStarted(StartMs));
    // Native events: the window's own, and the pointer crossing the screen, until the program ends.
    for (int i = 0; i < 400 && started.program().state() != QProcess::NotRunning; ++i) {
        started.x().xdotool({QStringLiteral("mousemove"), QString::number(300 + (i % 2) * 40), QStringLiteral("300")});
        started.program().waitForFinished(300);
    }
    ASSERT_EQ(started.program().state(), QProcess::NotRunning) << started.visibleWindows().join(", ").toStdString();
    EXPECT_EQ(started.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(started.program().exitCode(), 1);
    const QString log = QString::fromLocal8Bit(started.program().readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("Сбой фильтра системных событий"))) << log.toStdString();
}

TEST_F(RealStart, SettingsOfAnEarlierVersionAreOfferedAndRefusingCopiesNothing)
{
    Started started;
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const QString base = started.x().environment().value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS");
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/5.0/Styles")));
    QFile earlier(base + QStringLiteral("/5.0/Styles/earlier.txt"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    started.run({});

    const unsigned long question = started.window(QStringLiteral("Настройки"));
    ASSERT_NE(question, 0u) << started.log();
    ASSERT_TRUE(started.closeUntilGone(question)) << started.log();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    EXPECT_FALSE(started.visibleWindows().contains(QStringLiteral("Копирование настроек")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/5.1/Styles/earlier.txt")));
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
}

TEST_F(RealStart, AFailedSettingsCopyIsShownAndStartUpGoesOnWithoutAHalfFilledFolder)
{
    Started started;
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const QString base = started.x().environment().value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS");
    // A folder as deep as paths go: below the longer name of the copy's
    // staging folder its path is too long, so the copy fails half way.
    QString deep = base + QStringLiteral("/5.0/z");
    while (deep.size() < 4088 - 201)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    deep += QLatin1Char('/') + QString(4088 - deep.size() - 1, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    started.run({});

    const unsigned long question = started.window(QStringLiteral("Настройки"));
    ASSERT_NE(question, 0u) << started.log();
    // Yes is the box's default button.
    started.x().xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(question)});
    started.x().xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const unsigned long error = started.window(QStringLiteral("Norvia.GIS"));
    ASSERT_NE(error, 0u) << started.log();
    ASSERT_TRUE(started.closeUntilGone(error)) << started.log();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    EXPECT_EQ(QDir(base).entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"5.0", "5.1"}))
        << "only the coordinate systems' folder of this version, no staging folder left";
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/5.1/z")));
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
}

// ---- SQL in the running program

// Types text into the focused widget as keys would.
void typeText(XvfbSession &x, const QString &text)
{
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void pressKeys(XvfbSession &x, const QStringList &keys)
{
    for (const QString &key : keys) {
        x.xdotool({QStringLiteral("key"), key});
        QThread::msleep(250);
    }
}

// Opens a command of the classic menus as a user does without knowing the
// menus' places on screen: a click on the menu bar's first menu ("Файл"),
// then arrow keys to the menu and down to the command, and Return. The
// menus' order: Файл, Закрыть, Вид, Инструменты, Сервис, Создать, Команды, Запросы.
unsigned long openByMenu(Started &started, unsigned long main, int menu, int item, const QString &dialogTitle)
{
    XvfbSession &x = started.x();
    const QRect frame = x.windowGeometry(main);
    x.xdotool({QStringLiteral("mousemove"), QString::number(frame.x() + 20), QString::number(frame.y() + 10),
               QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(700);
    QStringList keys;
    for (int i = 0; i < menu; ++i)
        keys << QStringLiteral("Right");
    // A menu reached with an arrow key comes with its first command current; the clicked one with none.
    for (int i = menu > 0 ? 1 : 0; i <= item; ++i)
        keys << QStringLiteral("Down");
    pressKeys(x, keys << QStringLiteral("Return"));
    return x.waitForWindow(QLatin1Char('^') + dialogTitle + QLatin1Char('$'), 20000);
}

// "Запросы" > "SQL-запрос...".
unsigned long openSqlQuery(Started &started, unsigned long main)
{
    return openByMenu(started, main, 7, 1, QStringLiteral("SQL-запрос"));
}

// Types the statement into "SQL-запрос..." and runs it with the dialog's
// default button; true once the dialog is gone (a failing query keeps it
// open behind its message).
bool runSqlQuery(Started &started, unsigned long main, const QString &statement)
{
    const unsigned long dialog = openSqlQuery(started, main);
    if (!dialog)
        return false;
    started.x().xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(dialog)});
    pressKeys(started.x(), {QStringLiteral("ctrl+a")});
    typeText(started.x(), statement);
    // Out of the statement, then the default button.
    pressKeys(started.x(), {QStringLiteral("Tab"), QStringLiteral("Return")});
    return XvfbSession::waitUntil([&] { return !started.visibleWindows().contains(QStringLiteral("SQL-запрос")); });
}

// The sources of the workspace file of the given kind, as id -> element.
QMap<QString, QDomElement> sourcesOf(const QDomDocument &document, const QString &kind)
{
    QMap<QString, QDomElement> found;
    const QDomNodeList sources = document.elementsByTagName(QStringLiteral("Source"));
    for (int i = 0; i < sources.size(); ++i) {
        const QDomElement source = sources.at(i).toElement();
        if (source.attribute(QStringLiteral("kind")) == kind)
            found.insert(source.attribute(QStringLiteral("id")), source);
    }
    return found;
}

QDomDocument readWorkspace(const QString &path)
{
    QDomDocument document;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        document.setContent(&file);
    return document;
}

// Whether a window of the kind and a map layer show the source.
bool shownAs(const QDomDocument &document, const QString &tag, const QString &source)
{
    const QDomNodeList nodes = document.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes.at(i).toElement().attribute(QStringLiteral("source")) == source)
            return true;
    return false;
}

// Pixels of the colour before that the new layer covers after: its dark pen,
// or the highlight of its features, which the query leaves selected.
int turnedDrawn(const QImage &before, const QImage &after, const QRect &area, QRgb colour)
{
    int count = 0;
    const QRect inside = area.intersected(before.rect()).intersected(after.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb was = before.pixel(x, y);
            const QRgb now = after.pixel(x, y);
            const bool matched = std::abs(qRed(was) - qRed(colour)) + std::abs(qGreen(was) - qGreen(colour))
                                     + std::abs(qBlue(was) - qBlue(colour))
                                 <= 24;
            const bool dark = qRed(now) + qGreen(now) + qBlue(now) < 150;
            const bool highlighted = qBlue(now) > qRed(now) + 100 && qGreen(now) > qRed(now) + 60;
            count += matched && (dark || highlighted) ? 1 : 0;
        }
    return count;
}

// Saves the workspace through its command and the file dialog; false when no file came.
bool saveWorkspace(Started &started, unsigned long main, const QString &path)
{
    XvfbSession &x = started.x();
    // "Файл" > "Сохранить рабочий набор...".
    const unsigned long dialog = openByMenu(started, main, 0, 8, QStringLiteral("Сохранение рабочего набора"));
    if (!dialog)
        return false;
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(dialog)});
    pressKeys(x, {QStringLiteral("ctrl+a")});
    typeText(x, path);
    pressKeys(x, {QStringLiteral("Return")});
    return XvfbSession::waitUntil([&] { return QFileInfo(path).size() > 0; }, StartMs);
}

// One row as GDAL reads it: its fields and the centre of its geometry.
struct ReadRow
{
    QString fields;
    QPointF at;
};

// The rows GDAL reads of a file, in file order.
std::vector<ReadRow> gdalRowsOf(const QString &path, const QStringList &fields)
{
    std::vector<ReadRow> rows;
    const norvia::testing::GdalPeer peer(path);
    EXPECT_TRUE(peer.isOpen()) << path.toStdString();
    for (const norvia::testing::GdalRow &row : peer.rows()) {
        QStringList values;
        for (const QString &field : fields)
            values << row.fields.value(field);
        const OGREnvelope &e = row.envelope;
        rows.push_back({values.join(QLatin1Char('|')), QPointF((e.MinX + e.MaxX) / 2, (e.MinY + e.MaxY) / 2)});
    }
    return rows;
}

// The rows GDAL's own SQL selects of a file, in its order.
std::vector<ReadRow> gdalSqlRows(const QString &path, const QString &sql, const QStringList &fields)
{
    std::vector<ReadRow> rows;
    const norvia::testing::GdalPeer peer(path);
    EXPECT_TRUE(peer.isOpen()) << path.toStdString();
    OGRLayerH layer = peer.isOpen() ? GDALDatasetExecuteSQL(peer.dataset(), sql.toUtf8().constData(), nullptr, nullptr) : nullptr;
    EXPECT_TRUE(layer) << sql.toStdString();
    if (!layer)
        return rows;
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        QStringList values;
        for (const QString &field : fields) {
            const int index = OGR_F_GetFieldIndex(feature, field.toUtf8().constData());
            values << (index < 0 ? QString() : QString::fromUtf8(OGR_F_GetFieldAsString(feature, index)).trimmed());
        }
        OGREnvelope e{};
        if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature))
            OGR_G_GetEnvelope(geometry, &e);
        rows.push_back({values.join(QLatin1Char('|')), QPointF((e.MinX + e.MaxX) / 2, (e.MinY + e.MaxY) / 2)});
        OGR_F_Destroy(feature);
    }
    GDALDatasetReleaseResultSet(peer.dataset(), layer);
    return rows;
}

// The same rows, each at the same place to within a step of a TAB file's
// coordinate grid (about 0.014 for the bounds of these tables).
void expectSameRows(const std::vector<ReadRow> &ours, const std::vector<ReadRow> &gdal)
{
    ASSERT_EQ(ours.size(), gdal.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].fields, gdal[i].fields) << i;
        EXPECT_NEAR(ours[i].at.x(), gdal[i].at.x(), 0.015) << i;
        EXPECT_NEAR(ours[i].at.y(), gdal[i].at.y(), 0.015) << i;
    }
}

// Defined with the user's keys below.
bool exportAsShapefile(Started &started, unsigned long main, const QString &table, const QString &path);

TEST_F(RealStart, AQueryTypedInTheSqlCommandIsShownAsTableAndLayerAndComesBackWithTheWorkspace)
{
    const QString table = sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString statement = QStringLiteral("Select Nom_Commune, Population, obj From polygon_without_index Where Population > 1000");
    const QString workspace = QDir(QFileInfo(table).path()).filePath(QStringLiteral("query.mws"));
    const QString again = QDir(QFileInfo(table).path()).filePath(QStringLiteral("again.mws"));
    {
        Started started({table});
        ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
        const unsigned long main = started.window(MainTitle);
        ASSERT_NE(main, 0u) << started.log();
        const QImage before = started.settledScreen();

        ASSERT_TRUE(runSqlQuery(started, main, statement)) << started.visibleWindows().join(", ").toStdString() << started.log();
        // The result's table window opens over the map: its title bar, above
        // the table window's, brings the map to the front.
        const QRect frame = started.x().windowGeometry(main);
        started.x().xdotool({QStringLiteral("mousemove"), QString::number(frame.x() + frame.width() / 2),
                             QString::number(frame.y() + 75), QStringLiteral("click"), QStringLiteral("1")});
        const QImage after = started.settledScreen();
        // The result's layer draws over the table's own grey outlines.
        EXPECT_GT(turnedDrawn(before, after, started.x().windowGeometry(main), 0xc0c0c0), 150) << started.log();
        // Its rows are those GDAL's SQL selects (the shapefile cuts the name's field to ten letters).
        const QString exported = QDir(QFileInfo(table).path()).filePath(QStringLiteral("big.shp"));
        ASSERT_TRUE(exportAsShapefile(started, main, QStringLiteral("Query"), exported))
            << started.visibleWindows().join(", ").toStdString() << started.log();
        norvia::testing::registerGdalDrivers();
        expectSameRows(gdalRowsOf(exported, {QStringLiteral("Nom_Commun"), QStringLiteral("Population")}),
                       gdalSqlRows(table,
                                   QStringLiteral("Select Nom_Commune, Population From polygon_without_index Where "
                                                  "Population > 1000"),
                                   {QStringLiteral("Nom_Commune"), QStringLiteral("Population")}));

        ASSERT_TRUE(saveWorkspace(started, main, workspace)) << started.visibleWindows().join(", ").toStdString();
        EXPECT_EQ(started.closeAndWait(main), 0) << started.log();
    }
    const QDomDocument saved = readWorkspace(workspace);
    const QMap<QString, QDomElement> queries = sourcesOf(saved, QStringLiteral("Query"));
    ASSERT_EQ(queries.size(), 1) << saved.toString().toStdString();
    EXPECT_EQ(queries.first().text(), statement);
    EXPECT_EQ(queries.first().attribute(QStringLiteral("dialect")), QStringLiteral("0"));
    EXPECT_TRUE(shownAs(saved, QStringLiteral("Window"), queries.firstKey())) << saved.toString().toStdString();
    EXPECT_TRUE(shownAs(saved, QStringLiteral("Layer"), queries.firstKey())) << saved.toString().toStdString();
    // The table it reads comes first.
    ASSERT_FALSE(sourcesOf(saved, QStringLiteral("TabFile")).isEmpty()) << saved.toString().toStdString();
    EXPECT_LT(sourcesOf(saved, QStringLiteral("TabFile")).firstKey().toInt(), queries.firstKey().toInt());

    // Opened again, the query runs again: its window and layer are back and are saved again.
    Started reopened({workspace});
    ASSERT_TRUE(reopened.x().isRunning()) << reopened.x().error().toStdString();
    const unsigned long main = reopened.window(MainTitle);
    ASSERT_NE(main, 0u) << reopened.log();
    reopened.settledScreen();
    EXPECT_FALSE(reopened.visibleWindows().contains(QStringLiteral("Ошибки при загрузке рабочего набора")))
        << reopened.log();
    ASSERT_TRUE(saveWorkspace(reopened, main, again)) << reopened.visibleWindows().join(", ").toStdString();
    const QDomDocument resaved = readWorkspace(again);
    const QMap<QString, QDomElement> back = sourcesOf(resaved, QStringLiteral("Query"));
    ASSERT_EQ(back.size(), 1) << resaved.toString().toStdString();
    EXPECT_EQ(back.first().text(), statement);
    EXPECT_TRUE(shownAs(resaved, QStringLiteral("Window"), back.firstKey()));
    EXPECT_TRUE(shownAs(resaved, QStringLiteral("Layer"), back.firstKey()));
    EXPECT_EQ(reopened.closeAndWait(main), 0) << reopened.log();
}

// Statements of the "sqlite" dialect that would write files are load errors; the rest loads.
TEST_F(RealStart, AWorkspaceQueryThatWouldWriteAFileIsRefusedAndTheRestLoads)
{
    const QString table = sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QDir dir(QFileInfo(table).path());
    const QString attached = dir.filePath(QStringLiteral("attached.db"));
    const QString vacuumed = dir.filePath(QStringLiteral("vacuumed.db"));
    const QString workspace = dir.filePath(QStringLiteral("writing.mws"));
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Workspace"));
    root.setAttribute(QStringLiteral("version"), 1);
    document.appendChild(root);
    QDomElement sources = document.createElement(QStringLiteral("Sources"));
    root.appendChild(sources);
    const auto addSource = [&](const QString &id, const QString &kind, const QString &text) {
        QDomElement source = document.createElement(QStringLiteral("Source"));
        source.setAttribute(QStringLiteral("id"), id);
        source.setAttribute(QStringLiteral("kind"), kind);
        if (kind == QLatin1String("TabFile"))
            source.setAttribute(QStringLiteral("file"), text);
        else {
            source.setAttribute(QStringLiteral("dialect"), QStringLiteral("1"));
            source.appendChild(document.createTextNode(text));
        }
        sources.appendChild(source);
    };
    addSource(QStringLiteral("1"), QStringLiteral("TabFile"), table);
    addSource(QStringLiteral("2"), QStringLiteral("Query"), QStringLiteral("Attach Database '%1' As x").arg(attached));
    addSource(QStringLiteral("3"), QStringLiteral("Query"), QStringLiteral("Vacuum Into '%1'").arg(vacuumed));
    root.appendChild(document.createElement(QStringLiteral("Maps")));
    QDomElement windows = document.createElement(QStringLiteral("Windows"));
    root.appendChild(windows);
    for (const char *source : {"1", "2", "3"}) {
        QDomElement window = document.createElement(QStringLiteral("Window"));
        window.setAttribute(QStringLiteral("id"), QStringLiteral("w%1").arg(QLatin1String(source)));
        window.setAttribute(QStringLiteral("kind"), QStringLiteral("Table"));
        window.setAttribute(QStringLiteral("source"), QLatin1String(source));
        window.setAttribute(QStringLiteral("active"), QStringLiteral("false"));
        for (const char *zero : {"x", "y"})
            window.setAttribute(QLatin1String(zero), 0);
        window.setAttribute(QStringLiteral("width"), 400);
        window.setAttribute(QStringLiteral("height"), 300);
        window.setAttribute(QStringLiteral("state"), 0);
        windows.appendChild(window);
    }
    QFile file(workspace);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document.toByteArray());
    file.close();

    Started started({workspace});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long errors = started.window(QStringLiteral("Ошибки при загрузке рабочего набора"));
    ASSERT_NE(errors, 0u) << started.visibleWindows().join(", ").toStdString() << started.log();
    ASSERT_TRUE(started.closeUntilGone(errors)) << started.log();
    const unsigned long main = started.window(MainTitle);
    ASSERT_NE(main, 0u) << started.log();
    EXPECT_FALSE(QFileInfo::exists(attached));
    EXPECT_FALSE(QFileInfo::exists(vacuumed));
    // The table itself loaded: the workspace saved now names it.
    const QString resaved = dir.filePath(QStringLiteral("resaved.mws"));
    ASSERT_TRUE(saveWorkspace(started, main, resaved)) << started.visibleWindows().join(", ").toStdString();
    EXPECT_EQ(sourcesOf(readWorkspace(resaved), QStringLiteral("TabFile")).size(), 1);
    EXPECT_TRUE(sourcesOf(readWorkspace(resaved), QStringLiteral("Query")).isEmpty());
    EXPECT_EQ(started.closeAndWait(main), 0) << started.log();
}

} // namespace

namespace {

// A copy of a TAB table beside it in another format, written by GDAL's own ogr2ogr.
QString gdalCopyOf(const QString &tab, const QString &file, const QString &driver)
{
    const QString target = QFileInfo(tab).absolutePath() + QLatin1Char('/') + file;
    QProcess convert;
    convert.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), driver, target, tab});
    EXPECT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0) << convert.readAllStandardError().constData();
    return target;
}

QString shapefileOf(const QString &tab)
{
    return gdalCopyOf(tab, QStringLiteral("communes.shp"), QStringLiteral("ESRI Shapefile"));
}

// Pixels darker than the table's grey pen within the area.
int darkPixels(const QImage &screen, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(screen.pixel(x, y)) < 90)
                ++count;
    return count;
}

// Pixels that differ between two grabs within the area.
int differingPixels(const QImage &a, const QImage &b, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

// The user's keys and clicks.
class User
{
public:
    explicit User(Started &started) : m_started(started) {}

    // Key names apart by blanks, pressed in turn.
    void keys(const QString &keys)
    {
        m_started.x().xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")}
                              + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    void type(const QString &text) { m_started.x().xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}); }
    void focus(unsigned long window)
    {
        m_started.x().xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    }
    // Ctrl+O, the file's path in the dialog's name field, Return.
    bool open(const QString &path, const QString &dialogTitle = QStringLiteral("Открыть"))
    {
        keys(QStringLiteral("ctrl+o"));
        const unsigned long dialog = m_started.window(dialogTitle);
        if (!dialog)
            return false;
        focus(dialog);
        type(path);
        keys(QStringLiteral("Return"));
        return true;
    }
    // Return on each window whose name matches one of the patterns until the
    // one named `wanted` shows (a provider's settings page may come before it).
    unsigned long answerUntil(const QString &wanted, const QStringList &confirm)
    {
        unsigned long found = 0;
        XvfbSession::waitUntil(
            [&] {
                found = m_started.x().waitForWindow(QLatin1Char('^') + wanted + QLatin1Char('$'), 500);
                if (found)
                    return true;
                for (const QString &name : confirm)
                    if (const unsigned long other = m_started.x().waitForWindow(name, 100)) {
                        focus(other);
                        keys(QStringLiteral("Return"));
                    }
                return false;
            },
            StartMs);
        return found;
    }
    void drag(const QPoint &from, const QPoint &to)
    {
        XvfbSession &x = m_started.x();
        x.xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
        x.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        // Qt starts a drag after a few pixels of motion: small steps, then the target.
        for (int i = 1; i <= 10; ++i) {
            const QPoint p = from + (to - from) * i / 10;
            x.xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
            QThread::msleep(60);
        }
        QThread::msleep(300);
        x.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

private:
    Started &m_started;
};

} // namespace

namespace {

TEST_F(RealStart, TheLambertTableAddedToTheNonEarthMapAsksAboutTheMapsSystem)
{
    const QString lambert = sampleTabCopy(QStringLiteral("polygon_without_index"));
    Started started({sampleTabCopy(QStringLiteral("all_geoms"))});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    started.settledScreen();
    User user(started);
    user.focus(window);
    ASSERT_TRUE(user.open(lambert)) << started.log();
    const unsigned long where = user.answerUntil(QStringLiteral("Открытие данных"), {});
    ASSERT_NE(where, 0u) << started.log();
    // Its default button adds the layer to the active map.
    user.focus(where);
    user.keys(QStringLiteral("Return"));
    const unsigned long question = started.window(QStringLiteral("Координатная система"));
    ASSERT_NE(question, 0u) << started.log();
    ASSERT_TRUE(started.closeUntilGone(question)) << started.log();
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
    EXPECT_FALSE(started.log().find("No such method") != std::string::npos) << started.log();
}

TEST_F(RealStart, UnderAnEnglishLocaleTheWindowIsEnglishAndTheNextStartOffersTheLastSession)
{
    Started started;
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    started.setLanguage(QString());
    const QList<QPair<QString, QString>> english{{QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")},
                                                 {QStringLiteral("LC_ALL"), QString()},
                                                 {QStringLiteral("LC_MESSAGES"), QString()}};
    started.run({sampleTabCopy(QStringLiteral("polygon_without_index"))}, QStringLiteral(NORVIA_PROGRAM), english);
    const unsigned long window = started.window(QStringLiteral("Norvia GIS"));
    ASSERT_NE(window, 0u) << started.log() << started.visibleWindows().join(", ").toStdString();
    started.settledScreen();
    // A plug-in's page speaks English too.
    User user(started);
    user.focus(window);
    ASSERT_TRUE(user.open(shapefileOf(sampleTabCopy(QStringLiteral("polygon_without_index"))), QStringLiteral("Open")))
        << started.log() << started.visibleWindows().join(", ").toStdString();
    const unsigned long page = started.window(QStringLiteral("OGR file settings.*"));
    ASSERT_NE(page, 0u) << started.log() << started.visibleWindows().join(", ").toStdString();
    ASSERT_TRUE(started.closeUntilGone(page)) << started.log();
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
    ASSERT_TRUE(QFileInfo::exists(QFileInfo(started.settingsFile()).absoluteDir().filePath(QStringLiteral("NorviaWorkspace.mws"))))
        << "the session was kept";

    // Without arguments the next start asks whether to open it.
    started.run({}, QStringLiteral(NORVIA_PROGRAM), english);
    const unsigned long next = started.window(QStringLiteral("Norvia GIS"));
    ASSERT_NE(next, 0u) << started.log();
    const unsigned long offer = started.window(QStringLiteral("Norvia\\.GIS"));
    ASSERT_NE(offer, 0u) << started.log() << started.visibleWindows().join(", ").toStdString();
    ASSERT_TRUE(started.closeUntilGone(offer)) << started.log();
    EXPECT_EQ(started.closeAndWait(next), 0) << started.log();
}

} // namespace

namespace {

// The rows of the layer control, found by their check boxes: the top edge
// of a box is a short grey run between white pixels, in the left strip of
// the window below `top`. A point on each row's text.
QList<QPoint> layerRows(const QImage &screen, const QRect &frame, int top)
{
    const auto grey = [&](int x, int y) { return qGray(screen.pixel(x, y)); };
    QList<QPoint> rows;
    const int bottom = qMin(frame.bottom() - 30, screen.height() - 1);
    for (int y = top; y <= bottom; ++y) {
        int run = 0;
        for (int x = frame.left() + 1; x < frame.left() + 80 && x < screen.width() - 1; ++x) {
            const int g = grey(x, y);
            if (g >= 170 && g <= 215) {
                ++run;
                continue;
            }
            if (run >= 12 && run <= 16 && g >= 240 && grey(x - run - 1, y) >= 240) {
                rows.append(QPoint(x + 30, y + 7));
                // Past the box's bottom edge.
                y += run;
                break;
            }
            run = 0;
        }
    }
    return rows;
}

TEST_F(RealStart, AShapefilePickedInOpenIsDrawnADragUnderTheTabLayerShowsItsOutlineAndTheExportWritesTheCommunes)
{
    const QString tab = sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString shapefile = shapefileOf(tab);
    const QString exported = QFileInfo(tab).absolutePath() + QStringLiteral("/export.shp");
    Started started({tab});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    const QRect frame = started.x().windowGeometry(window);
    // The map lies right of the docks, below the menu bar.
    const QRect map(frame.left() + frame.width() / 4, frame.top() + 40, frame.width() * 3 / 4, frame.height() - 80);
    const QImage tabOnly = started.settledScreen();
    const int firstRowAt = frame.top() + frame.height() / 3;
    ASSERT_EQ(layerRows(tabOnly, frame, firstRowAt).size(), 1);

    User user(started);
    user.focus(window);
    ASSERT_TRUE(user.open(shapefile)) << started.log();
    const unsigned long where = user.answerUntil(QStringLiteral("Открытие данных"), {QStringLiteral("^Настройки файла OGR")});
    ASSERT_NE(where, 0u) << started.log();
    user.focus(where);
    user.keys(QStringLiteral("Return"));
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return layerRows(started.settledScreen(), frame, firstRowAt).size() == 2; }, StartMs))
        << started.log();
    const QImage shapeOnTop = started.settledScreen();
    const int drawn = differingPixels(tabOnly, shapeOnTop, map);
    EXPECT_GT(drawn, 300) << "the shapefile's outline over the table's";

    // The shapefile's row, the top one, dropped on the empty space below the rows.
    const QList<QPoint> rows = layerRows(shapeOnTop, frame, firstRowAt);
    user.drag(rows.first(), rows.last() + QPoint(0, 6 * (rows.last().y() - rows.first().y())));
    QImage tabOnTop;
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            tabOnTop = started.settledScreen();
            return differingPixels(shapeOnTop, tabOnTop, map) > drawn / 2;
        },
        30000))
        << "the outline where both coincide is the table's again";
    // The shapefile's pen is black, the table's grey; what is dark before
    // the shapefile opens (toolbar pictures, texts) counts for neither.
    const int darkBefore = darkPixels(tabOnly, map);
    const int blackOnTop = darkPixels(shapeOnTop, map) - darkBefore;
    EXPECT_GT(blackOnTop, 300);
    EXPECT_LT(darkPixels(tabOnTop, map) - darkBefore, blackOnTop / 3);

    // File, Export: the table, the file, its encoding, and no opening.
    unsigned long choice = 0;
    for (int attempt = 0; attempt < 3 && !choice; ++attempt) {
        user.focus(window);
        started.x().xdotool({QStringLiteral("mousemove"), QString::number(frame.left() + 25),
                             QString::number(frame.top() + 10), QStringLiteral("click"), QStringLiteral("1")});
        QThread::msleep(1500);
        user.keys(QStringLiteral("Down Down Down Down Down Down Down Return"));
        choice = started.x().waitForWindow(QStringLiteral("^Выберите таблицу$"), 5000);
        if (!choice)
            user.keys(QStringLiteral("Escape"));
    }
    ASSERT_NE(choice, 0u) << started.log();
    user.focus(choice);
    // communes, polygon_without_index: the TAB table is the second.
    user.keys(QStringLiteral("Down Return"));
    const unsigned long save = started.window(QStringLiteral("Экспорт таблицы polygon_without_index"));
    ASSERT_NE(save, 0u) << started.log();
    user.focus(save);
    user.type(exported);
    user.keys(QStringLiteral("Return"));
    const unsigned long offer = user.answerUntil(QStringLiteral("Экспорт"), {QStringLiteral("^Настройки файла OGR")});
    ASSERT_NE(offer, 0u) << started.log();
    user.focus(offer);
    user.keys(QStringLiteral("Escape"));

    norvia::testing::registerGdalDrivers();
    const norvia::testing::GdalPeer source(tab);
    const norvia::testing::GdalPeer shapefilePeer(exported, norvia::testing::GdalAccess::ReadOnly,
                                                  {QStringLiteral("ESRI Shapefile")});
    ASSERT_TRUE(source.isOpen() && shapefilePeer.isOpen()) << exported.toStdString();
    const std::vector<norvia::testing::GdalRow> written = shapefilePeer.rows();
    const std::vector<norvia::testing::GdalRow> read = source.rows();
    ASSERT_EQ(written.size(), 4u);
    ASSERT_EQ(read.size(), 4u);
    // The shapefile's field names are cut to ten letters: the values are compared.
    const auto values = [](const norvia::testing::GdalRow &row) {
        QStringList all = row.fields.values();
        all.sort();
        return all;
    };
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(values(written[i]), values(read[i])) << "commune " << i;
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
    EXPECT_EQ(started.log().find("No such method"), std::string::npos) << started.log();
}

// A GeoJSON table opened in the program is an engine table under its name:
// a query over it is entered, kept by the workspace and run again.
TEST_F(RealStart, AQueryOverAGeoJsonTableOpenedInTheProgramRunsAndComesBackWithTheWorkspace)
{
    const QString tab = sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString geojson = gdalCopyOf(tab, QStringLiteral("communes.geojson"), QStringLiteral("GeoJSON"));
    // GDAL names the GeoJSON's layer after the TAB table; no TAB table is open.
    const QString statement
        = QStringLiteral("Select Nom_Commune, Population, obj From polygon_without_index Where Population > 1000");
    const QString workspace = QFileInfo(tab).absolutePath() + QStringLiteral("/geojson.mws");
    {
        // The GeoJSON table alone, as the first table: its own map window.
        Started started({geojson});
        ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
        User user(started);
        const unsigned long main = started.window(MainTitle);
        ASSERT_NE(main, 0u) << started.log();
        // The file's settings (its encoding) come first.
        const unsigned long settings = started.x().waitForWindow(QStringLiteral("^Настройки файла OGR"), StartMs);
        ASSERT_NE(settings, 0u) << started.visibleWindows().join(", ").toStdString() << started.log();
        user.focus(settings);
        user.keys(QStringLiteral("Return"));
        ASSERT_TRUE(XvfbSession::waitUntil([&] { return !started.visibleWindows().join(QLatin1Char(',')).contains(QStringLiteral("Настройки файла OGR")); }))
            << started.visibleWindows().join(", ").toStdString();
        started.settledScreen();

        ASSERT_TRUE(runSqlQuery(started, main, statement)) << started.visibleWindows().join(", ").toStdString() << started.log();
        started.settledScreen();
        ASSERT_TRUE(saveWorkspace(started, main, workspace)) << started.visibleWindows().join(", ").toStdString();
        EXPECT_EQ(started.closeAndWait(main), 0) << started.log();
    }
    const QDomDocument saved = readWorkspace(workspace);
    const QMap<QString, QDomElement> queries = sourcesOf(saved, QStringLiteral("Query"));
    ASSERT_EQ(queries.size(), 1) << saved.toString().toStdString();
    EXPECT_EQ(queries.first().text(), statement);
    EXPECT_TRUE(shownAs(saved, QStringLiteral("Window"), queries.firstKey())) << saved.toString().toStdString();
    EXPECT_TRUE(shownAs(saved, QStringLiteral("Layer"), queries.firstKey())) << saved.toString().toStdString();

    Started reopened({workspace});
    ASSERT_TRUE(reopened.x().isRunning()) << reopened.x().error().toStdString();
    const unsigned long main = reopened.window(MainTitle);
    ASSERT_NE(main, 0u) << reopened.log();
    reopened.settledScreen();
    EXPECT_FALSE(reopened.visibleWindows().contains(QStringLiteral("Ошибки при загрузке рабочего набора")))
        << reopened.log();
    const QString again = QFileInfo(tab).absolutePath() + QStringLiteral("/geojson-again.mws");
    ASSERT_TRUE(saveWorkspace(reopened, main, again)) << reopened.visibleWindows().join(", ").toStdString();
    const QMap<QString, QDomElement> back = sourcesOf(readWorkspace(again), QStringLiteral("Query"));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().text(), statement);
    EXPECT_EQ(reopened.closeAndWait(main), 0) << reopened.log();
}

// File > Export of the named table into a shapefile: the table list jumps to
// the name typed, the file's settings keep their defaults, the offer to open
// the copy is declined.
bool exportAsShapefile(Started &started, unsigned long main, const QString &table, const QString &path)
{
    User user(started);
    const unsigned long choice = openByMenu(started, main, 0, 6, QStringLiteral("Выберите таблицу"));
    if (!choice)
        return false;
    user.focus(choice);
    user.type(table);
    user.keys(QStringLiteral("Return"));
    const unsigned long save = started.window(QStringLiteral("Экспорт таблицы %1").arg(table));
    if (!save)
        return false;
    user.focus(save);
    user.type(path);
    user.keys(QStringLiteral("Return"));
    const unsigned long offer = user.answerUntil(QStringLiteral("Экспорт"), {QStringLiteral("^Настройки файла OGR")});
    if (!offer)
        return false;
    user.focus(offer);
    user.keys(QStringLiteral("Escape"));
    return XvfbSession::waitUntil([&] { return QFileInfo(path).size() > 0; }, StartMs);
}

// The join of two TAB tables typed in the query command gives the rows GDAL
// reads of the view over them; the rows come back from the saved workspace.
TEST_F(RealStart, AJoinTypedInTheSqlCommandGivesWhatGdalReadsOfTheView)
{
    const QString first = sampleTabCopy(QStringLiteral("first_table"));
    const QDir dir(QFileInfo(first).path());
    norvia::testing::copyTestDataSet(QStringLiteral("tab"), QStringLiteral("second_table"), dir.path());
    const QString second = dir.filePath(QStringLiteral("second_table.tab"));
    const QString statement = QStringLiteral("Select ID, foo, first_table.obj From second_table, first_table Where "
                                             "second_table.joint_field = first_table.joint_field");
    const QString workspace = dir.filePath(QStringLiteral("join.mws"));
    const QStringList fields{QStringLiteral("ID"), QStringLiteral("foo")};
    norvia::testing::registerGdalDrivers();
    const std::vector<ReadRow> view
        = gdalRowsOf(norvia::testing::testDataPath(QStringLiteral("tab/view_first_table_second_table.tab")), fields);
    ASSERT_EQ(view.size(), 1u);
    ASSERT_EQ(view[0].fields, QStringLiteral("100|foo"));
    ASSERT_EQ(view[0].at, QPointF(0.99, 2));
    {
        Started started({first});
        ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
        const unsigned long main = started.window(MainTitle);
        ASSERT_NE(main, 0u) << started.log();
        started.settledScreen();
        // The second table goes where the program offers first: the active map.
        User user(started);
        user.focus(main);
        ASSERT_TRUE(user.open(second)) << started.log();
        const unsigned long where = user.answerUntil(QStringLiteral("Открытие данных"), {});
        ASSERT_NE(where, 0u) << started.visibleWindows().join(", ").toStdString() << started.log();
        user.focus(where);
        user.keys(QStringLiteral("Return"));
        started.settledScreen();

        ASSERT_TRUE(runSqlQuery(started, main, statement)) << started.visibleWindows().join(", ").toStdString() << started.log();
        started.settledScreen();
        const QString exported = dir.filePath(QStringLiteral("joined.shp"));
        ASSERT_TRUE(exportAsShapefile(started, main, QStringLiteral("Query"), exported))
            << started.visibleWindows().join(", ").toStdString() << started.log();
        expectSameRows(gdalRowsOf(exported, fields), view);
        ASSERT_TRUE(saveWorkspace(started, main, workspace)) << started.visibleWindows().join(", ").toStdString();
        EXPECT_EQ(started.closeAndWait(main), 0) << started.log();
    }
    Started reopened({workspace});
    ASSERT_TRUE(reopened.x().isRunning()) << reopened.x().error().toStdString();
    const unsigned long main = reopened.window(MainTitle);
    ASSERT_NE(main, 0u) << reopened.log();
    reopened.settledScreen();
    EXPECT_FALSE(reopened.visibleWindows().contains(QStringLiteral("Ошибки при загрузке рабочего набора")))
        << reopened.log();
    const QString again = dir.filePath(QStringLiteral("joined-again.shp"));
    ASSERT_TRUE(exportAsShapefile(reopened, main, QStringLiteral("Query"), again))
        << reopened.visibleWindows().join(", ").toStdString() << reopened.log();
    expectSameRows(gdalRowsOf(again, fields), view);
    EXPECT_EQ(reopened.closeAndWait(main), 0) << reopened.log();
}

} // namespace

namespace {

TEST_F(RealStart, ADrawingPickedInOpenIsDrawnOnAMapInItsColours)
{
    // A red frame, a blue diagonal and a green hatch.
    const QString drawing = norvia::testing::drawings::ezdxfDrawing(
        QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("plan.dxf")),
        QStringLiteral("msp.add_lwpolyline([(0,0),(100,0),(100,60),(0,60),(0,0)], dxfattribs={'color':1})\n"
                       "msp.add_line((0,0),(100,60), dxfattribs={'color':5})\n"
                       "h = msp.add_hatch(color=3)\n"
                       "h.paths.add_polyline_path([(60,10),(90,10),(90,40),(60,40)], is_closed=True)\n"));
    Started started{QStringList()};
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    const QRect frame = started.x().windowGeometry(window);
    // The toolbars' pictures have some of these colours too.
    const QImage empty = started.settledScreen();
    const auto more = [&](const QImage &screen, QRgb colour) {
        return pixelsOf(screen, frame, colour) - pixelsOf(empty, frame, colour);
    };
    User user(started);
    user.focus(window);
    ASSERT_TRUE(user.open(drawing)) << started.log();
    QImage screen;
    const auto drawn = [&] {
        screen = started.settledScreen();
        return more(screen, qRgb(0, 255, 0)) > 5000;
    };
    // Where the drawing goes may be asked first.
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            if (const unsigned long where = started.x().waitForWindow(QStringLiteral("^Открытие данных$"), 200)) {
                user.focus(where);
                user.keys(QStringLiteral("Return"));
            }
            // A drawing without a .prj asks its view and system: the view from above.
            if (const unsigned long options = started.x().waitForWindow(QStringLiteral("^Norvia.GIS$"), 200)) {
                user.focus(options);
                user.keys(QStringLiteral("Return"));
            }
            return drawn();
        },
        StartMs))
        << started.log() << started.visibleWindows().join(", ").toStdString();
    EXPECT_GT(more(screen, qRgb(255, 0, 0)), 600) << "the frame";
    EXPECT_GT(more(screen, qRgb(0, 0, 255)), 200) << "the diagonal";
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
}

} // namespace
