// The WMS registration dialog and the server check over servers in the
// process: the layer tree, the chosen list and its projections, OK with its
// TAB file, the catalog's open source, the server's details, certificates
// and stored passwords. Every modal step goes through the dialog answerer.

#include <norvia/testing/HttpFake.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmsServerFixture.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Gui.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/web/SslSettings.h>
#include <norvia/wms/RegisterWmsDialog.h>
#include <norvia/wms/WmsServerPropertyDialog.h>
#include <norvia/yarvik/CredentialStore.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace norvia;
using norvia::testing::HttpFake;

namespace {

// Groups without names, systems that meet in one code, a style title twice.
const QByteArray capabilities = R"(<?xml version="1.0"?>
<WMS_Capabilities version="1.3.0">
 <Service><Name>WMS</Name><Title>Fake roads</Title><Abstract>Small</Abstract></Service>
 <Capability>
  <Request><GetMap><Format>image/jpeg</Format><Format>image/png</Format><Format>text/xml</Format></GetMap></Request>
  <Layer><Title>Top</Title><CRS>EPSG:3857</CRS>
   <Style><Name>top-style</Name><Title>Common</Title></Style>
   <Layer><Title>Unnamed</Title>
    <Layer><Name>roads</Name><Title>Roads</Title><CRS>EPSG:4326</CRS>
     <BoundingBox CRS="EPSG:4326" minx="42" miny="0" maxx="55" maxy="25"/>
     <Style><Name>thin</Name><Title>Thin</Title></Style><Style><Name>thick</Name><Title>Thick</Title></Style></Layer>
    <Layer><Name>rivers</Name><Title>Rivers</Title><CRS>CRS:84</CRS></Layer>
   </Layer>
   <Layer><Name>places</Name><Title>Places</Title><CRS>EPSG:4326</CRS>
    <Style><Name>own-common</Name><Title>Common</Title></Style></Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)";

// Plays the user. The fixture's answerer passes every dialog request here, where it is recorded
// and answered by its kind, so a test steers a dialog by setting these fields before the step that
// raises it.
struct Answers
{
    QList<gui::DialogRequest> asked;
    // Left empty, the file dialog gets no path back, which is how a test declines to save.
    QString savePath;
    // When set, it decides the answer to every modal dialog, and it runs while that dialog exists,
    // so it can also fill in or read the dialog's widgets. When empty, modal dialogs are accepted.
    std::function<gui::DialogAnswer(const gui::DialogRequest &)> modal;
    // Refuses by default, so a certificate is accepted only in a test that asks for it.
    int certificateButton = QMessageBox::No;

    gui::DialogAnswer operator()(const gui::DialogRequest &request)
    {
        // Recorded before it is answered: a modal callback may raise further dialogs, and the
        // outer request must stand ahead of the inner ones.
        asked << request;
        gui::DialogAnswer answer;
        switch (request.kind) {
        case gui::DialogRequest::SaveFile:
            if (!savePath.isEmpty())
                answer.paths << savePath;
            break;
        case gui::DialogRequest::Modal:
            if (modal)
                return modal(request);
            answer.button = QDialog::Accepted;
            break;
        case gui::DialogRequest::Message:
            // The certificate question is told from other messages by its title alone; the rest
            // are acknowledged with OK.
            answer.button = request.title == QStringLiteral("Сертификат сервера") ? certificateButton : QMessageBox::Ok;
            break;
        // Progress dialogs end up here and get a default answer; the cancelling test installs an
        // answerer of its own.
        default:
            break;
        }
        return answer;
    }
    // An empty title matches every request of the kind; a title narrows the count to that dialog.
    int count(gui::DialogRequest::Kind kind, const QString &title = QString()) const
    {
        return int(std::count_if(asked.cbegin(), asked.cend(), [&](const gui::DialogRequest &r) {
            return r.kind == kind && (title.isEmpty() || r.title == title);
        }));
    }
};

// Adds one server to the stored list. The list is read first and saved whole, so that servers
// stored earlier remain: one test selects two of them in the same dialog.
void storeServer(const QString &url, const QString &user = QString(), const QString &password = QString())
{
    WebParameterList servers;
    servers.restoreSettings(QStringLiteral("wms"));
    QJsonObject server{{WebParameterList::WebUrlTag, url}, {WebParameterList::WebTitleTag, QString()}};
    if (!user.isEmpty())
        server.insert(WebParameterList::WebAuthTag,
                      QJsonObject{{WebParameterList::WebUsrTag, user}, {WebParameterList::WebPwdTag, password}});
    servers.setServer(url, server);
    servers.saveSettings(QStringLiteral("wms"));
}

