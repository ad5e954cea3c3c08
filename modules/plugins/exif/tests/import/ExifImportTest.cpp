/*
 * Runs the photo import from its action to the finished table, with code answering the dialogs in
 * place of a user. The fixture finds the controller of the loaded plug-in, records its executed
 * signal and the notifications, and sends dialog requests to answerRequest. A typical test fills
 * the photos folder, sets fields such as output or acceptDialog, calls trigger() and then looks at
 * signals, notifications, settings and files. exiftool, GDAL and cs2cs supply or read back values,
 * so the table is not judged by the importer alone. Two tests call saveData directly with scanned
 * records.
 */
#include "../support/PhotoFixtures.h"

#include <norvia/exif/CreatePointsByExifActionController.h>
#include <norvia/exif/ExifDataExtractor.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/MapView.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Map.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/Style.h>
#include <norvia/testing/DocumentWindowFixture.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/OgrStyleParts.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/ErrorTracer.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QLineEdit>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace norvia {
namespace {

using namespace norvia::testing;

const QString ImportTitle = QStringLiteral("Данные EXIF");
const QString NotificationTitle = QStringLiteral("Точечные объекты из данных EXIF");

// Every text of an exception chain, outermost first.
QStringList chain(const std::exception &error)
{
    QStringList texts{QString::fromStdString(error.what())};
    try {
        // Does nothing for an error without a nested one, which ends the recursion.
        std::rethrow_if_nested(error);
    } catch (const std::exception &inner) {
        texts += chain(inner);
    }
    return texts;
}

// Maps each file name to a hash of its content, so comparing two digests shows added, removed and
// changed files. Sub-folders are not entered; the photos folder inside the data folder is thus
// left out.
QMap<QString, QByteArray> folderDigest(const QString &dir)
{
    QMap<QString, QByteArray> digest;
    for (const QFileInfo &file : QDir(dir).entryInfoList(QDir::Files)) {
        QFile f(file.absoluteFilePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        digest.insert(file.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return digest;
}

// Holds every thread of the task pool until released, so that a task
// started meanwhile waits in the queue.
class PoolBlocker
{
public:
    PoolBlocker()
    {
        // The wait below ends when this many tasks run at the same time, so the pool needs at
        // least this many free threads. If it had more, one would stay open for the scan.
        const int threads = std::max(QThread::idealThreadCount(), 4);
        for (int i = 0; i < threads; ++i)
            concurrent::TaskThreadPool::globalInstance()->start(new concurrent::FunctionTask<void>([this] {
                std::unique_lock lock(m_mutex);
                ++m_running;
                m_changed.notify_all();
                // Waiting gives up the mutex, so the next task can count itself while this one
                // keeps its thread occupied.
                m_changed.wait(lock, [this] { return m_released; });
            }));
        // Returning sooner would let a task started next slip into a thread that is not held yet.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_running == threads; });
    }
    ~PoolBlocker() { release(); }
    void release()
    {
        // The flag changes under the mutex, so a task between its check and its sleep cannot miss
        // the wake-up. A second call, as from the destructor, changes nothing.
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    bool m_released = false;
};

class ExifImport : public DocumentWindowTest
{
public:
    // Public, like the second group below, because the case table reaches the fixture through an
    // ExifImport reference, which gives a derived test no access to protected members.
    QString dataPath(const QString &name) const { return dataFile(name); }

protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before gui is used.
        if (HasFatalFailure())
            return;
        for (plugin::Extension *extension : gui->extensionManager()->extensions()) {
            auto *actions = qobject_cast<gui::ActionControllerExtension *>(extension);
            // Found by action id among the extensions of the running application, so this is the
            // controller that the loaded plug-in made, not one of the test's own.
            if (actions && actions->actionId() == QLatin1String("CreatePointsByExif"))
                controller = actions->controller();
        }
        ASSERT_NE(controller, nullptr) << "the built quilp plug-in is not loaded";
        // The signal is named as text and looked up at run time, which works with a pointer of
        // base class type.
        executed = std::make_unique<QSignalSpy>(controller, SIGNAL(executed(QString)));
        // The manager is reached through a global instance; with window as context the connection
        // ends with the window.
        QObject::connect(NotificationManager::instance(), &NotificationManager::pushed, window.get(),
                         [this](const Notification &n) { notifications.append(n); });
        photos = QDir(data.path()).filePath(QStringLiteral("фото"));
        QDir().mkpath(photos);
        // Lies beside the photos folder, not in it, so the table is not an entry of the next scan.
        output = QDir(data.path()).filePath(QStringLiteral("точки.tab"));
        dialogs.answer = [this](const gui::DialogRequest &request) { return answerRequest(request); };
    }

    // One function answers the requests, nested ones too: while the import dialog is being filled,
    // openFolder can ask for a folder and comes back here with kind Directory. Kinds that are not
    // handled get an empty reply.
    gui::DialogAnswer answerRequest(const gui::DialogRequest &request)
    {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::Modal && request.title == ImportTitle) {
            if (!acceptDialog)
                return reply;
            QWidget *dialog = nullptr;
            // The dialog may be a top-level window itself or a child of one, so both are looked
            // at.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("CreatePointsByExifDialog"))
                    dialog = top;
                else if (auto *found = top->findChild<QWidget *>(QStringLiteral("CreatePointsByExifDialog")))
                    dialog = found;
            }
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return reply;
            if (folderByDialog) {
                // The slot is called by name, so the test needs no dialog header; its Directory
                // request is answered with photos.
                QMetaObject::invokeMethod(dialog, "openFolder");
            } else {
                dialog->findChild<QLineEdit *>(QStringLiteral("openFolderLineEdit"))->setText(folder());
            }
            dialog->findChild<QLineEdit *>(QStringLiteral("saveAsLineEdit"))->setText(output);
            reply.button = QDialog::Accepted;
            return reply;
        }
        if (request.kind == gui::DialogRequest::Directory) {
            reply.paths = QStringList{photos};
            return reply;
        }
        if (request.kind == gui::DialogRequest::Progress) {
            // Runs when the import has asked for its progress dialog, a moment at which a test can
            // still reach the handler of a waiting scan.
            if (onProgress)
                onProgress();
            return reply;
        }
        if (request.kind == gui::DialogRequest::List)
            reply.rows = {0};
        return reply;
    }

    QString folder() const { return typedFolder.isEmpty() ? photos : typedFolder; }

public:
    // Runs the action; the texts of the failure that left it, if any.
    QStringList trigger()
    {
        QStringList failure;
        try {
            controller->onTriggered();
        } catch (const std::exception &error) {
            // The failure is returned as texts, outermost first; an empty list means that
            // onTriggered did not throw.
            failure = chain(error);
        }
        settle();
        return failure;
    }

    // The list tells three endings apart: empty when no signal came, one empty path when the
    // import ended without a table, and the table's path on success.
    QStringList executedPaths() const
    {
        QStringList paths;
        for (const QList<QVariant> &call : *executed)
            paths << call.value(0).toString();
        return paths;
    }

    QList<Notification> notificationsTitled(const QString &title) const
    {
        QList<Notification> found;
        for (const Notification &n : notifications)
            if (n.title() == title)
                found << n;
        return found;
    }

    // The names sort as a, b, c, so index i is the same photo here, in the scan and in the table
    // rows. The tags differ: b has no date and no comment, c no author and no comment.
    QStringList threePhotos()
    {
        return {taggedPhoto(photos + "/a.jpg", 55.7558, 37.6173,
                            {"-ModifyDate=2021:07:15 10:20:30", "-XPAuthor=Ivan", "-UserComment=Hello"}),
                taggedPhoto(photos + "/b-фото.jpg", -33.8688, 151.2093, {"-XPAuthor=Пётр"}),
                taggedPhoto(photos + "/c.jpg", 40.7128, -74.006, {"-ModifyDate=2020:01:02 03:04:05"})};
    }

    gui::ActionControllerWithDependencies *controller = nullptr;
    std::unique_ptr<QSignalSpy> executed;
    QList<Notification> notifications;
    QString photos;
    QString output;
    QString typedFolder;
    bool acceptDialog = true;
    // Picks the folder through the Directory request instead of typing it into the field.
    bool folderByDialog = false;
    std::function<void()> onProgress;
};

TEST_F(ExifImport, ThePluginOffersOneActionWithItsTextsAndAControllerOwnedByTheExtension)
{
    QPluginLoader loader(QDir(QCoreApplication::applicationDirPath()).filePath("../lib/plugins/libquilp.so"));
    const QJsonObject meta = loader.metaData();
    EXPECT_EQ(meta.value("IID").toString(), QStringLiteral(NORVIA_PLUGIN_IID));
    EXPECT_EQ(meta.value("className").toString(), QStringLiteral("Quilp"));
    const QJsonObject own = meta.value("MetaData").toObject();
    EXPECT_EQ(own.value("id").toString(), QStringLiteral("Quilp"));
    EXPECT_TRUE(own.value("hidden").toBool());
    EXPECT_TRUE(own.value("defaultAutoload").toBool());
    EXPECT_EQ(own.value("displayName").toObject().value("ru").toString(), QStringLiteral("Модуль Exif"));
    EXPECT_EQ(own.value("description").toObject().value("ru").toString(),
              QStringLiteral("Модуль для добавления метаданных к изображениям"));

    int offers = 0;
    for (plugin::Extension *each : gui->extensionManager()->extensions()) {
        auto *actions = qobject_cast<gui::ActionControllerExtension *>(each);
        offers += actions && actions->actionId() == QLatin1String("CreatePointsByExif");
    }
    EXPECT_EQ(offers, 1);

    // A theme of its own, so that the icon name resolves offscreen; then fresh extensions.
    const QString themes = newScratchDir();
    QDir().mkpath(themes + "/exiftest/16x16/actions");
    QFile index(themes + "/exiftest/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=exiftest\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage pixel(16, 16, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(themes + "/exiftest/16x16/actions/pointsByExif.png"));
    QIcon::setThemeSearchPaths({themes});
    // Must be set before createExtensions(), which looks the icon up at once and keeps a copy for
    // the action; without a theme that has it, the lookup would find nothing.
    QIcon::setThemeName("exiftest");
    auto *plugin = qobject_cast<plugin::Plugin *>(loader.instance());
    ASSERT_NE(plugin, nullptr);
    const plugin::ExtensionList list = plugin->createExtensions();
    ASSERT_EQ(list.size(), 1);
    auto *extension = qobject_cast<gui::ActionControllerExtension *>(list.first());
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->parent(), nullptr);
    EXPECT_EQ(extension->actionId(), QStringLiteral("CreatePointsByExif"));
    EXPECT_EQ(extension->ribbonInfo().category, QStringLiteral("Element"));
    ASSERT_NE(extension->controller(), nullptr);
    // Ownership by parent: deleting the extension at the end also deletes the controller.
    EXPECT_EQ(extension->controller()->parent(), extension);
    EXPECT_TRUE(extension->controller()->isEnabled());
    EXPECT_FALSE(extension->controller()->isChecked());

    QWidget owner;
    QAction *action = extension->createAction(&owner);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->objectName(), QStringLiteral("CreatePointsByExif"));
    EXPECT_EQ(action->text(), QStringLiteral("Точки по файлам"));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Создать таблицу точечных объектов по данным о местоположении (EXIF), "
                                                "содержащихся в медиафайлах. Например, в фотографиях."));
    EXPECT_TRUE(action->shortcut().isEmpty());
    EXPECT_EQ(action->icon().name(), QStringLiteral("pointsByExif"));
    EXPECT_TRUE(action->isEnabled());
    // The extensions came without a parent, so the test is their owner.
    qDeleteAll(list);
}

