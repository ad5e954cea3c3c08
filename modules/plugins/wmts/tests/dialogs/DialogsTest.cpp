// The WMTS dialogs offscreen, every modal step through the answerer, over
// MapProxy's fixture: the server check, the open dialog's layer list read on
// its worker, a switch of servers during a read, OK with and without the TAB
// file, and a server that fails.

#include <norvia/wmts/RegisterWmtsDialog.h>
#include <norvia/wmts/WmtsServerPropertyDialog.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Gui.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/raster/GdalRaster.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmtsServerFixture.h>
#include <norvia/yarvik/WebListView.h>
#include <norvia/yarvik/WebParameterList.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace norvia;

namespace {

using Fixture = norvia::testing::WmtsServerFixture;

// Plays the user: every dialog request is recorded and then answered without a window being
// operated. The tests set savePath beforehand and read asked and details afterwards.
struct Answers
{
    QList<gui::DialogRequest> asked;
    QString savePath;
    // What the details dialog showed, key by key.
    QMap<QString, QString> details;

    gui::DialogAnswer operator()(const gui::DialogRequest &request)
    {
        asked << request;
        gui::DialogAnswer answer;
        // With no savePath set, the answer carries no path, which stands for a declined file
        // question.
        if (request.kind == gui::DialogRequest::SaveFile && !savePath.isEmpty())
            answer.paths << savePath;
        if (request.kind == gui::DialogRequest::Modal) {
            answer.button = QDialog::Accepted;
            // The details dialog is looked up among the application's widgets while its modal step
            // is being answered; the values are copied at once because the dialog may be gone when
            // the test reads them.
            for (QWidget *widget : QApplication::allWidgets())
                if (auto *shown = qobject_cast<ServerDetailDialog *>(widget))
                    for (const char *key : {"url", "name", "title", "version", "abstract"})
                        details.insert(QLatin1String(key), shown->value(QLatin1String(key)));
        }
        if (request.kind == gui::DialogRequest::Message)
            answer.button = QMessageBox::Ok;
        return answer;
    }
    // An empty title counts the requests of that kind whatever their title.
    int count(gui::DialogRequest::Kind kind, const QString &title = QString()) const
    {
        return int(std::count_if(asked.cbegin(), asked.cend(), [&](const gui::DialogRequest &r) {
            return r.kind == kind && (title.isEmpty() || r.title == title);
        }));
    }
};

// Adds one server to the stored list. The list is restored before the change and saved after it,
// so servers stored earlier survive and two calls leave two entries. The address doubles as the
// title, and the credentials are written only if a user is given.
void storeServer(const QString &url, const QString &user = QString(), const QString &password = QString())
{
    WebParameterList servers;
    servers.restoreSettings(QStringLiteral("wmts"));
    QJsonObject server{{WebParameterList::WebUrlTag, url}, {WebParameterList::WebTitleTag, url}};
    if (!user.isEmpty())
        server.insert(WebParameterList::WebAuthTag,
                      QJsonObject{{WebParameterList::WebUsrTag, user}, {WebParameterList::WebPwdTag, password}});
    servers.setServer(url, server);
    servers.saveSettings(QStringLiteral("wmts"));
}

// Provides a running server, two stored entries for it and an answerer for modal steps, then lets
// each test open the dialog against them. The catalog lives as long as the test, so several
// dialogs in one test share it.
class RegisterWmts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Fixture::installed())
            GTEST_SKIP() << "python3-mapproxy not installed (scripts/install-deps.sh)";
        server = std::make_unique<Fixture>();
        ASSERT_TRUE(server->started());
        norvia::testing::shippedFactory();
        // Stored settings outlive a test, so the old entries go before the two new ones are
        // written.
        QSettings().remove(QStringLiteral("WebServers"));
        storeServer(server->restUrl());
        storeServer(server->kvpUrl());
    }
    // The dialog receives pointers to the fixture's provider and catalog and must be destroyed
    // before them; the tests hold it in a local variable. A null gui stands for running without
    // settings.
    std::unique_ptr<RegisterWmtsDialog> open(Gui *gui = nullptr)
    {
        return std::unique_ptr<RegisterWmtsDialog>(RegisterWmtsDialog::create(&provider, &catalog, gui, nullptr));
    }
    static QStandardItemModel *layers(const RegisterWmtsDialog &dialog)
    {
        // Null while the view has no model, which the waiting loop and the failing-server test
        // both rely on.
        return qobject_cast<QStandardItemModel *>(dialog.form().listView->model());
    }
    // Waits up to 300 times 50 ms, or 15 seconds. qWait runs the event loop, without which the
    // worker's answer would not be delivered to the dialog.
    static bool waitForLayers(const RegisterWmtsDialog &dialog)
    {
        for (int i = 0; i < 300 && !(layers(dialog) && layers(dialog)->rowCount() > 0); ++i)
            QTest::qWait(50);
        return layers(dialog) && layers(dialog)->rowCount() > 0;
    }
    // Selects the roads of the web Mercator set.
    static void chooseRoads(RegisterWmtsDialog &dialog)
    {
        QStandardItemModel *model = layers(dialog);
        for (int row = 0; row < model->rowCount(); ++row) {
            // The user role holds the sub-dataset name, while the row's text shows the
            // description.
            const QString name = model->item(row)->data(Qt::UserRole).toString();
            if (name.contains("layer=roads-main,tilematrixset=webmercator"))
                dialog.form().listView->selectionModel()->select(model->index(row, 0), QItemSelectionModel::ClearAndSelect);
        }
    }

    std::unique_ptr<Fixture> server;
    // The order of these members matters: the provider takes the address of gdal, and the answerer
    // calls into answers. Members are destroyed in reverse, so the answerer goes first.
    raster::GdalDataProvider gdal;
    WmtsDataProvider provider{&gdal};
    dp::DataCatalog catalog;
    Answers answers;
    gui::ScopedDialogAnswerer scoped{[this](const gui::DialogRequest &request) { return answers(request); }};
};

