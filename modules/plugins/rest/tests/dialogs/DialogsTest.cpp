// The open dialogs offscreen, every modal step through the answerer: the
// page's form, a chosen server's description setting the EPSG field, the
// layer button over the service's layers with the layer texts it reads and
// writes, the layer tree, the server check with its detail dialog and its
// certificate question, and the open action with the catalog.

#include <norvia/rest/RegisterRestDialog.h>
#include <norvia/rest/RestDataProvider.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/testing/HttpFake.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/RestServerFixture.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/yarvik/ServerDialogs.h>
#include <norvia/yarvik/WebParameterList.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrlQuery>

using namespace norvia;

namespace {

// Puts the REST dialogs in front of a stub server, with a callable in the user's place. The
// fixture's answerer hands a dialog request to this recorder, which logs it, passes a modal one to
// the test's handler if one is set, and otherwise gives a fixed button. A test stores an address
// in the settings, creates the dialog, works its widgets and waits for the request in the stub's
// log. Handlers run while the modal dialog exists, so that is where they inspect or change it.
// Settings and request log outlive a test and are emptied before the next.
struct Answers
{
    QList<gui::DialogRequest> asked;
    std::function<gui::DialogAnswer(const gui::DialogRequest &)> modal;

    gui::DialogAnswer operator()(const gui::DialogRequest &request)
    {
        // Logged before the handler runs, so a request counts even when its handler returns early.
        asked << request;
        if (request.kind == gui::DialogRequest::Modal && modal)
            return modal(request);
        gui::DialogAnswer answer;
        // Without a handler a message box is answered No and any other request is accepted. The
        // certificate test relies on that No.
        answer.button = request.kind == gui::DialogRequest::Message ? int(QMessageBox::No) : int(QDialog::Accepted);
        return answer;
    }
    // An empty title matches any title, so count(Modal) counts every modal request, while a given
    // title must be equal to the request's.
    int count(gui::DialogRequest::Kind kind, const QString &title = QString()) const
    {
        return int(std::count_if(asked.cbegin(), asked.cend(), [&](const gui::DialogRequest &r) {
            return r.kind == kind && (title.isEmpty() || r.title == title);
        }));
    }
};

// Loads the stored list first, so that servers already in the settings go into the save together
// with the new one. The address serves both as the key and as the WebUrlTag value; the title stays
// empty.
void storeServer(const QString &url)
{
    WebParameterList servers;
    servers.restoreSettings(QStringLiteral("rest"));
    servers.setServer(url, QJsonObject{{WebParameterList::WebUrlTag, url}, {WebParameterList::WebTitleTag, QString()}});
    servers.saveSettings(QStringLiteral("rest"));
}

// Collects the ids in the order the iterator walks the tree, a parent before its children. The id
// sits in column 0 under Qt::UserRole. Partially checked items are left out. The const_cast is
// there because the iterator takes only a non-const tree; nothing is modified here.
std::vector<int> checkedIds(const QTreeWidget &tree)
{
    std::vector<int> ids;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked)
            ids.push_back((*it)->data(0, Qt::UserRole).toInt());
    }
    return ids;
}