// Gives each test a fake server, an empty catalog and a stored server list with that one server in
// it. A test usually changes the body, the address or the answers, calls open(), and then drives
// the dialog through its form and slots.
class RegisterWms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        // Settings outlive the fixture, so servers stored by an earlier test have to go before
        // this one's is added.
        QSettings().remove(QStringLiteral("WebServers"));
        // The body is looked up at each request, not when the handler is set, so a test can
        // replace it any time before open(). Requests other than GetCapabilities get a tiny
        // document that is no capabilities.
        server.setHandler([this](const HttpFake::Request &request) {
            HttpFake::Response response;
            response.body = request.target.contains("GetCapabilities") ? body : QByteArray("<x/>");
            return response;
        });
        url = server.url(QStringLiteral("/wms")).toString();
        storeServer(url);
    }
    // Selects whatever the address member holds now, so a test that stores another server and
    // changes the member opens on that one. The result of the selection is dropped: tests of
    // failing servers come this way too and look at the form instead.
    std::unique_ptr<RegisterWmsDialog> open(Gui *gui = nullptr)
    {
        std::unique_ptr<RegisterWmsDialog> dialog(RegisterWmsDialog::create(&provider, &catalog, gui, nullptr));
        dialog->selectServer(url);
        return dialog;
    }
    // Counts capabilities requests alone, so that other traffic, such as maps for an opened
    // object, does not blur the checks on caching.
    int capabilityRequests() const
    {
        return int(std::count_if(server.requests().cbegin(), server.requests().cend(),
                                 [](const HttpFake::Request &r) { return r.target.contains("GetCapabilities"); }));
    }
    // Searches all depths for the exact title and takes the first match. Null means no such node,
    // or no model at all, which is the state of the form after a failed load.
    static QStandardItem *node(RegisterWmsDialog &dialog, const QString &title)
    {
        auto *model = qobject_cast<QStandardItemModel *>(dialog.form().treeView->model());
        const QList<QStandardItem *> found = model ? model->findItems(title, Qt::MatchExactly | Qt::MatchRecursive)
                                                   : QList<QStandardItem *>();
        return found.isEmpty() ? nullptr : found.first();
    }
    // Replaces the tree's selection. The titles must all be in the tree, since the found node is
    // used at once; their order here is the order of selecting.
    static void chooseInTree(RegisterWmsDialog &dialog, const QStringList &titles)
    {
        QItemSelectionModel *selection = dialog.form().treeView->selectionModel();
        selection->clearSelection();
        for (const QString &title : titles)
            selection->select(node(dialog, title)->index(), QItemSelectionModel::Select);
    }
    // The layer names from top to bottom of the chosen list, taken from the map each row keeps
    // under the user role, not from the displayed text.
    static QStringList chosen(const RegisterWmsDialog &dialog)
    {
        QStringList names;
        for (int row = 0; row < dialog.layerModel()->rowCount(); ++row)
            names << dialog.layerModel()->index(row).data(Qt::UserRole).toMap().value("Name").toString();
        return names;
    }
    static QStringList projections(const RegisterWmsDialog &dialog)
    {
        QStringList codes;
        for (int i = 0; i < dialog.form().cbProjection->count(); ++i)
            codes << dialog.form().cbProjection->itemText(i);
        return codes;
    }
    // Replaces the list's selection. The Rows flag matters because selectedRows() reports only
    // rows that are selected in full.
    static void selectRows(RegisterWmsDialog &dialog, const QList<int> &rows)
    {
        QItemSelectionModel *selection = dialog.form().listView->selectionModel();
        selection->clearSelection();
        for (const int row : rows)
            selection->select(dialog.layerModel()->index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    HttpFake server;
    QByteArray body = capabilities;
    QString url;
    WmsDataProvider provider;
    dp::DataCatalog catalog;
    Answers answers;
    // Declared after the answers it refers to. Members are destroyed in reverse order, so the
    // answerer is gone before the object its lambda uses.
    gui::ScopedDialogAnswerer scoped{[this](const gui::DialogRequest &request) { return answers(request); }};
};

TEST_F(RegisterWms, ChoosingTheServerLoadsItsTreeAndFormats)
{
    const auto dialog = open();
    EXPECT_EQ(answers.count(gui::DialogRequest::Progress), 1);
    ASSERT_TRUE(dialog->currentSource());
    ASSERT_TRUE(node(*dialog, QStringLiteral("Roads")));
    // The server offers three formats, and text/xml is left out as it is no picture. PNG is chosen
    // although JPEG comes first in the document.
    EXPECT_EQ(dialog->form().cbFormats->count(), 2);
    EXPECT_EQ(dialog->form().cbFormats->currentText(), QStringLiteral("image/png"));
    EXPECT_EQ(dialog->urlLineEdit()->text(), url);
    EXPECT_TRUE(dialog->detailsButton()->isEnabled());
    // A loaded server is not enough for OK; it waits for a chosen layer.
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->objectName(), QStringLiteral("RegisterWmsDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Открытие WMS"));
    // The source joined the catalog: a second dialog is ready at once, with no request.
    EXPECT_EQ(catalog.dataSources().size(), 1);
    // Taken after the first dialog has loaded, so the comparison isolates what the second one
    // sends.
    const int before = capabilityRequests();
    const auto again = open();
    EXPECT_EQ(capabilityRequests(), before);
    EXPECT_EQ(answers.count(gui::DialogRequest::Progress), 1);
    EXPECT_TRUE(node(*again, QStringLiteral("Roads")));
    EXPECT_EQ(again->currentSource(), dialog->currentSource());

    // Another server empties the form first, the chosen layers included.
    HttpFake other;
    other.answer({200, "text/xml", capabilities, {}, false, 0});
    storeServer(other.url(QStringLiteral("/other")).toString());
    // Made directly and not by open(), since two servers are selected in one dialog here and both
    // selections must report success.
    std::unique_ptr<RegisterWmsDialog> third(RegisterWmsDialog::create(&provider, &catalog, nullptr, nullptr));
    ASSERT_TRUE(third->selectServer(url));
    chooseInTree(*third, {QStringLiteral("Roads")});
    third->onAddClicked();
    ASSERT_EQ(third->layerModel()->rowCount(), 1);
    ASSERT_TRUE(third->selectServer(other.url(QStringLiteral("/other")).toString()));
    EXPECT_EQ(third->layerModel()->rowCount(), 0);
    EXPECT_NE(third->currentSource(), dialog->currentSource());
    EXPECT_EQ(third->urlLineEdit()->text(), other.url(QStringLiteral("/other")).toString());
    // Selecting the server costs one request in all, even though the form was cleared and filled
    // again.
    EXPECT_EQ(other.requests().size(), 1);
}

