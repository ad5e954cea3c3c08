// The open command over several files: each opens on its own, failures are
// gathered into one box, the batch ends with the stored mode back at Ask.

#include "DocumentTestSupport.h"

#include <norvia/app/OpenDataSourceDialog.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Runs the open command with a scripted file dialog and checks what it leaves behind: catalog
// entries, map windows, stored settings and the requests recorded on the way. The fixture makes
// the bad inputs and installs the script, which has to be in place before openFile() is called.
// The questions that follow the file dialog are answered by the same script, so a test can play a
// user who answers for all files at once. The name form of the data source dialog is tested on its
// own, without a window.
class OpenCommand : public DocumentWindowTest
{
protected:
    // A TAB set whose MAP file is cut short.
    QString brokenTable()
    {
        // A copy is damaged, not first_table itself, because the same test also opens first_table
        // as the good file.
        const QString tab = copyTabSet(QStringLiteral("first_table"), QStringLiteral("broken"));
        QFile map(dataFile(QStringLiteral("broken.map")));
        // Keeps the first 100 bytes. The file need not be open for this, since resize works by
        // name.
        EXPECT_TRUE(map.resize(100));
        return tab;
    }
    // The file is closed when the local QFile goes out of scope, so the text is on disk by the
    // time the path is used.
    QString unknownFile()
    {
        const QString path = dataFile(QStringLiteral("notes.nothing"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no provider takes this");
        return path;
    }
    // The first script branch hands the paths to the file dialog; other requests go to rest, or
    // get OK when rest is empty. An empty path list stands for a cancelled dialog.
    void chooseFiles(const QStringList &paths, std::function<gui::DialogAnswer(const gui::DialogRequest &)> rest = {})
    {
        // Both are captured by value because the script is called after this function has
        // returned.
        dialogs.answer = [paths, rest](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            if (request.kind == gui::DialogRequest::OpenFiles) {
                reply.paths = paths;
                return reply;
            }
            if (rest)
                return rest(request);
            reply.button = QMessageBox::Ok;
            return reply;
        };
    }
};

} // namespace

// Of three files only the first may leave a catalog entry and a window. The unknown one also gets
// a box of its own, while the summary comes once for the whole batch.
TEST_F(OpenCommand, GoodFilesOpenAndTheFailuresComeInOneBox)
{
    const QString good = dataFile(QStringLiteral("first_table.tab"));
    const QString unknown = unknownFile();
    const QString broken = brokenTable();
    chooseFiles({good, unknown, broken});
    impl()->openFile();
    settle();

    ASSERT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 1);
    EXPECT_EQ(viewsOf<gui::MapView>(*windows()).size(), 1);
    const auto unknownBox = dialogs.requestsTitled(QStringLiteral("Файл не открыт"));
    ASSERT_EQ(unknownBox.size(), 1);
    EXPECT_EQ(unknownBox.first().text, QStringLiteral("Неизвестный тип файла '%1'").arg(unknown));
    const auto summary = dialogs.requestsTitled(QStringLiteral("Открытие файла"));
    ASSERT_EQ(summary.size(), 1);
    EXPECT_EQ(summary.first().text, QStringLiteral("Некоторые из заданных файлов не были открыты"));
    EXPECT_EQ(summary.first().buttons, int(QMessageBox::Close));
    // The folder is stored with a slash at its end, so the comparison adds one.
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastOpenPath).toString(),
              QDir(data.path()).absolutePath() + QLatin1Char('/'));
    EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
    // The wait cursor of each file went with it, the failed one's too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OpenCommand, TheSummaryHoldsTheBrokenFilesErrorChain)
{
    const QString broken = brokenTable();
    chooseFiles({broken});
    // Must exist before the command runs in order to collect its notifications.
    NotificationLog notifications;
    impl()->openFile();
    const auto summary = dialogs.requestsTitled(QStringLiteral("Открытие файла"));
    ASSERT_EQ(summary.size(), 1);
    // The detail starts with a line naming the file and the error messages follow, hence at least
    // two lines.
    const QStringList lines = summary.first().detail.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("Файл '%1':").arg(QFileInfo(broken).absoluteFilePath()));
    // The outer message names the object; the cause comes below it.
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("broken"))) << summary.first().detail.toStdString();
    // The notification carries the bare file name as its title, unlike the summary, which gives
    // the absolute path.
    ASSERT_EQ(notifications.titled(QStringLiteral("broken.tab")).size(), 1);
    EXPECT_FALSE(notifications.titled(QStringLiteral("broken.tab")).first().text().isEmpty());
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