// Searches every level of the tree, not just the top, and gives the first exact match or null.
// Callers here use the result unchecked, so the name has to be in the tree.
QTreeWidgetItem *item(const QTreeWidget &tree, const QString &name)
{
    const auto found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// One stub server is started for the whole suite and shared by its tests, so a test must not count
// on an untouched request log except right after SetUp.
class RegisterRest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new norvia::testing::RestServerFixture; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        // Drops the servers an earlier test stored, so a new dialog starts from an empty list.
        QSettings().remove(QStringLiteral("WebServers"));
        // The result is thrown away on purpose: taking the requests is how the log of the previous
        // test is discarded.
        server->takeRequests();
    }
    // The service whose every answer is `reply`, or the plain stub with `query`.
    static QString scripted(const QString &reply)
    {
        QUrlQuery query;
        // The reply is JSON and may hold characters that separate query items. Encoding it first
        // turns a brace into %7B, for example, and QUrlQuery keeps such sequences as they are
        // instead of encoding the percent sign again.
        query.addQueryItem("reply", QString::fromUtf8(QUrl::toPercentEncoding(reply)));
        return server->service(query.toString(QUrl::FullyEncoded));
    }
    // Stores the address before creating the dialog, because selectServer is expected to find it
    // among the stored servers. A failed selection is reported with EXPECT, as the ASSERT macros
    // cannot be used in a function that returns a value.
    std::unique_ptr<RegisterRestDialog> open(const QString &url)
    {
        storeServer(url);
        std::unique_ptr<RegisterRestDialog> dialog(RegisterRestDialog::create(nullptr, nullptr));
        if (!url.isEmpty()) {
            EXPECT_TRUE(dialog->selectServer(url));
        }
        return dialog;
    }
    // Takes the log and counts the paths containing the given part. The number covers what arrived
    // since the log was last taken, not a total, and requests that do not match are consumed too.
    // Two calls in a row for different parts therefore do not see the same requests.
    int requests(const QString &part) const
    {
        int count = 0;
        for (const QJsonObject &request : server->takeRequests())
            count += request.value("path").toString().contains(part);
        return count;
    }

    Answers answers;
    // Must stay declared after answers: members are destroyed in reverse order, so the answerer
    // goes away before the recorder its lambda reaches through this.
    gui::ScopedDialogAnswerer scoped{[this](const gui::DialogRequest &request) { return answers(request); }};
    static norvia::testing::RestServerFixture *server;
};

norvia::testing::RestServerFixture *RegisterRest::server = nullptr;

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

TEST_F(RegisterRest, ThePageOffersItsFieldsInOrder)
{
    // No server is stored or selected here, so what the form shows are its own defaults.
    std::unique_ptr<RegisterRestDialog> dialog(RegisterRestDialog::create(nullptr, nullptr));
    const RegisterRestWidget &form = dialog->form();
    EXPECT_EQ(dialog->objectName(), "RegisterRestDialog");
    EXPECT_EQ(dialog->windowTitle(), "Открытие источника ArcGIS REST");
    EXPECT_EQ(items(form.cbDpi), (QStringList{"96", "200", "300"}));
    EXPECT_TRUE(form.cbDpi->isEditable());
    EXPECT_EQ(items(form.cbImageSR), (QStringList{"102100", "3857"}));
    EXPECT_TRUE(form.cbImageSR->isEditable());
    EXPECT_EQ(items(form.cbSize), (QStringList{"256*256", "512*512", "1024*1024", "2048*2048"}));
    EXPECT_EQ(form.cbSize->currentText(), "1024*1024");
    EXPECT_EQ(items(form.cbFormat),
              (QStringList{"png32", "png", "png8", "png24", "jpg", "bmp", "gif", "svg", "svgz", "emf"}));
    EXPECT_EQ(form.cbFormat->currentText(), "png32");
    EXPECT_TRUE(form.cbTransparent->isChecked());
    EXPECT_TRUE(form.leLayers->isClearButtonEnabled());
    EXPECT_EQ(form.tbSelectLayers->toolTip(), "Выбрать слои");
    EXPECT_EQ(form.tbSelectLayers->focusPolicy(), Qt::TabFocus);

    struct Range
    {
        QComboBox *box;
        int bottom, top;
    };
    for (const Range &r : {Range{form.cbDpi, 10, 2000}, Range{form.cbImageSR, 1000, 1000000}}) {
        // The cast gives null both for a missing validator and for one of another type; the ASSERT
        // stops before it is dereferenced.
        const auto *validator = qobject_cast<const QIntValidator *>(r.box->validator());
        ASSERT_TRUE(validator) << r.box->objectName().toStdString();
        EXPECT_EQ(validator->bottom(), r.bottom);
        EXPECT_EQ(validator->top(), r.top);
        // The combo box owns its validator, so the two are deleted together.
        EXPECT_EQ(validator->parent(), r.box);
    }

    QStringList order;
    QWidget *next = form.cbDpi;
    // Follows Qt's focus chain, which is a ring and never yields null. Widgets that refuse Tab,
    // have no name or carry Qt's own qt_ prefix are skipped, so parts inside the named controls do
    // not disturb the order.
    for (int i = 0; i < 7; ++i, next = next->nextInFocusChain()) {
        while (!(next->focusPolicy() & Qt::TabFocus) || next->objectName().isEmpty()
               || next->objectName().startsWith("qt_"))
            next = next->nextInFocusChain();
        order << next->objectName();
    }
    EXPECT_EQ(order, (QStringList{"cbDpi", "cbImageSR", "cbSize", "cbFormat", "leLayers", "tbSelectLayers", "cbTransparent"}));

    // The definition is built from the defaults checked above: the text 1024*1024 becomes a QSize
    // of 1024 by 1024, and the one field cbImageSR feeds both imageSR and bboxSR.
    const std::shared_ptr<RestDefinition> definition = dialog->restDefinition();
    EXPECT_EQ(definition->dpi(), 96);
    EXPECT_EQ(definition->imageSR(), 102100);
    EXPECT_EQ(definition->bboxSR(), 102100);
    EXPECT_EQ(definition->size(), QSize(1024, 1024));
    EXPECT_EQ(definition->format(), "png32");
    EXPECT_TRUE(definition->transparent());
    EXPECT_TRUE(definition->layers().isEmpty());
}