TEST_F(RegisterWms, AddingNodesInheritsSystemsAndStylesAndNarrowsTheProjections)
{
    const auto dialog = open();
    // A group without a name: its named descendants, each once.
    chooseInTree(*dialog, {QStringLiteral("Unnamed")});
    EXPECT_TRUE(dialog->form().pbAdd->isEnabled());
    dialog->onAddClicked();
    EXPECT_EQ(chosen(*dialog), (QStringList{"roads", "rivers"}));
    const QVariantMap roads = dialog->layerModel()->index(0).data(Qt::UserRole).toMap();
    // The layer's own systems come before the inherited ones: EPSG:4326 is from roads itself,
    // EPSG:3857 from the top layer.
    EXPECT_EQ(roads.value("CRS").toStringList(), (QStringList{"EPSG:4326", "EPSG:3857"}));
    // Styles are kept by title, the inherited one beside the layer's own two. A QVariantMap sorts
    // its keys, hence Thick before Thin, against the order in the document.
    EXPECT_EQ(roads.value("style").toMap().keys(), (QStringList{"Common", "Thick", "Thin"}));
    // {4326, 3857} and {CRS:84, 3857} meet in 3857 only: chosen, with its clause.
    EXPECT_EQ(projections(*dialog), QStringList{"EPSG:3857"});
    EXPECT_EQ(dialog->form().cbProjection->currentText(), QStringLiteral("EPSG:3857"));
    EXPECT_FALSE(dialog->form().leProjection->text().isEmpty());
    EXPECT_TRUE(dialog->okButton()->isEnabled());

    // Removing rivers leaves 4326 and 3857: the previous choice stays.
    selectRows(*dialog, {1});
    dialog->onRemoveClicked();
    // With one layer left nothing is intersected any more, and its systems are offered in the
    // layer's own order.
    EXPECT_EQ(projections(*dialog), (QStringList{"EPSG:4326", "EPSG:3857"}));
    EXPECT_EQ(dialog->form().cbProjection->currentText(), QStringLiteral("EPSG:3857"));
    // Removing the last row empties both and disables OK.
    selectRows(*dialog, {0});
    dialog->onRemoveClicked();
    EXPECT_EQ(dialog->form().cbProjection->count(), 0);
    EXPECT_TRUE(dialog->form().leProjection->text().isEmpty());
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    // A fresh list prefers EPSG:4326.
    chooseInTree(*dialog, {QStringLiteral("Roads")});
    dialog->onAddClicked();
    EXPECT_EQ(dialog->form().cbProjection->currentText(), QStringLiteral("EPSG:4326"));
    // The tree's own details show the node's own styles only.
    EXPECT_EQ(dialog->form().cbStyle->count(), 2);
    // One title at two levels: the highest ancestor's style stays.
    chooseInTree(*dialog, {QStringLiteral("Places")});
    dialog->onAddClicked();
    const QVariantMap places = dialog->layerModel()->index(1).data(Qt::UserRole).toMap();
    // Both the top layer and places have a style titled Common; the map holds one value per title,
    // and it is top-style and not own-common.
    EXPECT_EQ(places.value("style").toMap().value("Common"), QVariant("top-style"));
}

TEST_F(RegisterWms, AStyleGoesOnlyToTheListEntryWhoseStylesTheBoxShows)
{
    const auto dialog = open();
    chooseInTree(*dialog, {QStringLiteral("Roads")});
    dialog->onAddClicked();
    chooseInTree(*dialog, {QStringLiteral("Places")});
    dialog->onAddClicked();
    selectRows(*dialog, {0});
    QComboBox *styles = dialog->form().cbStyle;
    // Three and not two: a list entry also offers the style inherited from the top layer, unlike
    // the tree's node.
    ASSERT_EQ(styles->count(), 3);
    styles->setCurrentIndex(styles->findText("Thick"));
    // QComboBox emits activated() only when a user picks an item, so after setCurrentIndex() the
    // slot has to be called by hand.
    dialog->onStyleActivated(styles->currentIndex());
    // What is kept is the style's name, "thick", while the box shows its title, "Thick".
    EXPECT_EQ(dialog->layerModel()->index(0).data(Qt::UserRole).toMap().value("style_sel"), QVariant("thick"));
    // The tree's selection refills the box with its node's styles: picking
    // one there must not reach the list's selected roads.
    chooseInTree(*dialog, {QStringLiteral("Places")});
    // One item, the node's own style, shows that the box now belongs to the tree, although roads
    // is still selected in the list.
    ASSERT_EQ(styles->count(), 1);
    dialog->onStyleActivated(0);
    EXPECT_EQ(dialog->layerModel()->index(0).data(Qt::UserRole).toMap().value("style_sel"), QVariant("thick"));
    // Back in the list, the box shows the entry's choice.
    selectRows(*dialog, {1});
    selectRows(*dialog, {0});
    EXPECT_EQ(styles->currentText(), QStringLiteral("Thick"));
    // The definition lists the layers bottom up, with their styles and boxes.
    const QList<WmsLayerProperties> layers = dialog->getChosenWmsLayers(QStringLiteral("EPSG:4326"));
    // The list reads roads, places from the top, so the definition has places at index 0 and roads
    // at index 1.
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[0].name, QStringLiteral("places"));
    // Places has no bounding box in the document, so its rectangle stays at zero, while roads has
    // one for EPSG:4326. Its style is empty because none was ever picked for it in the list.
    EXPECT_EQ(layers[0].rect, QRectF(0, 0, 0, 0));
    EXPECT_TRUE(layers[0].style.isEmpty());
    EXPECT_EQ(layers[1].name, QStringLiteral("roads"));
    EXPECT_EQ(layers[1].style, QStringLiteral("thick"));
    EXPECT_FALSE(layers[1].rect.isNull());
}