// Covers the path from choosing a server to a filled list, with the state of the OK and details
// buttons along the way.
TEST_F(RegisterWmts, ChoosingAServerListsItsLayersReadOnTheWorker)
{
    const auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Открытие WMTS"));
    ASSERT_TRUE(dialog->selectServer(server->restUrl()));
    // No layer is selected yet, so there is nothing to open.
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    ASSERT_TRUE(waitForLayers(*dialog));
    ASSERT_TRUE(dialog->currentDownloader());
    // The client belongs to another thread than the dialog, which shows that the capabilities are
    // not read on the interface thread.
    EXPECT_NE(dialog->currentDownloader()->thread(), QThread::currentThread());
    QStringList expected;
    for (const WmtsLayerProperties &layer : dialog->currentDownloader()->layerProperties())
        expected << layer.description;
    QStringList shown;
    for (int row = 0; row < layers(*dialog)->rowCount(); ++row)
        shown << layers(*dialog)->item(row)->text();
    // Lists are compared and not sets: the rows must keep the order in which the client gives its
    // layers.
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(shown.contains(QStringLiteral("Layer Main roads, tile matrix set webmercator")));
    EXPECT_TRUE(dialog->detailsButton()->isEnabled());

    chooseRoads(*dialog);
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    // OK follows the selection in both directions, so an emptied selection disables it again.
    dialog->form().listView->selectionModel()->clearSelection();
    EXPECT_FALSE(dialog->okButton()->isEnabled());

    // The details show what the service says of itself.
    dialog->detailsButton()->click();
    EXPECT_EQ(answers.details.value("title"), QStringLiteral("Norvia test tiles"));
    EXPECT_EQ(answers.details.value("version"), QStringLiteral("1.0.0"));
}

// Chooses a second server at once, while the first may still be answering, and expects the list to
// belong to the second alone.
TEST_F(RegisterWmts, ASwitchDuringAReadShowsOnlyTheNewServersLayers)
{
    const auto dialog = open();
    ASSERT_TRUE(dialog->selectServer(server->restUrl()));
    ASSERT_TRUE(dialog->selectServer(server->kvpUrl()));
    ASSERT_TRUE(waitForLayers(*dialog));
    // Let a late answer of the first server arrive, if it would.
    QTest::qWait(1500);
    // The key-value address contains "/service?" and the sub-dataset names carry the address, so a
    // row from the REST server would show here.
    for (int row = 0; row < layers(*dialog)->rowCount(); ++row)
        EXPECT_TRUE(layers(*dialog)->item(row)->data(Qt::UserRole).toString().contains(QStringLiteral("/service?")));
    EXPECT_EQ(dialog->currentDownloader()->urlCapabilities(), server->kvpUrl());
}