TEST_F(RegisterRest, ChoosingAServerAsksItsDescriptionForTheEpsgField)
{
    struct Case
    {
        const char *query;
        const char *epsg;
    };
    // A wkid of 3857 or 4326 is copied into the field. A wkid of 0 is not: the field keeps 102100,
    // its first entry.
    for (const Case &c : {Case{"wkid=3857", "3857"}, Case{"wkid=4326", "4326"}, Case{"wkid=0", "102100"}}) {
        SCOPED_TRACE(c.query);
        storeServer(server->service(c.query));
        std::unique_ptr<RegisterRestDialog> dialog(RegisterRestDialog::create(nullptr, nullptr));
        // Typed before a server is selected, to show below that selecting one empties the layer
        // text.
        dialog->form().leLayers->setText("show:7");
        EXPECT_FALSE(dialog->okButton()->isEnabled());
        ASSERT_TRUE(dialog->selectServer(server->service(c.query)));
        EXPECT_TRUE(dialog->okButton()->isEnabled()) << "before any reply";
        EXPECT_TRUE(dialog->form().leLayers->text().isEmpty());
        // Polls until the stub has logged the description request. Each poll takes the log, so the
        // condition holds when a single matching request arrived since the last poll.
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests("MapServer?") == 1; }, 20000));
        // The stub logs a request before the dialog has handled the reply, so the field needs a
        // little longer. For a wkid of 0 no change would ever signal the end, which is why this is
        // a fixed wait.
        QTest::qWait(100);
        EXPECT_EQ(dialog->form().cbImageSR->currentText(), QString::fromUtf8(c.epsg));
        EXPECT_EQ(dialog->restDefinition()->imageSR(), QString::fromUtf8(c.epsg).toInt());
        EXPECT_EQ(dialog->restDefinition()->bboxSR(), QString::fromUtf8(c.epsg).toInt());
    }

    // What OK opens drops a typed export ending; the description asks the address as typed.
    const QString typed = server->service() + "/export";
    std::unique_ptr<RegisterRestDialog> dialog = open(typed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests("MapServer/export?f=pjson") == 1; }, 20000));
    EXPECT_EQ(dialog->restDefinition()->url(), QUrl(server->service()));
}