TEST_F(RegisterWms, ListButtonsFollowTheSelectionAndMoveRows)
{
    const auto dialog = open();
    chooseInTree(*dialog, {QStringLiteral("Roads"), QStringLiteral("Rivers"), QStringLiteral("Places")});
    dialog->onAddClicked();
    ASSERT_EQ(chosen(*dialog), (QStringList{"roads", "rivers", "places"}));
    // Remove needs only some selection. Up needs a selected row with an unselected one somewhere
    // above it, Down one with an unselected row below. Rows 0 and 2 of three therefore allow both,
    // through the gap at row 1, while rows 0 and 1 allow only Down, and all three rows allow
    // neither.
    const struct
    {
        QList<int> rows;
        bool remove, up, down;
    } cases[] = {
        {{}, false, false, false},    {{0}, true, false, true},       {{0, 1}, true, false, true},
        {{2}, true, true, false},     {{1, 2}, true, true, false},    {{0, 1, 2}, true, false, false},
        {{0, 2}, true, true, true},   {{1}, true, true, true},
    };
    for (const auto &c : cases) {
        selectRows(*dialog, c.rows);
        EXPECT_EQ(dialog->form().pbRemove->isEnabled(), c.remove) << c.rows.size();
        EXPECT_EQ(dialog->form().pbUp->isEnabled(), c.up) << c.rows.size();
        EXPECT_EQ(dialog->form().pbDown->isEnabled(), c.down) << c.rows.size();
    }
    // The first row stays at the top; the moved rows stay selected.
    selectRows(*dialog, {0, 2});
    // Row 0 has nowhere to go and row 2 moves to 1, which turns roads, rivers, places into roads,
    // places, rivers with rows 0 and 1 selected.
    dialog->onUpClicked();
    EXPECT_EQ(chosen(*dialog), (QStringList{"roads", "places", "rivers"}));
    // Relies on the selection having followed the rows: roads and places go down together and
    // rivers comes up to the top.
    dialog->onDownClicked();
    EXPECT_EQ(chosen(*dialog), (QStringList{"rivers", "roads", "places"}));
    EXPECT_EQ(dialog->form().listView->selectionModel()->selectedRows().size(), 2);
    selectRows(*dialog, {0});
    dialog->onDownClicked();
    EXPECT_EQ(chosen(*dialog), (QStringList{"roads", "rivers", "places"}));
    // The selection stays with rivers, now in row 1, and that is the row the Delete key removes
    // below.
    EXPECT_EQ(dialog->form().listView->selectionModel()->selectedRows().first().row(), 1);
    // Delete with the focus in the tree removes the list's selection.
    dialog->show();
    // The dialog is shown first because a hidden widget cannot hold the focus.
    dialog->form().treeView->setFocus();
    QTest::keyClick(dialog->form().treeView, Qt::Key_Delete);
    EXPECT_EQ(chosen(*dialog), (QStringList{"roads", "places"}));
}

TEST_F(RegisterWms, OkOpensTheLayersAndWritesTheTabFileTheUserNames)
{
    const QDir dir(norvia::testing::newScratchDir());
    Gui gui;
    // Each case gives the two settings, the user's answer to the file dialog, and the expected
    // outcome. The first has no main window and so no settings: the TAB file is offered and the
    // object keeps its name.
    const struct
    {
        const char *name;
        QVariant createTab;
        QVariant rename;
        // Without a main window the two settings above are not stored at all; their empty values
        // only stand in the table.
        bool withGui;
        bool answersName;
        bool written;
        QString objectName;
    } cases[] = {
        {"no-settings", {}, {}, false, true, true, "roads"},
        {"tab-on", true, false, true, true, true, "roads"},
        {"renamed", true, true, true, true, true, "renamed"},
        {"tab-off", false, false, true, true, false, "roads"},
        {"declined", true, false, true, false, false, "roads"},
    };
    for (const auto &c : cases) {
        if (c.withGui) {
            // The same settings object serves all cases, so both values are written each time and
            // nothing carries over from the case before.
            gui.settings()->setValue(DefaultSettingsList::CreateTabAfterOpen, c.createTab);
            gui.settings()->setValue(DefaultSettingsList::RenameDataObjectFromTab, c.rename);
        }
        // Every case has its own file name, so a file found later cannot be left from an earlier
        // case. For "renamed" it is also the name the object must take.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".tab");
        answers.savePath = c.answersName ? path : QString();
        answers.asked.clear();
        const auto dialog = open(c.withGui ? &gui : nullptr);
        // Attached before OK, since the signal is expected while accept() runs.
        QSignalSpy recent(dialog.get(), &RegisterWebDialog::needAddToRecently);
        chooseInTree(*dialog, {QStringLiteral("Roads")});
        dialog->onAddClicked();
        dialog->accept();
        // Holds for every case, the declined one too: turning down the file dialog skips the TAB
        // file but still accepts the dialog and delivers the object.
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << c.name;
        ASSERT_TRUE(dialog->resultDataObject()) << c.name;
        // The question is asked when the setting is on or there are no settings to consult. That
        // includes "declined", where it is asked and no file follows.
        EXPECT_EQ(answers.count(gui::DialogRequest::SaveFile), c.createTab.toBool() || !c.withGui ? 1 : 0) << c.name;
        EXPECT_EQ(QFileInfo::exists(path), c.written) << c.name;
        // Only an object with a TAB file is put forward for the recent list.
        EXPECT_EQ(recent.size(), c.written ? 1 : 0) << c.name;
        EXPECT_EQ(dialog->resultDataObject()->name(), c.objectName) << c.name;
        if (c.written) {
            // A TAB file comes with an XML file of the same base name beside it, and the object
            // remembers the path of the TAB file.
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name) + ".xml"))) << c.name;
            EXPECT_EQ(dialog->resultDataObject()->properties()->tabFile(), path) << c.name;
        }
    }
}