TEST_F(ExifImport, ThreePhotosBecomeATabTableThatGdalReadsWithExiftoolsPositions)
{
    const QStringList files = threePhotos();
    // A fourth photo without a position, which must not add a row.
    writeJpeg(photos + "/untagged.jpg");
    const QMap<QString, QPointF> theirs = exiftoolPositions(files);
    ASSERT_EQ(theirs.size(), 3);
    log::LogCapture capture;

    EXPECT_TRUE(trigger().isEmpty());

    EXPECT_EQ(executedPaths(), QStringList{output});
    const auto told = notificationsTitled(NotificationTitle);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].role(), Notification::Information);
    EXPECT_EQ(told[0].msec(), 5000);
    EXPECT_EQ(told[0].text(), QStringLiteral("Таблица с точечными объектами успешно сохранена по адресу: \n") + output);
    EXPECT_TRUE(capture.messages(log::Level::Error).filter("EXiF").isEmpty()) << capture.messages(log::Level::Error).join('\n').toStdString();

    // Opened in a map window.
    bool shown = false;
    for (QWidget *sub : windows()->subWindows())
        if (auto *map = qobject_cast<gui::MapView *>(windows()->getContent(sub)))
            shown = shown || (map->map() && !map->map()->layers().isEmpty());
    EXPECT_TRUE(shown);
    EXPECT_NE(impl()->dataCatalog()->findDataObjectRef(QStringLiteral("точки")), nullptr);

    // The settings of the next import.
    auto *settings = serviceLocator.get<TypedSettings>();
    // The folder is stored with a closing slash, the save path as the output's folder without the
    // file name.
    EXPECT_EQ(settings->value(DefaultSettingsList::LastOpenPath).toString(), photos + "/");
    EXPECT_EQ(settings->value(DefaultSettingsList::LastSavePath).toString(), QFileInfo(output).absolutePath());

    const GdalPeer gdal(output, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
    ASSERT_TRUE(gdal.isOpen());
    const std::vector<GdalRow> rows = gdal.rows();
    ASSERT_EQ(rows.size(), 3u);
    // The dates are expected as year/month/day with slashes; a photo without one leaves the field
    // empty.
    const QStringList dates{"2021/07/15", "", "2020/01/02"};
    const QStringList authors{"Ivan", "Пётр", ""};
    const QStringList comments{"Hello", "", ""};
    // The chosen style: the default point style, as the dialog takes it.
    const render::StylePtr style =
        render::GeometryStyleManager::instance().defaultStyle(QLatin1String(render::PointGeometryClass::Id));
    const auto *ogrStyle = dynamic_cast<const render::OgrStyle *>(style.get());
    ASSERT_NE(ogrStyle, nullptr);
    const OgrToolParts expectedSymbol = ogrToolParts(ogrStyle->toOgrString(), "SYMBOL", "mapinfo-sym-");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GdalRow &row = rows[size_t(i)];
        EXPECT_EQ(row.fields.value("filename"), QUrl::fromLocalFile(files[i]).toString());
        EXPECT_EQ(row.fields.value("date"), dates[i]);
        EXPECT_EQ(row.fields.value("ownerName"), authors[i]);
        EXPECT_EQ(row.fields.value("userComment"), comments[i]);
        // For a point the envelope has no extent, so its minimum is the point itself.
        const QPointF position = theirs.value(files[i]);
        // Within the MAP grid's resolution for a lat/long table.
        EXPECT_NEAR(row.envelope.MinX, position.x(), 1e-6);
        EXPECT_NEAR(row.envelope.MinY, position.y(), 1e-6);
        const OgrToolParts symbol = ogrToolParts(row.style, "SYMBOL", "mapinfo-sym-");
        // Colour and size are compared; other parts of the two style strings may differ.
        EXPECT_EQ(symbol.foreground, expectedSymbol.foreground) << row.style.toStdString();
        EXPECT_EQ(symbol.size, expectedSymbol.size) << row.style.toStdString();
    }
}