TEST_F(RegisterRest, TheLayerButtonReadsAndWritesTheLayerText)
{
    // Three layers without a parent, ids 0 to 2, which the cases below refer to.
    const QString flat = scripted(R"({"layers":[{"id":0,"name":"A"},{"id":1,"name":"B"},{"id":2,"name":"C"}]})");
    struct Case
    {
        const char *text;
        std::vector<int> shownChecked;
        // Ids to leave checked before OK; none given: OK as shown.
        std::optional<std::vector<int>> check;
        bool accept;
        const char *after;
    };
    // The text decides which boxes start checked: hide:1 leaves 0 and 2 of the three, and a bare
    // hide checks all of them. OK writes the checked ids back in the show form, so hide:1 turns
    // into show:0,2 unchanged by the user. If nothing is checked at OK, as with layers show:5,
    // whose id the service lacks, the old text stays. Cancelling keeps it as well, whatever was
    // checked.
    const std::vector<Case> cases = {
        {"", {}, std::vector<int>{0, 2}, true, "show:0,2"},
        {"hide:1", {0, 2}, std::nullopt, true, "show:0,2"},
        {"layers show:5", {}, std::nullopt, true, "layers show:5"},
        {"hide", {0, 1, 2}, std::nullopt, true, "show:0,1,2"},
        {"show:1", {1}, std::vector<int>{}, true, "show:1"},
        {"show:1", {1}, std::vector<int>{0}, false, "show:1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::unique_ptr<RegisterRestDialog> dialog = open(flat);
        dialog->form().leLayers->setText(QString::fromUtf8(c.text));
        std::vector<int> shown;
        int asked = 0;
        // Set before the click, since the layer dialog opens once the service has replied. It
        // refers to variables of this loop pass and is replaced in the next.
        answers.modal = [&](const gui::DialogRequest &request) {
            ++asked;
            EXPECT_EQ(request.title, "Слои");
            auto *layers = dialog->findChild<RestSelectLayerDialog *>();
            EXPECT_TRUE(layers);
            // The ASSERT macros cannot leave a lambda that returns a value, so a missing dialog is
            // reported by EXPECT and left by hand.
            if (!layers)
                return gui::DialogAnswer{};
            // Read before any box is changed, as this is the state derived from the text.
            shown = checkedIds(*layers->treeWidget());
            if (c.check) {
                for (QTreeWidgetItemIterator it(layers->treeWidget()); *it; ++it) {
                    const int id = (*it)->data(0, Qt::UserRole).toInt();
                    // Boxes not listed are cleared explicitly, so the list is the complete
                    // selection: {0, 2} unchecks 1, and an empty list unchecks everything.
                    const bool on = std::find(c.check->begin(), c.check->end(), id) != c.check->end();
                    (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
                }
            }
            gui::DialogAnswer answer;
            answer.button = c.accept ? QDialog::Accepted : QDialog::Rejected;
            return answer;
        };
        dialog->form().tbSelectLayers->click();
        // The layers are fetched asynchronously, so the click returns before the dialog has been
        // asked for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 20000));
        EXPECT_EQ(shown, c.shownChecked);
        EXPECT_EQ(dialog->form().leLayers->text(), QString::fromUtf8(c.after));
        EXPECT_EQ(dialog->restDefinition()->layers(), QString::fromUtf8(c.after));
    }

    // No layers: no dialog, the text stays.
    answers.asked.clear();
    // The last handler refers to loop variables that no longer exist. Without it an unexpected
    // modal dialog would simply be accepted and counted.
    answers.modal = nullptr;
    // Removes the requests of the cases above, so that the wait below sees only the layer request
    // of this dialog.
    server->takeRequests();
    const std::unique_ptr<RegisterRestDialog> empty = open(scripted(R"({"layers":[]})"));
    empty->form().leLayers->setText("show:3");
    empty->form().tbSelectLayers->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests("/layers?") == 1; }, 20000));
    // A dialog that must not appear cannot be waited for; this gives one the time to show up after
    // the reply.
    QTest::qWait(200);
    EXPECT_EQ(answers.count(gui::DialogRequest::Modal), 0);
    EXPECT_EQ(empty->form().leLayers->text(), "show:3");

    // Without an address nothing is asked: the user is told.
    std::unique_ptr<RegisterRestDialog> none(RegisterRestDialog::create(nullptr, nullptr));
    answers.asked.clear();
    none->form().tbSelectLayers->click();
    // Checked without waiting, because the message has to come from the click itself and not from
    // a reply.
    ASSERT_EQ(answers.count(gui::DialogRequest::Message), 1);
    EXPECT_EQ(answers.asked.first().text, "Адрес не указан");
}