TEST_F(RegisterWms, TheSuggestedTabNameIsTheObjectNameUpToItsFirstSemicolon)
{
    const auto dialog = open();
    chooseInTree(*dialog, {QStringLiteral("Roads"), QStringLiteral("Rivers")});
    dialog->onAddClicked();
    // No save path is set, so the file dialog is declined; the request is still recorded, and with
    // it the suggested name.
    dialog->accept();
    ASSERT_TRUE(dialog->resultDataObject());
    // The name joins the layer names bottom up: roads was added first and stands at the top of the
    // list, so it comes last.
    EXPECT_EQ(dialog->resultDataObject()->name(), QStringLiteral("rivers;roads"));
    ASSERT_EQ(answers.count(gui::DialogRequest::SaveFile), 1);
    const auto save = std::find_if(answers.asked.cbegin(), answers.asked.cend(),
                                   [](const gui::DialogRequest &r) { return r.kind == gui::DialogRequest::SaveFile; });
    // The request carries the whole suggested path, of which the last part is the file name. The
    // object's name "rivers;roads" is cut at the semicolon to give rivers.tab.
    EXPECT_EQ(QFileInfo(save->directory).fileName(), QStringLiteral("rivers.tab"));
}

TEST_F(RegisterWms, TheOpenerHandsOverOnlyAnAcceptedDialogsObject)
{
    WmsDataObjectOpenerExtension opener;
    QSignalSpy ready(&opener, &gui::DataObjectOpenerExtension::dataObjectReady);
    // Without a provider the opener returns before any dialog is raised.
    opener.openDataObject(nullptr, &catalog, nullptr, nullptr);
    EXPECT_EQ(answers.count(gui::DialogRequest::Modal), 0);
    // Accepted without OK's object, and cancelled: nothing reaches the window.
    for (const int button : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
        answers.modal = [button](const gui::DialogRequest &) { return gui::DialogAnswer{button, {}, {}, {}, false, false}; };
        opener.openDataObject(&provider, &catalog, nullptr, nullptr);
    }
    // Shows that both dialogs really came up, so the missing signal is due to the missing object
    // and not to an early return.
    EXPECT_EQ(answers.count(gui::DialogRequest::Modal, QStringLiteral("Открытие WMS")), 2);
    EXPECT_TRUE(ready.isEmpty());
}

TEST_F(RegisterWms, MapServersLayersAreChosenAndOpenedAsALayerSet)
{
    if (!norvia::testing::WmsServerFixture::installed())
        GTEST_SKIP() << "mapserver-bin not installed (scripts/install-deps.sh)";
    norvia::testing::WmsServerFixture fixture;
    ASSERT_GT(fixture.port(), 0);
    // Replaces the fake server's address, so that open() selects the real map server from here on.
    url = fixture.url().toString();
    storeServer(url);
    const auto dialog = open();
    ASSERT_TRUE(node(*dialog, QStringLiteral("Roads"))) << fixture.takeLog().toStdString();
    EXPECT_EQ(dialog->form().cbFormats->currentText(), QStringLiteral("image/png"));
    // A named group is one entry without its children; a leaf another.
    chooseInTree(*dialog, {QStringLiteral("Transport")});
    dialog->onAddClicked();
    chooseInTree(*dialog, {QStringLiteral("Roads")});
    dialog->onAddClicked();
    // Roads is added on its own after its group: the named group stands for itself and does not
    // bring in its children, unlike the unnamed group of the fake server.
    EXPECT_EQ(chosen(*dialog), (QStringList{"transport", "roads"}));
    EXPECT_EQ(dialog->form().cbProjection->currentText(), QStringLiteral("EPSG:4326"));
    const QString geographic = dialog->form().leProjection->text();
    EXPECT_FALSE(geographic.isEmpty());
    const int laea = dialog->form().cbProjection->findText(QStringLiteral("EPSG:3035"));
    // EPSG:3035 is checked only where the common projections include it. Choosing it has to change
    // the projection text as well as the code.
    if (laea >= 0) {
        dialog->form().cbProjection->setCurrentIndex(laea);
        dialog->onProjectionActivated(laea);
        EXPECT_NE(dialog->form().leProjection->text(), geographic);
        // Back to EPSG:4326, so the object is opened in the same system whether or not the branch
        // ran.
        dialog->form().cbProjection->setCurrentIndex(dialog->form().cbProjection->findText(QStringLiteral("EPSG:4326")));
    }
    const QDir dir(norvia::testing::newScratchDir());
    answers.savePath = dir.filePath(QStringLiteral("fixture.tab"));
    QSignalSpy recent(dialog.get(), &RegisterWebDialog::needAddToRecently);
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    const auto object = std::dynamic_pointer_cast<WmsDataObject>(dialog->resultDataObject());
    ASSERT_TRUE(object);
    // Bottom up again: transport is at the top of the chosen list and therefore last in the
    // definition.
    EXPECT_EQ(object->wmsDefinition().listLayerNames(), (QStringList{"roads", "transport"}));
    EXPECT_EQ(recent.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(answers.savePath));

    // A second choice of the same server: the catalog's source, no new
    // request (opening the object refreshed the capabilities once more).
    QString log;
    // Each takeLog() hands over only what is new, so the pieces are added up until both requests
    // have been seen, one from the dialog and one from opening the object. Waiting for both also
    // keeps a late entry from being counted against the second dialog.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (log += fixture.takeLog()).count(QStringLiteral("GetCapabilities")) >= 2; }, 10000));
    const auto again = open();
    EXPECT_TRUE(node(*again, QStringLiteral("Roads")));
    // Gives an unwanted request time to reach the log; checked at once, the log could be empty
    // merely because it was early.
    QTest::qWait(300);
    EXPECT_FALSE(fixture.takeLog().contains(QStringLiteral("GetCapabilities")));
}