TEST_F(ExifImport, InPseudoMercatorThePointsAreCs2csOfExiftoolsPositions)
{
    const QStringList files = threePhotos();
    const QMap<QString, QPointF> theirs = exiftoolPositions(files);
    QByteArray input;
    // Latitude first, because that is the axis order of EPSG:4326; with the values swapped cs2cs
    // would project other places.
    for (const QString &file : files)
        input += QByteArray::number(theirs[file].y(), 'f', 10) + ' ' + QByteArray::number(theirs[file].x(), 'f', 10) + '\n';
    QProcess cs2cs;
    cs2cs.start("cs2cs", {"-f", "%.6f", "EPSG:4326", "EPSG:3857"});
    cs2cs.write(input);
    // Ends the input; without it cs2cs would wait for more lines and not finish.
    cs2cs.closeWriteChannel();
    ASSERT_TRUE(cs2cs.waitForFinished(30000));
    const QList<QByteArray> lines = cs2cs.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);

    auto records = ExifDataExtractor::extractCoordinatesFromFolder(std::make_shared<concurrent::ProgressHandler>(), QDir(photos));
    ASSERT_EQ(records.size(), 3u);
    // No container is connected here: style, coordinate system, provider and window are passed to
    // saveData as arguments, so the import dialog takes no part.
    CreatePointsByExifActionController writer;
    auto *provider = gui->dataProviderManager()->providerById(QStringLiteral("TabDataProvider"));
    const auto style = std::dynamic_pointer_cast<render::PointStyle>(
        render::GeometryStyleManager::instance().defaultStyle(QLatin1String(render::PointGeometryClass::Id)));
    writer.saveData(output, records, style, cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(3857), provider,
                    impl());

    const GdalPeer gdal(output, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
    ASSERT_TRUE(gdal.isOpen());
    const auto epsg3857 = gdalEpsg(3857, true);
    // Checks the coordinate system as GDAL reads it from the file. The numbers below could be
    // right even in a table that names another system.
    EXPECT_TRUE(OSRIsSame(OGR_L_GetSpatialRef(gdal.layer()), epsg3857.get()));
    const std::vector<GdalRow> rows = gdal.rows();
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // simplified() turns the tab between x and y into a space; a third column, the height, is
        // ignored.
        const QList<QByteArray> xy = lines[i].simplified().split(' ');
        // The MAP grid of the Mercator bounds has steps of about 0.01 m.
        EXPECT_NEAR(rows[size_t(i)].envelope.MinX, xy[0].toDouble(), 0.02) << i;
        EXPECT_NEAR(rows[size_t(i)].envelope.MinY, xy[1].toDouble(), 0.02) << i;
    }
}