TEST(RestSelectLayers, TheTreeFollowsTheParentsAndReturnsTreeOrder)
{
    const gui::ScopedDialogAnswerer answerer([](const gui::DialogRequest &) { return gui::DialogAnswer{}; });
    // Each entry is id, name and parent id, with -1 for a layer at the top. Main and Minor thus
    // hang below Roads.
    const RestJsonLayerInfoList layers = {{0, "Roads", -1}, {1, "Main", 0}, {2, "Minor", 0}, {3, "Water", -1}};
    RestSelectLayerDialog dialog(layers, {1, 3}, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Слои");
    EXPECT_TRUE(dialog.treeWidget()->isHeaderHidden());
    QTreeWidget &tree = *dialog.treeWidget();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Roads");
    ASSERT_EQ(tree.topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->text(0), "Main");
    EXPECT_EQ(tree.topLevelItem(0)->child(1)->text(0), "Minor");
    EXPECT_EQ(tree.topLevelItem(1)->text(0), "Water");
    EXPECT_EQ(checkedIds(tree), (std::vector<int>{1, 3}));
    EXPECT_EQ(dialog.selectedLayers(), (std::vector<int>{1, 3}));

    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        (*it)->setCheckState(0, Qt::Unchecked);
    // Water is checked before Main on purpose, yet the result has to be 1 before 3.
    item(tree, "Water")->setCheckState(0, Qt::Checked);
    item(tree, "Main")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog.selectedLayers(), (std::vector<int>{1, 3})) << "tree order, not the order of clicking";
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        (*it)->setCheckState(0, Qt::Unchecked);
    item(tree, "Roads")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog.selectedLayers(), (std::vector<int>{0})) << "a group does not imply its layers";

    // A layer before its parent stands at the top; later ones still find the parent.
    RestSelectLayerDialog early({{5, "Early", 4}, {4, "Group", -1}, {6, "Late", 4}}, {}, nullptr);
    QTreeWidget &second = *early.treeWidget();
    ASSERT_EQ(second.topLevelItemCount(), 2);
    EXPECT_EQ(second.topLevelItem(0)->text(0), "Early");
    ASSERT_EQ(second.topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(second.topLevelItem(1)->child(0)->text(0), "Late");
}

// Starts a server check and reports whether it ended in time. The check button being enabled again
// is taken as the end, so the function depends on the dialog disabling it while a check runs. The
// widgets are looked up by object name and used unchecked.
bool check(ServerPropertyDialog &dialog, const QString &url)
{
    dialog.findChild<QLineEdit *>(QStringLiteral("leUrl"))->setText(url);
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("pbCheckServer"));
    button->click();
    return QTest::qWaitFor([&] { return button->isEnabled(); }, 20000);
}

TEST_F(RegisterRest, TheServerCheckShowsTheServicesNameAndDescription)
{
    RestServerPropertyDialog dialog({QStringLiteral("rest"), QString(), QString(), QString(), QString()}, nullptr);
    // Passes if the password field is disabled or hidden; only usable and visible together fails.
    // The dialog itself is never shown, so isVisible would be false for everything, and
    // isVisibleTo asks relative to the dialog instead.
    EXPECT_FALSE(dialog.findChild<QLineEdit *>(QStringLiteral("lePassword"))->isEnabled()
                 && dialog.findChild<QLineEdit *>(QStringLiteral("lePassword"))->isVisibleTo(&dialog));
    QMap<QString, QString> shown;
    // Copies the values out while the detail dialog exists, as they are compared only after the
    // check has ended.
    answers.modal = [&](const gui::DialogRequest &) {
        if (auto *details = dialog.findChild<ServerDetailDialog *>())
            for (const char *key : {"url", "name", "title", "version", "abstract"})
                shown.insert(QLatin1String(key), details->value(QLatin1String(key)));
        return gui::DialogAnswer{};
    };
    ASSERT_TRUE(check(dialog, server->service()));
    EXPECT_EQ(shown.value("name"), "World");
    EXPECT_EQ(shown.value("abstract"), "A world of colours");
    EXPECT_TRUE(shown.value("url").startsWith(server->service())) << shown.value("url").toStdString();
    EXPECT_TRUE(shown.value("title").isEmpty());
    EXPECT_EQ(dialog.result().title, "World");
    // The search text includes the space after the colon, so a buffer holding compact JSON would
    // not match.
    EXPECT_TRUE(dialog.capabilitiesBuffer().contains("\"mapName\": \"World\""));

    // A service without maps is an error of the check, shown by the base dialog.
    shown.clear();
    // The handler stays set, so a detail dialog opened by mistake would fill the emptied map
    // again.
    answers.asked.clear();
    ASSERT_TRUE(check(dialog, scripted(R"({"capabilities":"Query"})")));
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_EQ(answers.count(gui::DialogRequest::Message), 1);
    EXPECT_TRUE(answers.asked.last().text.contains("Поддержка карты отсутствует")) << answers.asked.last().text.toStdString();
}