// Opens the same layer under four settings and follows each to the file pair, the recent-files
// signal and the name of the resulting object.
TEST_F(RegisterWmts, OkOpensTheLayerAndWritesTheTabFileWhenTheSettingsAskForIt)
{
    const QDir dir(norvia::testing::newScratchDir());
    Gui gui;
    const struct
    {
        // createTab is the stored setting and matters only where withGui is true; without a Gui
        // the file question is expected anyway.
        const char *name;
        QVariant createTab;
        bool withGui;
        const char *file; // null: the question is declined
        bool accepted;
        bool written;
        QString objectName;
    } cases[] = {
        {"no settings", {}, false, "a.b.tab", true, true, "a"},
        {"setting on", true, true, "on.tab", true, true, "on"},
        {"setting off", false, true, "off.tab", true, false, "roads-main"},
        {"declined", true, true, nullptr, false, false, "roads-main"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The Gui lasts through the rounds, so each round that uses it sets the value anew.
        if (c.withGui)
            gui.settings()->setValue(DefaultSettingsList::CreateTabAfterOpen, c.createTab);
        // An empty path makes the answerer decline the question. "off.tab" is handed over as well,
        // although the question must not come up in that round.
        const QString path = c.file ? dir.filePath(QString::fromLatin1(c.file)) : QString();
        answers.savePath = path;
        answers.asked.clear();
        const auto dialog = open(c.withGui ? &gui : nullptr);
        // Set up before accept(), since the signal is expected during that call.
        QSignalSpy recent(dialog.get(), &RegisterWebDialog::needAddToRecently);
        ASSERT_TRUE(dialog->selectServer(server->restUrl()));
        ASSERT_TRUE(waitForLayers(*dialog));
        chooseRoads(*dialog);
        dialog->accept();
        EXPECT_EQ(dialog->result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
        // An object is expected in the declined round too, where the dialog ends as rejected; it
        // then keeps the layer's name, roads-main.
        ASSERT_TRUE(dialog->resultDataObject());
        const QList<gui::DialogRequest> saves = [&] {
            QList<gui::DialogRequest> found;
            for (const gui::DialogRequest &r : answers.asked)
                if (r.kind == gui::DialogRequest::SaveFile)
                    found << r;
            return found;
        }();
        // One question if the setting is on or there is no Gui, otherwise none. The first case has
        // an invalid QVariant, which reads as false, so there the missing Gui decides.
        EXPECT_EQ(saves.size(), c.createTab.toBool() || !c.withGui ? 1 : 0);
        if (!saves.isEmpty()) {
            // The suggested file name comes from the layer's title, not from its identifier
            // roads-main.
            EXPECT_TRUE(saves.first().directory.endsWith(QStringLiteral("Main roads.tab"))) << saves.first().directory.toStdString();
        }
        EXPECT_EQ(recent.size(), c.written ? 1 : 0);
        // For "a.b.tab" the object is named "a", up to the first dot, whereas the companion
        // checked below is "a.b.xml", cut at the last one.
        EXPECT_EQ(dialog->resultDataObject()->name(), c.objectName);
        if (c.written) {
            EXPECT_TRUE(QFileInfo::exists(path));
            EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).absolutePath() + "/" + QFileInfo(path).completeBaseName() + ".xml"));
            EXPECT_EQ(dialog->resultDataObject()->properties()->tabFile(), path);
            EXPECT_EQ(recent.first().first().toString(), path);
        } else if (!path.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(path));
        }
        // The source joined the catalog once.
        EXPECT_EQ(catalog.dataSources().size(), 1);
    }
}

// Takes credentials from the stored entry through the capabilities, the opening of the layer and
// the drawing of its tiles, all behind the proxy.
TEST_F(RegisterWmts, AStoredPasswordOfMarkupAndUrlCharactersOpensTheLayerBehindTheProxy)
{
    storeServer(server->proxiedUrl(), Fixture::user(), Fixture::password());
    Gui gui;
    // Turned off so that accept() opens the layer without asking for a file.
    gui.settings()->setValue(DefaultSettingsList::CreateTabAfterOpen, false);
    const auto dialog = open(&gui);
    ASSERT_TRUE(dialog->selectServer(server->proxiedUrl()));
    ASSERT_TRUE(waitForLayers(*dialog)) << answers.asked.size();
    chooseRoads(*dialog);
    // Requests logged so far are dropped, so the counts at the end concern what accept() and the
    // drawing cause.
    server->takeRequests();
    dialog->accept();
    ASSERT_TRUE(dialog->resultDataObject());
    const auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(dialog->resultDataObject());
    ASSERT_TRUE(raster);
    // The picture comes through the proxy, which let every request pass.
    raster::GdalRasterLayer layer(raster, nullptr);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // Starts transparent, so the red pixel checked below can only come from the layer.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must finish before the image is read.
        QPainter painter(&image);
        // The 64 pixels span 2,000,000 units centred on the origin, 31,250 units to a pixel, so
        // pixel (32, 32) lies at the origin.
        render::MapViewport viewport(QRectF(0, 0, 64, 64), QRectF(-1e6, -1e6, 2e6, 2e6), raster->coordSystem());
        render::MapContext context(&painter, viewport);
        EXPECT_TRUE(layer.render(context));
    }
    EXPECT_EQ(image.pixelColor(32, 32), QColor(255, 0, 0));
    int refused = 0, tiles = 0;
    for (const QJsonObject &request : server->takeRequests()) {
        // The comparison adds 1 for each answer with status 401. Zero is expected, so the
        // credentials must go along from the first request and not only after a challenge.
        refused += request.value("status").toInt() == 401;
        tiles += request.value("server").toString() == QLatin1String("proxy")
                 && request.value("path").toString().contains("/roads-main/webmercator/");
    }
    EXPECT_EQ(refused, 0);
    // Guards against a picture that reached the image without tile requests going through the
    // proxy.
    EXPECT_GT(tiles, 0);
}