TEST_F(RegisterWms, ATabFileThatCannotBeWrittenIsReportedAndNotRecorded)
{
    // A file in a folder that does not exist, and a TAB file whose XML cannot be written.
    const QDir dir(norvia::testing::newScratchDir());
    // A folder takes the name of the XML file that belongs to blocked.tab, so the XML file cannot
    // be created there.
    ASSERT_TRUE(dir.mkdir(QStringLiteral("blocked.xml")));
    for (const QString &path : {dir.filePath(QStringLiteral("missing/roads.tab")), dir.filePath(QStringLiteral("blocked.tab"))}) {
        answers.savePath = path;
        // Cleared for each path, so the single message counted below belongs to this attempt.
        answers.asked.clear();
        const auto dialog = open();
        QSignalSpy recent(dialog.get(), &RegisterWebDialog::needAddToRecently);
        chooseInTree(*dialog, {QStringLiteral("Roads")});
        dialog->onAddClicked();
        dialog->accept();
        EXPECT_EQ(answers.count(gui::DialogRequest::Message), 1) << path.toStdString();
        // Unlike a declined file dialog, a failed write keeps the dialog from being accepted,
        // although the object has already been created.
        EXPECT_NE(dialog->result(), QDialog::Accepted) << path.toStdString();
        EXPECT_TRUE(dialog->resultDataObject()) << path.toStdString();
        // For blocked.tab this also means that no TAB file is left without its XML partner.
        EXPECT_FALSE(QFileInfo(path).isFile()) << path.toStdString();
        EXPECT_EQ(recent.size(), 0) << path.toStdString();
    }
}

TEST_F(RegisterWms, OkWithoutAProjectionIsRefused)
{
    const auto dialog = open();
    // Calls accept() directly, past the OK button, which is disabled while the list is empty; the
    // dialog must refuse by itself.
    dialog->accept();
    ASSERT_EQ(answers.count(gui::DialogRequest::Message), 1);
    EXPECT_TRUE(answers.asked.last().text.contains(QStringLiteral("Не указана координатная система")));
    EXPECT_FALSE(dialog->resultDataObject());
}

TEST_F(RegisterWms, AFailingServerClearsTheChoiceAndTheForm)
{
    // Set before open(), because the capabilities are fetched when the server is selected.
    body = "not xml";
    const auto dialog = open();
    EXPECT_EQ(dialog->serversComboBox()->currentIndex(), -1);
    EXPECT_FALSE(dialog->currentSource());
    EXPECT_EQ(dialog->form().treeView->model(), nullptr);
    EXPECT_FALSE(dialog->detailsButton()->isEnabled());
    // A source that failed to load must not join the catalog, or a later dialog would take it from
    // there without a request.
    EXPECT_TRUE(catalog.dataSources().isEmpty());
}

TEST_F(RegisterWms, CancellingTheProgressAbortsTheRequest)
{
    server.setHandler([](const HttpFake::Request &) {
        HttpFake::Response response;
        response.silent = true;
        return response;
    });
    // Takes over from the fixture's answerer for this test and cancels at the progress dialog;
    // other requests get a default answer.
    gui::ScopedDialogAnswerer cancel([](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        answer.cancel = request.kind == gui::DialogRequest::Progress;
        return answer;
    });
    const auto dialog = open();
    // Runs the event loop a little longer, so that anything the aborted request might still
    // deliver arrives before the state is checked.
    QTest::qWait(200);
    EXPECT_EQ(dialog->serversComboBox()->currentIndex(), -1);
    EXPECT_TRUE(catalog.dataSources().isEmpty());
}

// ---- The server check.

bool check(WmsServerPropertyDialog &dialog, const QString &url)
{
    // Enters the address, starts the check and waits until the check button is enabled again,
    // which marks its end. The result says only that the check finished within 20 seconds, not
    // that the server passed; callers look at OK and the recorded messages for that.
    dialog.findChild<QLineEdit *>(QStringLiteral("leUrl"))->setText(url);
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("pbCheckServer"));
    button->click();
    return QTest::qWaitFor([&] { return button->isEnabled(); }, 20000);
}