TEST_F(RegisterRest, ARefusedCertificateIsAskedAbout)
{
    const QDir dir(norvia::testing::newScratchDir());
    QProcess openssl;
    // Makes a self-signed certificate for the loopback address, which no certificate authority
    // vouches for. The openssl program has to be on the search path.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.filePath("key.pem"),
                              "-out", dir.filePath("cert.pem"), "-days", "2", "-subj", "/CN=127.0.0.1"});
    // Also false when the program could not be started. A run that ended without writing its files
    // is caught by the next ASSERT.
    ASSERT_TRUE(openssl.waitForFinished(60000));
    QFile cert(dir.filePath("cert.pem")), key(dir.filePath("key.pem"));
    ASSERT_TRUE(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    norvia::testing::HttpFake tls(QSslCertificate(cert.readAll()), QSslKey(key.readAll(), QSsl::Rsa));
    // The prepared reply is a description with map support, so a missing detail dialog comes from
    // the refused connection and not from the content.
    tls.answer({200, "application/json", R"({"capabilities":"Map","mapName":"T"})", {}, false, 0});

    RestServerPropertyDialog dialog({QStringLiteral("rest"), QString(), QString(), QString(), QString()}, nullptr);
    ASSERT_TRUE(check(dialog, tls.url(QStringLiteral("/MapServer")).toString()));
    // The recorder answers this message with No, which turns the certificate down.
    EXPECT_EQ(answers.count(gui::DialogRequest::Message, QStringLiteral("Сертификат сервера")), 1);
    // The wait cursor has to be gone after a refused connection too.
    EXPECT_NE(dialog.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(answers.count(gui::DialogRequest::Modal), 0) << "no details without a description";
}

TEST_F(RegisterRest, TheOpenActionKeepsOneSourcePerDefinition)
{
    RestDataProvider provider;
    dp::DataCatalog catalog;
    RestDataObjectOpenerExtension opener;
    EXPECT_EQ(opener.actionId(), "OpenRest");
    std::vector<dp::DataObjectPtr> ready;
    QObject::connect(&opener, &gui::DataObjectOpenerExtension::dataObjectReady,
                     [&](const dp::DataObjectPtr &object) { ready.push_back(object); });
    storeServer(server->service());
    // Captured by reference below, so the loop can change what the one handler types in each
    // round.
    QString layers;
    answers.modal = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        // The opener is given no parent widget, so the dialog is searched among the application's
        // top-level windows.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<RegisterRestDialog *>(widget)) {
                EXPECT_EQ(request.title, dialog->windowTitle());
                dialog->selectServer(server->service());
                dialog->form().cbImageSR->setCurrentText("3857");
                // Has to follow selectServer, which empties the layer text.
                dialog->form().leLayers->setText(layers);
                answer.button = layers == "cancel" ? QDialog::Rejected : QDialog::Accepted;
            }
        }
        return answer;
    };
    // Four rounds: the first show:1 creates a source, the second reuses it, cancel delivers
    // nothing, and show:3 creates another source. That makes three objects over two sources.
    for (const char *text : {"show:1", "show:1", "cancel", "show:3"}) {
        layers = QString::fromUtf8(text);
        opener.openDataObject(&provider, &catalog, nullptr, nullptr);
    }
    ASSERT_EQ(ready.size(), 3u);
    EXPECT_EQ(catalog.dataSources().size(), 2) << "the second show:1 found the first one's source";
    EXPECT_EQ(ready[0]->originalSource(), ready[1]->originalSource());
    EXPECT_NE(ready[0]->originalSource(), ready[2]->originalSource());
    const auto *object = dynamic_cast<RestDataObject *>(ready[2].get());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->restSource()->restDefinition()->layers(), "show:3");
    EXPECT_EQ(object->restSource()->restDefinition()->imageSR(), 3857);

    // Another provider: nothing happens.
    opener.openDataObject(nullptr, &catalog, nullptr, nullptr);
    EXPECT_EQ(ready.size(), 3u);
}

} // namespace