TEST_F(RegisterWmts, ATitleBecomesAFileNameWithoutFolderOrReservedCharacters)
{
    // Nine characters are replaced one for one by underscores; the space in the second title is
    // kept.
    EXPECT_EQ(RegisterWmtsDialog::fileNameOfTitle(QStringLiteral("a/b?c:d*e\"f<g>h|i\\j")), QStringLiteral("a_b_c_d_e_f_g_h_i_j"));
    EXPECT_EQ(RegisterWmtsDialog::fileNameOfTitle(QStringLiteral("Main roads")), QStringLiteral("Main roads"));
}

// Points the dialog at a loopback address expected to refuse the connection, then checks that the
// failure ends in one message and no list.
TEST_F(RegisterWmts, AFailingServerShowsTheServerErrorAndLeavesTheListEmpty)
{
    const QString gone = QStringLiteral("http://127.0.0.1:1/wmts/1.0.0/WMTSCapabilities.xml");
    storeServer(gone);
    const auto dialog = open();
    ASSERT_TRUE(dialog->selectServer(gone));
    // Ends as soon as the message has been answered, or after 15 seconds, when the check below
    // fails.
    for (int i = 0; i < 300 && answers.count(gui::DialogRequest::Message) == 0; ++i)
        QTest::qWait(50);
    ASSERT_EQ(answers.count(gui::DialogRequest::Message), 1);
    EXPECT_EQ(answers.asked.last().text, QStringLiteral("Ошибка сервера"));
    EXPECT_FALSE(answers.asked.last().detail.isEmpty());
    // No model is set at all after a failure, as opposed to a model without rows.
    EXPECT_FALSE(layers(*dialog));
    EXPECT_FALSE(dialog->okButton()->isEnabled());
}

// Presses the check button twice on one dialog; both rounds must show the full details, each from
// its own client.
TEST_F(RegisterWmts, TheServerCheckShowsTheServiceWithANewClientEachTime)
{
    ServerPropertyDialogPars pars;
    pars.typeServer = QStringLiteral("wmts");
    pars.url = server->restUrl();
    WmtsServerPropertyDialog dialog(pars);
    // The button is found by its object name, so renaming it in the form would stop this test at
    // the next check.
    auto *check = dialog.findChild<QPushButton *>(QStringLiteral("pbCheckServer"));
    ASSERT_TRUE(check);
    // Holding the first client keeps its memory in use, so the second cannot get the same address
    // and the pointer comparison means something. In the first round it compares with null.
    std::shared_ptr<WmtsDownloader> first;
    for (int round = 0; round < 2; ++round) {
        // Emptied before the click, or the wait would end at once on the details of the previous
        // round.
        answers.details.clear();
        check->click();
        for (int i = 0; i < 300 && answers.details.isEmpty(); ++i)
            QTest::qWait(50);
        EXPECT_EQ(answers.details.value("title"), QStringLiteral("Norvia test tiles"));
        EXPECT_EQ(answers.details.value("version"), QStringLiteral("1.0.0"));
        EXPECT_EQ(answers.details.value("name"), QStringLiteral("OGC WMTS"));
        EXPECT_EQ(answers.details.value("abstract"), QStringLiteral("Loopback tiles for the tests"));
        // The title found by the check also has to reach the dialog's own result, not just the
        // details dialog.
        EXPECT_EQ(dialog.result().title, QStringLiteral("Norvia test tiles"));
        EXPECT_NE(dialog.downloader(), first);
        first = dialog.downloader();
    }
}

} // namespace