QPushButton *okOf(ServerPropertyDialog &dialog)
{
    return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

TEST_F(RegisterWms, TheServerCheckShowsTheServiceAndEnablesOkOnlyOnSuccess)
{
    const struct
    {
        const char *name;
        int status;
        // A byte array and not a C string, since the last case has a zero byte in the middle, at
        // which a C string would end.
        QByteArray body;
        bool ok;
        // Left empty, the wording is not compared, but a failing case must still show exactly one
        // message.
        QString message;
    } cases[] = {
        {"no-xml", 200, "not xml at all", false, {}},
        {"no-service", 200, "<WMS_Capabilities version=\"1.3.0\"><Capability/></WMS_Capabilities>", false,
         "Отсутствует раздел SERVICE"},
        {"server-error", 500, "broken", false, {}},
        // Read up to the NUL: what follows is no XML.
        {"nul", 200, QByteArray("<WMT_MS_Capabilities><Service><Title>T</Title></Service></WMT_MS_Capabilities>") +
                         QByteArray(1, '\0') + "garbage<", true, {}},
    };
    for (const auto &c : cases) {
        server.answer({c.status, "text/xml", c.body, {}, false, 0});
        answers.asked.clear();
        WmsServerPropertyDialog dialog({QStringLiteral("wms"), QString(), QString(), QString(), QString()});
        // One attempt is enough: the error status is then reported without waiting for repeats.
        dialog.downloader()->setMaximumAttempts(1);
        QMap<QString, QString> shown;
        // Runs while the details dialog is up and copies its values, because they can no longer be
        // read from it once the check is over. It then cancels the dialog.
        answers.modal = [&](const gui::DialogRequest &) {
            if (auto *details = dialog.findChild<ServerDetailDialog *>())
                for (const char *key : {"url", "name", "title", "version", "abstract"})
                    shown.insert(QLatin1String(key), details->value(QLatin1String(key)));
            return gui::DialogAnswer{QDialog::Rejected, {}, {}, {}, false, false};
        };
        ASSERT_TRUE(check(dialog, server.url(QStringLiteral("/wms?map=x")).toString())) << c.name;
        EXPECT_EQ(okOf(dialog)->isEnabled(), c.ok) << c.name;
        EXPECT_EQ(answers.count(gui::DialogRequest::Message), c.ok ? 0 : 1) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(answers.asked.last().text, c.message) << c.name;
        }
        // The address checked had a port and a query, and the details show neither.
        if (c.ok) {
            // Details cancelled: OK enabled all the same; the title is the server's.
            EXPECT_EQ(shown.value("url"), QStringLiteral("http://127.0.0.1/wms")) << c.name;
            EXPECT_EQ(shown.value("title"), QStringLiteral("T"));
            // This document has no version attribute and no service name; both come out as empty
            // strings and do not fail the check.
            EXPECT_EQ(shown.value("version"), QString());
            EXPECT_EQ(shown.value("name"), QString());
            EXPECT_EQ(dialog.result().title, QStringLiteral("T"));
        }
    }
    // A failure after a success keeps OK as it was.
    server.answer({200, "text/xml", capabilities, {}, false, 0});
    WmsServerPropertyDialog dialog({QStringLiteral("wms"), QString(), QString(), QString(), QString()});
    // The callback from the loop refers to a dialog and a map that no longer exist, so it is
    // dropped before the next check. The details dialog is accepted from here on.
    answers.modal = nullptr;
    ASSERT_TRUE(check(dialog, server.url(QStringLiteral("/wms")).toString()));
    EXPECT_TRUE(okOf(dialog)->isEnabled());
    server.answer({200, "text/xml", "<broken", {}, false, 0});
    // The second answer fails to parse, which makes this a failed check on a dialog that has
    // already passed one.
    ASSERT_TRUE(check(dialog, server.url(QStringLiteral("/wms")).toString()));
    EXPECT_TRUE(okOf(dialog)->isEnabled());
}

// Has the openssl tool write a key and a certificate into a new folder, then reads both back, the
// key through the parameter. If the tool cannot run there are no files to read and the certificate
// is null, which the caller can test for.
QSslCertificate selfSigned(QSslKey &key)
{
    const QDir dir(norvia::testing::newScratchDir());
    QProcess openssl;
    // The key is written without a passphrase so that it can be loaded without one, and the
    // subject is the host that the fake server's address uses.
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                              dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days",
                                              "2", "-subj", "/CN=127.0.0.1"});
    openssl.waitForFinished(60000);
    QFile cert(dir.filePath("cert.pem")), keyFile(dir.filePath("key.pem"));
    cert.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    return QSslCertificate(cert.readAll());
}