TEST_F(OpenCommand, ChoosingNothingChangesNothing)
{
    // A path that no real choice would store, so any overwriting would show.
    gui->settings()->setValue(DefaultSettingsList::LastOpenPath, QStringLiteral("/nowhere/"));
    // Starts from a mode other than Ask, so the check at the end proves that even an empty batch
    // resets it.
    impl()->setTypeShowOpen(gui::NewWindow | gui::ApplyForAll);
    chooseFiles({});
    impl()->openFile();
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastOpenPath).toString(), QStringLiteral("/nowhere/"));
    EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

TEST_F(OpenCommand, ClosingTheQuestionForAllSkipsTheRestSilently)
{
    // The question is asked only when a map window is already there, so one is opened first.
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
    settle();
    // Two names are needed: the same file given twice would be a single object in the catalog.
    const QString first = copyTabSet(QStringLiteral("first_table"), QStringLiteral("one"));
    const QString second = copyTabSet(QStringLiteral("first_table"), QStringLiteral("two"));
    dialogs.requests.clear();
    chooseFiles({first, second}, [](const gui::DialogRequest &) {
        gui::DialogAnswer reply;
        reply.button = 0; // closed with the title-bar button
        // Ticks the box that applies the answer to the remaining files, so the closed question
        // counts for the second file too.
        reply.checked = true;
        return reply;
    });
    impl()->openFile();
    settle();
    // Two files, but one question.
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Открытие данных")).size(), 1);
    // The first is registered but shown nowhere; the second is never opened.
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 2);
    // Only the layer of second_table, which was there from the start.
    EXPECT_EQ(layerCount(viewsOf<gui::MapView>(*windows()).first()), 1);
    EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
}

TEST_F(OpenCommand, ActiveWindowForAllSendsTheRestWithoutAsking)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
    settle();
    const QString first = copyTabSet(QStringLiteral("first_table"), QStringLiteral("one"));
    const QString second = copyTabSet(QStringLiteral("first_table"), QStringLiteral("two"));
    dialogs.requests.clear();
    chooseFiles({first, second}, [](const gui::DialogRequest &) {
        gui::DialogAnswer reply;
        // Button 2 chooses the active window, 1 a new one and 0 stands for closing the question.
        reply.button = 2;
        reply.checked = true;
        return reply;
    });
    impl()->openFile();
    settle();
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Открытие данных")).size(), 1);
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(maps.size(), 1);
    // The layer of second_table plus one for each of the two files.
    EXPECT_EQ(layerCount(maps.first()), 3);
    EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
}

TEST(OpenDataSourceDialogForm, ALongNameIsElidedInTheMiddleAndShowsMoreWhenWidened)
{
    OpenDataSourceDialog dialog;
    // 213 characters: 7 at the start, 200 in the middle and 6 at the end. That is far too long for
    // 300 pixels, and the two ends can be told apart.
    const QString name = QStringLiteral("начало_") + QString(200, QLatin1Char('x')) + QStringLiteral("_конец");
    dialog.setDataName(name);
    dialog.resize(300, 134);
    dialog.show();
    // Lets the layout and resize events through; the shown name is read only after they have been
    // handled.
    QCoreApplication::processEvents();
    const QString narrow = dialog.shownName();
    EXPECT_NE(narrow, name);
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("начало"))) << narrow.toStdString();
    EXPECT_TRUE(narrow.endsWith(QStringLiteral("конец"))) << narrow.toStdString();
    EXPECT_TRUE(narrow.contains(QChar(0x2026)));
    dialog.resize(900, 134);
    QCoreApplication::processEvents();
    // Only growth is required, since how many characters fit depends on the font.
    EXPECT_GT(dialog.shownName().size(), narrow.size());
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("dataName"))->text(), dialog.shownName());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Открытие данных"));
    EXPECT_EQ(dialog.minimumWidth(), 300);
}