TEST_F(ExifImport, EdgeCasesEndAsTheUserExpects)
{
    struct Case
    {
        const char *label;
        std::function<void(ExifImport &)> prepare;
        std::function<void(ExifImport &, const QStringList &failure)> check;
    };
    const std::vector<Case> cases{
        {"the dialog cancelled: no setting, no signal",
         [](ExifImport &t) {
             // Photos with positions are there, so the cancel alone accounts for the missing
             // table.
             t.threePhotos();
             t.acceptDialog = false;
         },
         [](ExifImport &t, const QStringList &failure) {
             EXPECT_TRUE(failure.isEmpty());
             EXPECT_EQ(t.executed->count(), 0);
             const auto *settings = serviceLocator.get<TypedSettings>();
             for (const auto key : {DefaultSettingsList::LastOpenPath, DefaultSettingsList::LastSavePath})
                 EXPECT_EQ(settings->value(key), settings->defaultValue(key)) << key;
             EXPECT_FALSE(QFileInfo::exists(t.output));
         }},
        {"no photo with a position",
         [](ExifImport &t) { writeJpeg(t.photos + "/untagged.jpg"); },
         [](ExifImport &t, const QStringList &failure) {
             EXPECT_TRUE(failure.isEmpty());
             // The signal still comes once, with an empty path, so a listener learns that the run
             // is over.
             EXPECT_EQ(t.executedPaths(), QStringList{QString()});
             const auto told = t.notificationsTitled(NotificationTitle);
             ASSERT_EQ(told.size(), 1);
             EXPECT_EQ(told[0].role(), Notification::Warning);
             EXPECT_EQ(told[0].text(),
                       QStringLiteral("Не обнаружены данные EXIF в указанном каталоге: \n") + QDir(t.photos).absolutePath());
             EXPECT_FALSE(QFileInfo::exists(t.output));
         }},
        {"a typed folder that does not exist",
         [](ExifImport &t) { t.typedFolder = t.photos + "/нет"; },
         [](ExifImport &t, const QStringList &failure) {
             EXPECT_TRUE(failure.isEmpty());
             EXPECT_EQ(t.executedPaths(), QStringList{QString()});
             const auto *settings = serviceLocator.get<TypedSettings>();
             // A folder that does not exist is not remembered, but the save path is, though
             // nothing was written.
             EXPECT_NE(settings->value(DefaultSettingsList::LastOpenPath).toString(), t.typedFolder + "/");
             EXPECT_EQ(settings->value(DefaultSettingsList::LastSavePath).toString(), QFileInfo(t.output).absolutePath());
             const auto told = t.notificationsTitled(NotificationTitle);
             ASSERT_EQ(told.size(), 1);
             EXPECT_TRUE(told[0].text().endsWith(t.typedFolder));
         }},
        {"cancel after 40 of 100",
         [](ExifImport &t) {
             const QString first = taggedPhoto(t.photos + "/p000.jpg", 55.75, 37.61);
             for (int i = 1; i < 98; ++i)
                 QFile::copy(first, t.photos + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
             // Made before the trigger, so the scan is queued behind it. A shared pointer lets the
             // lambda be copied into std::function, which the mutex inside the blocker would
             // otherwise forbid.
             auto blocker = std::make_shared<PoolBlocker>();
             t.onProgress = [blocker] {
                 // The scan waits in the pool's queue: cancel it at its 40th entry.
                 QList<gui::ProgressElement *> elements;
                 for (QWidget *top : QApplication::topLevelWidgets())
                     elements << top->findChildren<gui::ProgressElement *>() << qobject_cast<gui::ProgressElement *>(top);
                 for (gui::ProgressElement *element : elements)
                         if (element && element->progressHandler()) {
                             const auto handler = element->progressHandler();
                             // The direct connection runs the cancel in the thread that reports
                             // the progress, not later in the event loop of this one.
                             QObject::connect(handler.get(), &concurrent::ProgressHandler::progressChanged, handler.get(),
                                              [handler](double value) {
                                                  if (value >= 40)
                                                      handler->cancel();
                                              },
                                              Qt::DirectConnection);
                         }
                 // Released after the hooks are in place; sooner, the scan could pass the 40th
                 // entry unnoticed.
                 blocker->release();
             };
         },
         [](ExifImport &t, const QStringList &failure) {
             EXPECT_TRUE(failure.isEmpty());
             EXPECT_EQ(t.executedPaths(), QStringList{QString()});
             // Unlike a scan that finds nothing, a cancelled one gives no notification.
             EXPECT_TRUE(t.notificationsTitled(NotificationTitle).isEmpty());
             EXPECT_FALSE(QFileInfo::exists(t.output));
         }},
        {"an existing output file",
         [](ExifImport &t) {
             t.threePhotos();
             // Points at a table which already exists, so creating it must fail.
             t.output = t.dataPath("first_table.tab");
         },
         [](ExifImport &t, const QStringList &failure) {
             ASSERT_EQ(failure.size(), 2);
             EXPECT_EQ(failure[0], QStringLiteral("Построение точек из данных EXIF"));
             EXPECT_TRUE(failure[1].contains("TabDataSource")) << failure[1].toStdString();
             EXPECT_EQ(t.executed->count(), 0);
             EXPECT_TRUE(t.notificationsTitled(NotificationTitle).isEmpty());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case in a clean state of its own.
        for (const QFileInfo &file : QDir(photos).entryInfoList(QDir::Files))
            QFile::remove(file.absoluteFilePath());
        // Runs before output is set back, so it deletes what the case before pointed at; the case
        // with first_table.tab therefore stands last.
        QFile::remove(output);
        output = QDir(data.path()).filePath(QStringLiteral("точки.tab"));
        typedFolder.clear();
        acceptDialog = true;
        onProgress = nullptr;
        executed->clear();
        notifications.clear();
        serviceLocator.get<TypedSettings>()->remove(QString());
        c.prepare(*this);
        // Taken after prepare, so the files it made belong to the starting state.
        const auto before = folderDigest(data.path());
        const QStringList failure = trigger();
        c.check(*this, failure);
        // Applies to runs that threw or reported an empty path; after either, no file may be added
        // or changed, not even a half-written one. The cancelled dialog gives no signal, so it is
        // not compared here.
        if (!failure.isEmpty() || executedPaths() == QStringList{QString()}) {
            EXPECT_EQ(folderDigest(data.path()), before) << "the folder changed";
        }
    }
}

TEST_F(ExifImport, TheSecondFolderDialogStartsWhereTheFirstLeftIt)
{
    threePhotos();
    folderByDialog = true;
    ASSERT_TRUE(trigger().isEmpty());
    // A new name, since an existing output file makes the import fail.
    output = QDir(data.path()).filePath(QStringLiteral("second.tab"));
    ASSERT_TRUE(trigger().isEmpty());
    const auto folderRequests = [&] {
        QList<gui::DialogRequest> found;
        for (const auto &request : dialogs.requests)
            if (request.kind == gui::DialogRequest::Directory)
                found << request;
        return found;
    }();
    ASSERT_EQ(folderRequests.size(), 2);
    // The first run stored the folder with a closing slash, and the second dialog opens there.
    EXPECT_EQ(folderRequests[1].directory, photos + "/");
    EXPECT_EQ(executedPaths(), (QStringList{QDir(data.path()).filePath(QStringLiteral("точки.tab")), output}));
}

// The controller alone, in a container that has the main window but no TAB provider.
TEST_F(ExifImport, WithoutTheTabProviderTheImportFailsAfterTheScan)
{
    threePhotos();
    di::DependencyContainer container;
    // With the main window registered and the provider missing, the import gets as far as looking
    // for the provider.
    container.registerService(impl(), QStringLiteral("MainWindowImpl"));
    CreatePointsByExifActionController alone;
    alone.connectDependencyContainer(&container);
    QSignalSpy aloneExecuted(&alone, &CreatePointsByExifActionController::executed);
    QStringList failure;
    try {
        // Called directly, not by trigger(), which uses the plug-in's controller. The dialogs are
        // still answered by the fixture.
        alone.onTriggered();
    } catch (const std::exception &error) {
        failure = chain(error);
    }
    EXPECT_EQ(failure, (QStringList{"Построение точек из данных EXIF", "Не задан провайдер данных"}));
    EXPECT_EQ(aloneExecuted.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(output));
    // The scan ran: the settings were written before it.
    EXPECT_EQ(serviceLocator.get<TypedSettings>()->value(DefaultSettingsList::LastOpenPath).toString(), photos + "/");
}

TEST_F(ExifImport, WithoutAMainWindowTheTableIsWrittenAndTheFailureToOpenIsLogged)
{
    threePhotos();
    auto records = ExifDataExtractor::extractCoordinatesFromFolder(std::make_shared<concurrent::ProgressHandler>(), QDir(photos));
    CreatePointsByExifActionController writer;
    log::LogCapture capture;
    // The last argument is the missing main window. saveData does not throw for it: the table is
    // written all the same, and the failed opening ends in the log.
    writer.saveData(output, records,
                    std::dynamic_pointer_cast<render::PointStyle>(render::GeometryStyleManager::instance().defaultStyle(
                        QLatin1String(render::PointGeometryClass::Id))),
                    cs::OrvexFactory::defaultOrvexFactory()->LatLongCoordSystem(),
                    gui->dataProviderManager()->providerById(QStringLiteral("TabDataProvider")), nullptr);
    EXPECT_TRUE(capture.contains(log::Level::Error, "EXiF: Error invoking method to open " + output));
    EXPECT_EQ(GdalPeer(output, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")}).count(), 3);
}

} // namespace
} // namespace norvia