TEST_F(RegisterWms, ARefusedCertificateIsAskedAboutAndTrustedOnlyOnYes)
{
    QSslKey key;
    const QSslCertificate certificate = selfSigned(key);
    ASSERT_FALSE(certificate.isNull());
    HttpFake tls(certificate, key);
    tls.answer({200, "text/xml", capabilities, {}, false, 0});
    const QString address = tls.url(QStringLiteral("/wms")).toString();

    WmsServerPropertyDialog dialog({QStringLiteral("wms"), QString(), QString(), QString(), QString()});
    answers.modal = [](const gui::DialogRequest &) { return gui::DialogAnswer{QDialog::Accepted, {}, {}, {}, false, false}; };
    // Two refusals in a row show that a No is not remembered: the question returns at the next
    // check. Even on Yes the check that asked does not pass, so OK stays disabled in all three
    // rounds.
    for (const int button : {int(QMessageBox::No), int(QMessageBox::No), int(QMessageBox::Yes)}) {
        answers.asked.clear();
        answers.certificateButton = button;
        ASSERT_TRUE(check(dialog, address));
        EXPECT_EQ(answers.count(gui::DialogRequest::Message, QStringLiteral("Сертификат сервера")), 1);
        EXPECT_FALSE(okOf(dialog)->isEnabled());
        // The wait cursor must be gone after a check that failed as well.
        EXPECT_NE(dialog.cursor().shape(), Qt::WaitCursor);
    }
    // The question shows the certificate's digest, so the user can tell which one is being
    // accepted.
    ASSERT_TRUE(answers.asked.first().text.contains(web::SslSettings::digest(certificate)));
    // Trusted now: the check passes and shows the fixture's service.
    answers.asked.clear();
    ASSERT_TRUE(check(dialog, address));
    // The Yes of the last round is remembered, so the same certificate is accepted without a
    // question.
    EXPECT_EQ(answers.count(gui::DialogRequest::Message, QStringLiteral("Сертификат сервера")), 0);
    EXPECT_TRUE(okOf(dialog)->isEnabled());
    EXPECT_EQ(dialog.result().title, QStringLiteral("Fake roads"));

    // In the registration dialog the same failure clears the server choice.
    QSslKey otherKey;
    // Another certificate for the same host name. The trust given above must not extend to it, and
    // the question is expected again.
    const QSslCertificate other = selfSigned(otherKey);
    HttpFake impostor(other, otherKey);
    impostor.answer({200, "text/xml", capabilities, {}, false, 0});
    url = impostor.url(QStringLiteral("/wms")).toString();
    storeServer(url);
    answers.asked.clear();
    answers.certificateButton = QMessageBox::No;
    const auto registration = open();
    EXPECT_EQ(answers.count(gui::DialogRequest::Message, QStringLiteral("Сертификат сервера")), 1);
    EXPECT_EQ(registration->serversComboBox()->currentIndex(), -1);
    EXPECT_FALSE(registration->detailsButton()->isEnabled());
}

TEST_F(RegisterWms, AServerAddedWithAPasswordKeepsItOutOfTheSettingsAndAnswersTheChallenge)
{
    // Basic authentication sends the user and password joined by a colon, in Base64.
    const QByteArray expected = "Basic " + QByteArray("reader:s3cret!").toBase64();
    HttpFake locked;
    locked.setHandler([&](const HttpFake::Request &request) {
        HttpFake::Response response;
        // Anything but the exact header gets the 401 with its challenge, so capabilities that
        // arrive prove the credentials were sent. The header is looked up by its name in lower
        // case.
        if (request.headers.value("authorization") != expected) {
            response.status = 401;
            response.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"wms\""));
            response.body = "denied";
            return response;
        }
        response.body = capabilities;
        return response;
    });
    const QString address = locked.url(QStringLiteral("/locked")).toString();
    const auto dialog = open();
    // The user adds the server in its property dialog: address, user, password, check, OK.
    answers.modal = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        answer.button = QDialog::Accepted;
        // The check started below raises the details dialog, which comes back to this same
        // callback; the title keeps it out of the part that fills in the server's properties.
        if (request.title != QStringLiteral("Свойства сервера"))
            return answer;
        // The property dialog can be found as a child only while its modal request is being
        // answered, so all the typing and checking is done in here.
        auto *properties = dialog->findChild<WmsServerPropertyDialog *>();
        properties->findChild<QLineEdit *>(QStringLiteral("leUser"))->setText(QStringLiteral("reader"));
        properties->findChild<QLineEdit *>(QStringLiteral("lePassword"))->setText(QStringLiteral("s3cret!"));
        EXPECT_TRUE(check(*properties, address));
        EXPECT_TRUE(okOf(*properties)->isEnabled());
        return answer;
    };
    // The click returns only after the property dialog has been answered, so the callback can be
    // dropped straight away.
    dialog->findChild<QPushButton *>(QStringLiteral("pbAddServer"))->click();
    answers.modal = nullptr;
    // The added server becomes the selected one and is loaded at once, with no separate
    // selectServer() call.
    EXPECT_EQ(dialog->urlLineEdit()->text(), address);
    ASSERT_TRUE(dialog->currentSource());
    EXPECT_TRUE(node(*dialog, QStringLiteral("Roads")));

    // Forces pending settings to disk, since the file is read directly below and not through
    // QSettings.
    QSettings().sync();
    QFile ini(QSettings().fileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray stored = ini.readAll();
    EXPECT_TRUE(stored.contains("reader"));
    // The raw bytes are searched for the password without its last character, so a different
    // spelling of that character in the file cannot hide a match.
    EXPECT_FALSE(stored.contains("s3cret")) << stored.constData();
    EXPECT_EQ(CredentialStore::password(QStringLiteral("wms"), address), QStringLiteral("s3cret!"));
    // Neither the group nor others may read the file that does hold the password.
    EXPECT_EQ(QFileInfo(CredentialStore::path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // A later dialog reads the password back and answers the challenge with it.
    dp::DataCatalog fresh;
    // Uses a catalog of its own: the first one already holds the loaded source, which would fill
    // the tree without a request and so without the stored password.
    std::unique_ptr<RegisterWmsDialog> later(RegisterWmsDialog::create(&provider, &fresh, nullptr, nullptr));
    ASSERT_TRUE(later->selectServer(address));
    EXPECT_TRUE(node(*later, QStringLiteral("Roads")));
}

} // namespace