// A shapefile of a TAB table, written by GDAL's own ogr2ogr.
QString shapefileOf(const QString &tab, const QString &target)
{
    QProcess convert;
    convert.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), target, tab});
    // Waits up to a minute. The failure is recorded with ADD_FAILURE because a fatal assertion
    // cannot be used in a function that returns a value; the path is returned either way.
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        ADD_FAILURE() << convert.readAllStandardError().constData();
    return target;
}

TEST_F(OpenCommand, TheDialogOffersEveryProvidersFilesTabFirstAndKeepsTheChosenFilter)
{
    const QString shapefile =
        shapefileOf(dataFile(QStringLiteral("polygon_without_index.tab")), dataFile(QStringLiteral("communes.shp")));
    // Collects the file dialogs only, so its size tells how many times the command has asked.
    QList<gui::DialogRequest> asked;
    QString chosenFilter;
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::OpenFiles) {
            asked.append(request);
            // Only the first dialog chooses; the later ones are cancelled.
            if (asked.size() == 1) {
                // With no matching filter this is an empty string, which is caught by an assertion
                // after the command.
                chosenFilter = request.items.filter(QStringLiteral("*.shp")).value(0);
                reply.paths = QStringList{shapefile};
                reply.filter = chosenFilter;
            }
        } else {
            // The shapefile's settings page, when its encoding is asked for, is confirmed.
            reply.button = request.kind == gui::DialogRequest::Modal ? int(QDialog::Accepted) : int(QMessageBox::Ok);
        }
        return reply;
    };
    impl()->openFile();
    settle();

    ASSERT_EQ(asked.size(), 1);
    // The order matters: TAB files first, the single formats after them, then the filter for all
    // supported files and last the one for all files.
    const QStringList filters = asked.first().items;
    ASSERT_GE(filters.size(), 5) << filters.join(";;").toStdString();
    EXPECT_TRUE(filters.first().contains(QStringLiteral("*.tab"))) << filters.first().toStdString();
    for (const char *suffix : {"*.shp", "*.tif", "*.gpkg"})
        EXPECT_FALSE(filters.filter(QString::fromLatin1(suffix)).isEmpty()) << suffix << ": " << filters.join(";;").toStdString();
    EXPECT_TRUE(filters.at(filters.size() - 2).startsWith(QStringLiteral("Все поддерживаемые")));
    EXPECT_EQ(filters.last(), QStringLiteral("Все файлы (*)"));
    ASSERT_FALSE(chosenFilter.isEmpty());
    // The filter is stored because a file was chosen with it.
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastNameFilter).toString(), chosenFilter);
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(maps.size(), 1);
    EXPECT_EQ(layerCount(maps.first()), 1);

    // The next dialog starts on it; not while the setting says no, and a
    // cancelled dialog keeps nothing.
    impl()->openFile();
    settle();
    ASSERT_EQ(asked.size(), 2);
    // The second dialog was cancelled, yet it started on the filter stored by the first.
    EXPECT_EQ(asked.last().selectedFilter, chosenFilter);
    gui->settings()->setValue(DefaultSettingsList::UseLastSelectedFilter, false);
    // Cleared so that the last check can tell whether a cancelled dialog writes it again.
    gui->settings()->setValue(DefaultSettingsList::LastNameFilter, QString());
    impl()->openFile();
    settle();
    ASSERT_EQ(asked.size(), 3);
    // With the setting off, the dialog starts on the first filter of the list.
    EXPECT_EQ(asked.last().selectedFilter, filters.first());
    EXPECT_TRUE(gui->settings()->value(DefaultSettingsList::LastNameFilter).toString().isEmpty());
}
