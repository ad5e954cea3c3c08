// The connections the user keeps: the model over the user's and the
// system's folders (what it lists, and which files a rename, a delete or a
// failed write touches), the editor's form, checks and credentials, the
// list dialog driven through the dialog answerer, and the menu.

#include <norvia/tms/TmsCacheTiles.h>
#include <norvia/tms/TmsDataProvider.h>
#include <norvia/tms/TmsDataSource.h>
#include <norvia/tms/TmsItemEditDialog.h>
#include <norvia/tms/TmsItemModel.h>
#include <norvia/tms/TmsMenuExtension.h>
#include <norvia/tms/TmsSourcesDialog.h>
#include <norvia/tms/TmsTabFile.h>

#include <norvia/Core.h>
#include <norvia/PathSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/gui/BoundingRectWidget.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/PasswordDialog.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/TileServerFixture.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/yarvik/WebParameterList.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>

using namespace norvia;

namespace {

// GoogleTest runs SetUp after main has started and before the first test, so the shipped
// coordinate systems are in place by the time a test asks the factory for one.
class ShippedSystems : public ::testing::Environment
{
public:
    void SetUp() override { norvia::testing::shippedFactory(); }
};
// Registered while statics are initialised, which is early enough for GoogleTest to see it.
// GoogleTest owns the environment and deletes it, so the pointer must never be deleted here.
const auto *const shippedSystems = ::testing::AddGlobalTestEnvironment(new ShippedSystems);

// Builds a definition complete enough to be written as a TAB pair. The name also becomes the file
// name: "Mine" gives Mine.tab and Mine.xml. Levels run from 1 to 18 unless a test sets its own.
dp::JsonDefinition connection(const QString &name, const QString &url = QStringLiteral("http://t.org/{LEVEL}/{ROW}/{COL}.png"))
{
    dp::JsonDefinition json;
    dp::JsonController::setObject(json, name);
    dp::JsonController::setSource(json, url);
    // As the editor writes it: with the world's bounds.
    const cs::CoordSystemPtr system = cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857()->clone();
    // The rectangle is x, y, width, height, so it is a square centred on the origin:
    // -20037508.3428 + 40075016.6856 = 20037508.3428. It is set on the clone, which leaves the
    // default factory's own system as it was.
    system->setRectCoordSystem(QRectF(-20037508.3428, -20037508.3428, 40075016.6856, 40075016.6856));
    dp::JsonController::setPrj(json, system->prjStr());
    TmsJsonController::setMinLevel(json, 1);
    TmsJsonController::setMaxLevel(json, 18);
    TmsJsonController::setTileSize(json, QSize(256, 256));
    return json;
}

// Sorting is by character code, so capitals come before small letters: "C.xml" stands ahead of
// "a.tab". The expected lists in the tests are written in that order.
QStringList files(const QDir &dir)
{
    QStringList names = dir.entryList(QDir::Files);
    names.sort();
    return names;
}

// Reads column 1, the name, in the model's own row order and without sorting, so a comparison also
// checks that order.
QStringList names(const TmsItemModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 1).data().toString();
    return result;
}

// Looks through all live widgets, hidden ones included, since a dialog under test need not be on
// screen. Qt gives allWidgets() no defined order, so keep one widget of type T alive at a time.
// Null if there is none.
template <class T>
T *shown()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    return nullptr;
}

// Folders of user and system connections, the user's missing at first.
class Folders : public ::testing::Test
{
protected:
    // The system folder is created but the user's is not, so a test can see the model create it. A
    // test that writes to the user's folder before building a model has to call mkpath itself.
    void SetUp() override
    {
        const QString root = norvia::testing::newScratchDir();
        user = QDir(root + QStringLiteral("/user/TileServices"));
        system = QDir(root + QStringLiteral("/system"));
        system.mkpath(QStringLiteral("."));
    }
    // The armed fault is not held by the fixture. Without this, a test that ends between arm and
    // disarm would leave it armed for the next one.
    void TearDown() override { utils::fault::disarm(); }

    QDir user;
    QDir system;
};

TEST_F(Folders, ListUserRowsThenSystemRowsAndLeaveOutWhatDoesNotParse)
{
    TmsTabFileExtension::write(system, connection(QStringLiteral("Shipped")));
    // The TAB text is well formed, but the companion it names, missing.xml, is never written. The
    // file therefore gives no row, while Shipped.tab beside it is still listed.
    QFile broken(system.filePath(QStringLiteral("broken.tab")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("!table\n!version 800\nDefinition Table\n  File \"missing.xml\"\n  Type \"TILESERVER\"\n");
    broken.close();

    // The user's folder does not exist yet: building the model creates it, which the next check
    // and the write further down depend on.
    TmsItemModel empty(user.path(), system.path());
    EXPECT_TRUE(user.exists());
    EXPECT_EQ(names(empty), QStringList{"Shipped"});

    TmsTabFileExtension::write(user, connection(QStringLiteral("Mine"), QStringLiteral("http://m.org/{QUADKEY}.png")));
    // A second model is built to read both folders as they now are, since the first was built
    // before Mine was written.
    TmsItemModel model(user.path(), system.path());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 3);
    // The model is a flat table: a row taken as a parent has no rows of its own.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "С");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), "Системный");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Название");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Адрес");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    // Column 0 marks the origin: a user's row has no data there, a system row shows "*".
    EXPECT_FALSE(model.index(0, 0).data().isValid());
    EXPECT_EQ(model.index(0, 1).data().toString(), "Mine");
    EXPECT_EQ(model.index(0, 2).data().toString(), "http://m.org/{QUADKEY}.png");
    EXPECT_EQ(model.index(1, 0).data().toString(), "*");
    EXPECT_EQ(model.filePathAt(1), system.absoluteFilePath("Shipped.tab"));
    // Rows 0 and 1 exist, so 2 is one past the end. A path asked for out of range is an empty
    // string, while a definition asked for with an invalid index throws.
    EXPECT_EQ(model.filePathAt(2), QString());
    EXPECT_THROW(model.definitionAt(QModelIndex()), std::runtime_error);
    EXPECT_EQ(model.rowOfName(connection("Shipped")), 1);
    // Names are compared with case: "shipped" does not find "Shipped", and in the next check
    // "mine" counts as free beside "Mine".
    EXPECT_EQ(model.rowOfName(connection("shipped")), -1);
    EXPECT_TRUE(model.isNameUnique(connection("mine")));
    // A system row is never removed, and only one row at a time.
    EXPECT_FALSE(model.removeRows(1, 1));
    EXPECT_FALSE(model.removeRows(0, 2));
    EXPECT_EQ(model.rowCount(), 2);

    // With one folder given for both roles, its file is listed once and counts as the user's, so
    // it can be edited and deleted. broken.tab is still there and still left out.
    TmsItemModel same(system.path(), system.path());
    EXPECT_EQ(names(same), QStringList{"Shipped"});
    EXPECT_FALSE(same.isSystem(0));
}

// "A" and "a" are two connections here, so the test needs a file system that tells A.tab from
// a.tab. Renaming A to C must leave the pair of a alone.
TEST_F(Folders, ARenameWritesTheNewPairAndRemovesOnlyTheOld)
{
    user.mkpath(QStringLiteral("."));
    for (const char *name : {"A", "a", "B"})
        TmsTabFileExtension::write(user, connection(QString::fromLatin1(name)));
    TmsItemModel model(user.path(), system.path());
    const int row = model.rowOfName(connection("A"));
    dp::JsonDefinition renamed = connection(QStringLiteral("C"));
    TmsJsonController::setMaxLevel(renamed, 12);
    model.replaceConnection(model.index(row, 0), renamed);
    EXPECT_EQ(files(user), (QStringList{"B.tab", "B.xml", "C.tab", "C.xml", "a.tab", "a.xml"}));
    // The row is looked up again by the new name, as the rename may have moved it. Level 12 in
    // place of the default 18 shows that the new definition was stored, not just the new name.
    EXPECT_EQ(TmsJsonController::maxLevel(model.definitionAt(model.index(model.rowOfName(renamed), 0))), 12);

    // The same name: the pair is written over.
    model.replaceConnection(model.index(model.rowOfName(renamed), 0), connection(QStringLiteral("C")));
    EXPECT_EQ(files(user), (QStringList{"B.tab", "B.xml", "C.tab", "C.xml", "a.tab", "a.xml"}));
}

// Two ways to fail: a definition without a coordinate system is refused with a logic_error, an
// armed fault gives a runtime_error. Neither type derives from the other, so each check accepts
// its own cause alone.
TEST_F(Folders, AWriteThatFailsKeepsTheConnection)
{
    user.mkpath(QStringLiteral("."));
    TmsTabFileExtension::write(user, connection(QStringLiteral("A")));
    TmsItemModel model(user.path(), system.path());
    dp::JsonDefinition noSystem = connection(QStringLiteral("C"));
    noSystem.object().remove(QStringLiteral("prj"));
    EXPECT_THROW(model.replaceConnection(model.index(0, 0), noSystem), std::logic_error);
    utils::fault::arm(1, utils::fault::Mode::Error);
    EXPECT_THROW(model.replaceConnection(model.index(0, 0), connection(QStringLiteral("C"))), std::runtime_error);
    // Disarmed before the folder and the model are looked at, so the checks run without the fault.
    utils::fault::disarm();
    // Nothing of C is left behind, not even half a pair, and the row still shows A. The old pair
    // must therefore outlive the write of the new one.
    EXPECT_EQ(files(user), (QStringList{"A.tab", "A.xml"}));
    EXPECT_EQ(names(model), QStringList{"A"});
}

// The files to delete follow from what the row's TAB file is and names, not from the connection's
// name. The names are chosen so that deleting by name, or without regard to case, would hit a
// neighbour.
TEST_F(Folders, ADeleteRemovesTheRowsOwnTabAndTheCompanionItNames)
{
    user.mkpath(QStringLiteral("."));
    for (const char *name : {"Roads", "roads", "Other"})
        TmsTabFileExtension::write(user, connection(QString::fromLatin1(name)));
    // A TAB file of another name, and one that names another connection's companion.
    QFile::rename(user.filePath("roads.tab"), user.filePath("Streets.tab"));
    // Seven files now: Streets.tab names roads.xml, Copy.tab and Other.tab both name Other.xml,
    // and Roads has its own pair.
    QFile::copy(user.filePath("Other.tab"), user.filePath("Copy.tab"));

    struct Case
    {
        const char *tab;
        QStringList left;
    };
    // The cases share one folder and one model, so their order matters. Seven files become five
    // when Streets.tab takes roads.xml with it, then four as Other.tab goes alone, then two when
    // Copy.tab, the last to name Other.xml, takes it along.
    const Case cases[] = {
        {"Streets.tab", {"Copy.tab", "Other.tab", "Other.xml", "Roads.tab", "Roads.xml"}},
        // Other.xml stays while Copy.tab names it too.
        {"Other.tab", {"Copy.tab", "Other.xml", "Roads.tab", "Roads.xml"}},
        {"Copy.tab", {"Roads.tab", "Roads.xml"}},
    };
    TmsItemModel model(user.path(), system.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        // The row is searched by TAB path, because Copy.tab and Other.tab lead to the same
        // companion. If no row matches, the loop stops at rowCount() and the assertion ends the
        // test.
        int row = 0;
        while (row < model.rowCount() && model.filePathAt(row) != user.absoluteFilePath(QString::fromLatin1(c.tab)))
            ++row;
        ASSERT_LT(row, model.rowCount());
        EXPECT_TRUE(model.removeRows(row, 1));
        EXPECT_EQ(files(user), c.left);
    }
}

// Answers the editor's and the list's boxes: each message is noted and
// answered by its button, a modal dialog by the function given.
class Answers
{
public:
    // The lambda captures this, so the object must stay where it was built. Without a function, a
    // modal dialog is answered with 0, which equals QDialog::Rejected.
    explicit Answers(std::function<int(const gui::DialogRequest &)> modal = {})
        : m_scope([this, modal](const gui::DialogRequest &request) {
              gui::DialogAnswer answer;
              if (request.kind == gui::DialogRequest::Modal) {
                  // The title is noted before the function runs, so a dialog opened from inside
                  // that function comes later in the list.
                  modals << request.title;
                  answer.button = modal ? modal(request) : 0;
              } else {
                  // A noted message reads "title: text", with " / detail" added only if there is a
                  // detail. The expected strings in the tests follow this form.
                  messages << request.title + QStringLiteral(": ") + request.text +
                                  (request.detail.isEmpty() ? QString() : QStringLiteral(" / ") + request.detail);
                  answer.button = reply;
              }
              return answer;
          })
    {
    }

    QStringList messages;
    QStringList modals;
    // Read at the moment a message arrives, so a test can change it between two clicks, for
    // example from No to Yes.
    int reply = QMessageBox::Ok;

private:
    // Declared last on purpose: the lists and the reply exist before the answerer is set up, and
    // it is destroyed before they are.
    gui::ScopedDialogAnswerer m_scope;
};

// Finds a child at any depth by its object name and type. The names are those of the forms, so a
// widget renamed there has to be renamed here too. Null if nothing matches.
template <class T>
T *field(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

// Clicks OK of the editor with the name (and address) given; its result.
int acceptEditor(const QString &name, const QString &url = QString())
{
    // Meant to be called from an Answers function, while the editor is up. If there is no editor
    // the result is 0, the same as a cancel.
    auto *editor = shown<TmsItemEditDialog>();
    if (!editor)
        return 0;
    field<QLineEdit>(editor, "leName")->setText(name);
    if (!url.isEmpty())
        field<QLineEdit>(editor, "leUrl")->setText(url);
    // Clears any earlier result first. If the editor's checks refuse the input, the result stays 0
    // and is not mistaken for an acceptance.
    editor->setResult(0);
    field<QDialogButtonBox>(editor, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    return editor->result();
}

TEST(TmsItemEditDialog, StartsOnTheFormsValues)
{
    TmsItemEditDialog editor;
    EXPECT_EQ(editor.objectName(), "TmsItemEditDialog");
    EXPECT_EQ(editor.windowTitle(), "Редактировать подключение");
    EXPECT_EQ(field<QLineEdit>(&editor, "leName")->text(), "New connection 1");
    EXPECT_EQ(field<QLineEdit>(&editor, "leName")->placeholderText(), "Название подключения");
    EXPECT_TRUE(field<QLineEdit>(&editor, "leUrl")->text().endsWith("/osm/{LEVEL}/{ROW}/{COL}.png"));
    const auto *sbMin = field<QSpinBox>(&editor, "sbMin");
    const auto *sbMax = field<QSpinBox>(&editor, "sbMax");
    // Each list is minimum, maximum, value. The two ranges overlap, 0 to 15 and 1 to 30, so the
    // spin boxes alone do not keep the lowest level below the highest.
    EXPECT_EQ(QList<int>({sbMin->minimum(), sbMin->maximum(), sbMin->value()}), QList<int>({0, 15, 1}));
    EXPECT_EQ(QList<int>({sbMax->minimum(), sbMax->maximum(), sbMax->value()}), QList<int>({1, 30, 18}));
    const auto *sizes = field<QComboBox>(&editor, "cbTileSize");
    ASSERT_EQ(sizes->count(), 2);
    EXPECT_EQ(sizes->itemText(0), "Стандартное (256x256) / 96 DPI");
    EXPECT_EQ(sizes->itemText(1), "Высокое (512x512) / 192 DPI");
    const auto *system = field<gui::OrvexButton>(&editor, "btnCoordSystem");
    ASSERT_TRUE(system->coordSystem());
    EXPECT_TRUE(system->coordSystem()->isEqual(cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857(), {}));
    const QRectF world = field<gui::BoundingRectWidget>(&editor, "bboxWidget")->resultRect();
    EXPECT_DOUBLE_EQ(world.x(), -20037508.3428);
    EXPECT_DOUBLE_EQ(world.width(), 40075016.6856);
    EXPECT_TRUE(field<gui::BoundingRectWidget>(&editor, "bboxWidget")->resultIsValidSquared());

    QStringList order;
    QWidget *widget = field<QLineEdit>(&editor, "leName");
    // Walks the tab order from leName, which is counted first, and takes nine stops. The chain
    // also holds widgets that take no focus, unnamed ones, Qt's own "qt_" parts and the fields
    // inside bboxWidget. These are skipped, so bboxWidget counts as one stop.
    for (int i = 0; i < 9; ++i, widget = widget->nextInFocusChain()) {
        while (widget->focusPolicy() == Qt::NoFocus || widget->objectName().isEmpty() ||
               widget->objectName().startsWith(QLatin1String("qt_")) ||
               widget->parentWidget()->objectName() == QLatin1String("bboxWidget"))
            widget = widget->nextInFocusChain();
        order << widget->objectName();
    }
    EXPECT_EQ(order, (QStringList{"leName", "leUrl", "sbMin", "sbMax", "cbTileSize", "leWatermark",
                                  "btnCoordSystem", "bboxWidget", "pbAuth"}));
}

TEST(TmsItemEditDialog, TheDefaultTemplatesHostIsASetting)
{
    // The setting replaces everything in front of "/osm/". It has to be stored before the editor
    // is built, as the address is filled in on construction.
    QSettings().setValue(TmsItemEditDialog::DefaultServerKey, QStringLiteral("http://tiles.local:8080"));
    TmsItemEditDialog editor;
    EXPECT_EQ(field<QLineEdit>(&editor, "leUrl")->text(), "http://tiles.local:8080/osm/{LEVEL}/{ROW}/{COL}.png");
    // Settings outlive the test, so the key is removed or later editors would start on this host.
    QSettings().remove(TmsItemEditDialog::DefaultServerKey);
}

TEST(TmsItemEditDialog, TheNameTakesLettersDigitsUnderscoresAndBlanks)
{
    TmsItemEditDialog editor;
    const QValidator *validator = field<QLineEdit>(&editor, "leName")->validator();
    ASSERT_TRUE(validator);
    // ё and Ё lie outside the Unicode runs а-я and А-Я, so a pattern with just those ranges would
    // refuse them. Blanks alone pass here and are turned down when OK is clicked.
    const std::pair<const char *, bool> cases[] = {
        {"Дорога ё Ё_1", true}, {"Roads 2", true}, {"   ", true}, {"a/b", false}, {"x-y", false}, {"..", false},
    };
    for (const auto &c : cases) {
        QString text = QString::fromUtf8(c.first);
        // validate() takes the text and the position by reference and may change them, hence the
        // local copies. An Intermediate answer counts as refused, the same as Invalid.
        int at = 0;
        EXPECT_EQ(validator->validate(text, at) == QValidator::Acceptable, c.second) << c.first;
    }
}

TEST(TmsItemEditDialog, ChecksInOrderAndStoresWhatWasEntered)
{
    struct Case
    {
        const char *name;
        const char *url;
        QRectF extent;
        const char *message;
    };
    const QRectF world(-20037508.3428, -20037508.3428, 40075016.6856, 40075016.6856);
    // The third case is wrong in both address and extent and gets just the extent's message, so
    // the extent is checked before the address. The last two show that variables are matched
    // without regard to case, and that {QUADKEY} is enough by itself.
    const Case cases[] = {
        {"   ", "http://t/{LEVEL}/{ROW}/{COL}", world, "Проверка подключения: Название подключения пустое"},
        {"A", "http://t/{LEVEL}/{ROW}", world,
         "Проверка подключения: Адрес должен содержать переменные {LEVEL}, {ROW}, {COL} или {QUADKEY}"},
        {"A", "http://t/{LEVEL}/{ROW}", QRectF(0, 0, 10, 20), "Проверка охвата: Охват должен быть квадратом"},
        {"A", "http://t/{level}/{row}/{col}", world, ""},
        {"A", "http://t/{QuadKey}", world, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // A new one for each case, so messages do not pile up, and made before the editor so that
        // it is there when OK raises a box.
        Answers answers;
        TmsItemEditDialog editor;
        field<QLineEdit>(&editor, "leName")->setText(QString::fromUtf8(c.name));
        field<QLineEdit>(&editor, "leUrl")->setText(QString::fromUtf8(c.url));
        field<gui::BoundingRectWidget>(&editor, "bboxWidget")->setRect(c.extent);
        field<QDialogButtonBox>(&editor, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        // Joined with '|', so a second message would show up and fail the comparison. An empty
        // string means no message at all.
        EXPECT_EQ(answers.messages.join('|'), QString::fromUtf8(c.message));
        // An empty expected message stands for success: *c.message is then the terminating zero,
        // and the editor must have been accepted.
        EXPECT_EQ(editor.result(), *c.message ? QDialog::Rejected : QDialog::Accepted);
    }

    TmsItemEditDialog editor;
    field<QLineEdit>(&editor, "leUrl")->setText(QStringLiteral("http://t/{quadkey}.png"));
    field<QSpinBox>(&editor, "sbMin")->setValue(12);
    field<QSpinBox>(&editor, "sbMax")->setValue(5);
    field<QComboBox>(&editor, "cbTileSize")->setCurrentIndex(1);
    field<QLineEdit>(&editor, "leWatermark")->setText(QStringLiteral("© Tiles"));
    // Reads the form without a click on OK, so the checks above do not run and the levels come
    // back as entered, 12 and 5.
    const dp::JsonDefinition json = editor.definition();
    EXPECT_EQ(dp::JsonController::object(json), "New connection 1");
    // The address type is not a field of the form: it follows from the {quadkey} in the address,
    // here in small letters.
    EXPECT_EQ(TmsJsonController::typeAddress(json), TmsDefinition::QuadKey);
    EXPECT_EQ(TmsJsonController::minLevel(json), 12);
    EXPECT_EQ(TmsJsonController::maxLevel(json), 5);
    EXPECT_EQ(TmsJsonController::tileSize(json), QSize(512, 512));
    EXPECT_EQ(TmsJsonController::watermarkText(json), "© Tiles");
    // The bounds have to survive the way through the projection text. They are compared with a
    // small tolerance, since the numbers pass through a string.
    const auto system = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(dp::JsonController::prj(json));
    EXPECT_NEAR(system->rectNumericOrvex().width(), 40075016.6856, 1e-3);

    // Read back into a new editor: 512 preselects "Высокое".
    TmsItemEditDialog again(json);
    EXPECT_EQ(field<QComboBox>(&again, "cbTileSize")->currentIndex(), 1);
    EXPECT_EQ(field<QSpinBox>(&again, "sbMin")->value(), 12);
    EXPECT_EQ(field<QLineEdit>(&again, "leUrl")->text(), "http://t/{quadkey}.png");
    EXPECT_EQ(TmsJsonController::typeAddress(again.definition()), TmsDefinition::QuadKey);
}

// Choosing a system replaces the extent and its unit at once: metres of the world square give way
// to the bounds of EPSG:4326 in degrees. Otherwise old numbers would be read in the new unit.
TEST(TmsItemEditDialog, AnotherSystemBringsItsOwnExtent)
{
    TmsItemEditDialog editor;
    const cs::CoordSystemPtr wgs = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    field<gui::OrvexButton>(&editor, "btnCoordSystem")->setCoordSystem(wgs);
    const auto *extent = field<gui::BoundingRectWidget>(&editor, "bboxWidget");
    EXPECT_EQ(extent->resultRect(), wgs->rectNumericOrvex());
    EXPECT_TRUE(extent->unit().isEqual(wgs->unit()));
}

// Line edits are made read-only, so their text can still be selected and copied, while the other
// inputs and OK are disabled.
TEST(TmsItemEditDialog, ASystemConnectionIsReadOnly)
{
    TmsItemEditDialog editor(connection(QStringLiteral("Shipped")));
    editor.setReadOnly(true);
    EXPECT_TRUE(field<QLineEdit>(&editor, "leName")->isReadOnly());
    EXPECT_TRUE(field<QLineEdit>(&editor, "leUrl")->isReadOnly());
    for (const char *name : {"sbMin", "sbMax", "cbTileSize", "btnCoordSystem", "leWatermark"})
        EXPECT_FALSE(field<QWidget>(&editor, name)->isEnabled()) << name;
    EXPECT_FALSE(field<QDialogButtonBox>(&editor, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    // Credentials are stored under the address and not in the connection's files, so they can be
    // entered for a system connection too.
    EXPECT_TRUE(field<QWidget>(&editor, "pbAuth")->isEnabled());
    EXPECT_TRUE(field<QWidget>(&editor, "bboxWidget")->isEnabled());
}

// What a password dialog showed when it came up.
struct Preset
{
    QString user;
    QString password;
};

// Follows one address through the store: an old entry fills in the dialog, new credentials replace
// it, another address stays separate, and a cancel leaves all as it was.
TEST(TmsItemEditDialog, CredentialsGoToTheStoreUnderTheAddressAsTyped)
{
    const QString url = QStringLiteral("http://t.org/{LEVEL}/{ROW}/{COL}.png");
    // An older build kept the password in the settings.
    {
        QSettings settings;
        settings.beginWriteArray(QStringLiteral("WebServers/tms"), 1);
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("server"),
                          QStringLiteral(R"({"url":"%1","auth":{"user":"old","password":"former"}})").arg(url));
        settings.endArray();
    }
    Preset preset;
    QString typedUser = QStringLiteral("user");
    // Notes what the dialog came up with before typing over it; the other way round, preset would
    // hold the test's own input. typedUser is captured by reference, so a later change reaches the
    // next dialog.
    Answers answers([&](const gui::DialogRequest &) {
        auto *dialog = shown<gui::PasswordDialog>();
        if (!dialog)
            return 0;
        preset = {dialog->user(), dialog->password()};
        dialog->setUser(typedUser);
        dialog->setPassword(QStringLiteral("secret"));
        // The cast matters: both returns of the lambda must have the same type, int, for its
        // return type to be deduced.
        return int(QDialog::Accepted);
    });
    TmsItemEditDialog editor(connection(QStringLiteral("A"), url));
    editor.onAuthReset();
    EXPECT_EQ(preset.user, "old");
    EXPECT_EQ(preset.password, "former");
    EXPECT_EQ(answers.modals, QStringList{"Аутентификация"});

    WebParameterList servers;
    servers.restoreSettings(QStringLiteral("tms"));
    const QJsonObject auth = servers.server(url).value(WebParameterList::WebAuthTag).toObject();
    EXPECT_EQ(auth.value(WebParameterList::WebUsrTag).toString(), "user");
    EXPECT_EQ(auth.value(WebParameterList::WebPwdTag).toString(), "secret");
    // QSettings may hold changes back, so they are written out before the file is read as plain
    // bytes.
    QSettings().sync();
    QFile ini(QSettings().fileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // The user name may stay in the settings file, but no password may: neither the new one nor
    // the one the old entry held.
    EXPECT_TRUE(text.contains("user"));
    EXPECT_FALSE(text.contains("secret"));
    EXPECT_FALSE(text.contains("former"));

    // Another address typed afterwards has none; the first keeps its own.
    field<QLineEdit>(&editor, "leUrl")->setText(url + QStringLiteral("?v=2"));
    // "?v=2" makes it a different key, though host and path are the same, so the dialog must come
    // up empty.
    typedUser.clear();
    editor.onAuthReset();
    EXPECT_EQ(preset.user, QString());
    EXPECT_EQ(preset.password, QString());
    // Restored again, so that the check sees what is saved now and not what was read before the
    // second dialog.
    servers.restoreSettings(QStringLiteral("tms"));
    EXPECT_EQ(servers.server(url).value(WebParameterList::WebAuthTag).toObject().value(WebParameterList::WebPwdTag).toString(),
              "secret");

    // A cancelled dialog changes nothing.
    Answers cancel([](const gui::DialogRequest &) { return int(QDialog::Rejected); });
    field<QLineEdit>(&editor, "leUrl")->setText(url);
    // The first answerer is still alive, but the newer one must take over. If the first one
    // answered, it would store its now empty user name and the check for "user" would fail.
    editor.onAuthReset();
    servers.restoreSettings(QStringLiteral("tms"));
    EXPECT_EQ(servers.server(url).value(WebParameterList::WebAuthTag).toObject().value(WebParameterList::WebUsrTag).toString(),
              "user");
}

TEST(TmsItemEditDialog, AConnectionMadeWithCredentialsGetsItsTilesFromAServerThatAsksForThem)
{
    norvia::testing::TileServerFixture server;
    ASSERT_GT(server.port(), 0);
    const QString url = server.url(QStringLiteral("/auth/{LEVEL}/{ROW}/{COL}.png"));
    Answers answers([](const gui::DialogRequest &) {
        auto *dialog = shown<gui::PasswordDialog>();
        dialog->setUser(QStringLiteral("user"));
        dialog->setPassword(QStringLiteral("secret"));
        return int(QDialog::Accepted);
    });
    TmsItemEditDialog editor;
    field<QLineEdit>(&editor, "leName")->setText(QStringLiteral("Guarded"));
    field<QLineEdit>(&editor, "leUrl")->setText(url);
    field<QSpinBox>(&editor, "sbMin")->setValue(0);
    field<QSpinBox>(&editor, "sbMax")->setValue(2);
    // Comes after the address is entered, because the credentials are stored under the address the
    // form holds at this moment.
    editor.onAuthReset();
    const QDir user(norvia::testing::newScratchDir());
    // One folder serves as both user's and system's, so the added connection is the sole row, row
    // 0.
    TmsItemModel model(user.path(), user.path());
    model.addConnection(editor.definition());
    // The connection is read back from its TAB file, so the source gets what is on disk. The
    // credentials have to be found again by the address.
    const auto json = parse(model.filePathAt(0));
    ASSERT_TRUE(json);

    TmsDataProvider provider;
    // A fresh cache folder holds no tiles, so the tile has to come from the server.
    provider.setCacheDirParameters(norvia::testing::newScratchDir(), QStringLiteral("$$cache$$"));
    const auto source = std::dynamic_pointer_cast<TmsDataSource>(provider.openJson(*json));
    ASSERT_TRUE(source);
    // Drops the requests made while the source was opened, so those read later belong to the tile.
    server.takeRequests();
    // Connected before the tile is requested. The wait below runs the event loop, which the
    // download needs, and gives up after 20 seconds.
    QSignalSpy done(source.get(), &TmsDataSource::doneDownload);
    source->requestProcess(QStringLiteral("0"));
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(source->tileState(QStringLiteral("0")), Ready);
    const QVector<QJsonObject> requests = server.takeRequests();
    ASSERT_FALSE(requests.isEmpty());
    // The last request is the one checked, so an earlier one sent without the header does no harm.
    EXPECT_EQ(requests.last().value("headers").toObject().value("Authorization").toString(), "Basic dXNlcjpzZWNyZXQ=");
}

// A main window as the menu finds it: openFile(QString) by name.
class FakeMainWindow : public QWidget
{
    Q_OBJECT
public:
    QStringList opened;

public slots:
    // Called by name through the meta-object, so it has to stay a slot with this name and a
    // QString argument; a mismatch would show at run time, not when compiling. It notes the path
    // and opens nothing.
    bool openFile(const QString &path)
    {
        opened << path;
        return true;
    }
};

class SourcesDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is the folder the core's own path settings give, not a scratch folder, so it is
        // emptied before each test to keep connections of earlier tests out of the list.
        user = QDir(core.pathSettings()->userResourcePath(PathSettings::TileServices));
        user.removeRecursively();
        user.mkpath(QStringLiteral("."));
        // The window owns the menu and deletes it. The dialog is given the window but not the
        // menu, so the object name is what ties the two together when a close rebuilds the menu.
        menu = new QMenu(&window);
        menu->setObjectName(TmsDataObjectOpenerExtension::MenuName);
    }
    QStringList menuTexts() const
    {
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
    void clickButton(QWidget *dialog, const char *name)
    {
        field<QPushButton>(dialog, name)->click();
    }

    // Declared first, so it is built before the window and its menu and destroyed after them.
    Core core;
    QDir user;
    FakeMainWindow window;
    QMenu *menu = nullptr;
};

TEST_F(SourcesDialog, ButtonsFollowTheSelection)
{
    {
        TmsItemModel model(core.pathSettings());
        Answers answers;
        TmsSourcesDialog dialog(&model, &core, &window);
        EXPECT_EQ(dialog.objectName(), "TmsSourcesDialog");
        EXPECT_EQ(dialog.windowTitle(), "Список подключений к тайловым сервисам");
        EXPECT_FALSE(field<QPushButton>(&dialog, "btnOpen")->isEnabled());
        EXPECT_FALSE(field<QPushButton>(&dialog, "btnDelete")->isEnabled());
        EXPECT_TRUE(field<QPushButton>(&dialog, "btnEdit")->isEnabled());
        // Edit stays enabled on an empty list, but a click with no row selected opens no editor.
        clickButton(&dialog, "btnEdit");
        EXPECT_TRUE(answers.modals.isEmpty());
    }
    const QString root = norvia::testing::newScratchDir();
    QDir system(root);
    TmsTabFileExtension::write(system, connection(QStringLiteral("Shipped")));
    TmsTabFileExtension::write(user, connection(QStringLiteral("Mine")));
    TmsItemModel model(user.path(), system.path());
    TmsSourcesDialog dialog(&model, &core, &window);
    auto *table = field<QTableView>(&dialog, "tableView");
    // The first row is selected from the start. With nothing selected, value(0) gives an invalid
    // index whose row is -1, so the check fails instead of reading past the list.
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_TRUE(field<QPushButton>(&dialog, "btnDelete")->isEnabled());
    table->selectRow(1);
    EXPECT_TRUE(field<QPushButton>(&dialog, "btnOpen")->isEnabled());
    EXPECT_FALSE(field<QPushButton>(&dialog, "btnDelete")->isEnabled());

    // The system connection's editor can only be cancelled.
    bool locked = false;
    Answers answers([&](const gui::DialogRequest &) {
        auto *editor = shown<TmsItemEditDialog>();
        // Stays false if no editor came up, so the check after the click proves both that it
        // opened and that OK was disabled.
        locked = editor && !field<QDialogButtonBox>(editor, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled();
        return 0;
    });
    clickButton(&dialog, "btnEdit");
    EXPECT_TRUE(locked);
}

TEST_F(SourcesDialog, AddsThroughTheEditorUntilTheNameIsFree)
{
    TmsTabFileExtension::write(user, connection(QStringLiteral("A")));
    TmsDataObjectOpenerExtension::rebuildMenu(menu, &core, &window);
    const QList<QAction *> before = menu->actions();
    TmsItemModel model(core.pathSettings());
    // "A" is taken, so it brings the message and a second round; "B" is free and ends it. A third
    // round would find the list empty.
    QStringList rounds{QStringLiteral("A"), QStringLiteral("B")};
    QStringList namesShown;
    Answers answers([&](const gui::DialogRequest &) {
        // The editor comes back with what was entered.
        namesShown << field<QLineEdit>(shown<TmsItemEditDialog>(), "leName")->text();
        // The name has to be read before this call types over it. The second round shows "A", so
        // the refused entry is kept for correcting.
        return acceptEditor(rounds.takeFirst());
    });
    TmsSourcesDialog dialog(&model, &core, &window);
    clickButton(&dialog, "btnAdd");
    EXPECT_EQ(answers.modals, (QStringList{"Добавить подключение", "Добавить подключение"}));
    EXPECT_EQ(answers.messages, QStringList{"Подключение к тайловому сервису: Подключение с таким названием уже "
                                            "существует. / Укажите другое название."});
    EXPECT_EQ(namesShown, (QStringList{"New connection 1", "A"}));
    EXPECT_EQ(files(user), (QStringList{"A.tab", "A.xml", "B.tab", "B.xml"}));
    // The new connection becomes the current row. Its position is asked of the model, as the order
    // is not assumed here.
    EXPECT_EQ(field<QTableView>(&dialog, "tableView")->currentIndex().row(), model.rowOfName(connection("B")));

    // Closing after the change lists B in the menu at once.
    EXPECT_EQ(menu->actions(), before);
    // Up to here the menu still holds its old actions: adding B does not touch it, the close does.
    dialog.close();
    EXPECT_EQ(menuTexts(), (QStringList{"A", "B", "-", "Настроить..."}));
}

TEST_F(SourcesDialog, ARenameToATakenNameChangesNothingOnDisk)
{
    TmsTabFileExtension::write(user, connection(QStringLiteral("A")));
    TmsTabFileExtension::write(user, connection(QStringLiteral("B")));
    TmsItemModel model(core.pathSettings());
    int round = 0;
    // The first round asks for the taken name B, the second cancels. Without the cancel the editor
    // would keep coming back.
    Answers answers([&](const gui::DialogRequest &) { return ++round == 1 ? acceptEditor(QStringLiteral("B")) : 0; });
    TmsSourcesDialog dialog(&model, &core, &window);
    field<QTableView>(&dialog, "tableView")->selectRow(model.rowOfName(connection("A")));
    clickButton(&dialog, "btnEdit");
    EXPECT_EQ(round, 2);
    EXPECT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(files(user), (QStringList{"A.tab", "A.xml", "B.tab", "B.xml"}));
    // Unchanged, so a close does not rebuild the menu.
    TmsDataObjectOpenerExtension::rebuildMenu(menu, &core, &window);
    // The actions are compared by pointer, not by text: a rebuild would give the same texts and go
    // unnoticed otherwise.
    const QList<QAction *> actions = menu->actions();
    dialog.close();
    EXPECT_EQ(menu->actions(), actions);
}

TEST_F(SourcesDialog, DeletesAfterAYes)
{
    TmsTabFileExtension::write(user, connection(QStringLiteral("A")));
    TmsItemModel model(core.pathSettings());
    Answers answers;
    TmsSourcesDialog dialog(&model, &core, &window);
    answers.reply = QMessageBox::No;
    // No row is selected by hand, since the dialog starts with the first one selected.
    clickButton(&dialog, "btnDelete");
    EXPECT_EQ(answers.messages, QStringList{"Подключения к TMS: Удалить выбранные строки?"});
    EXPECT_EQ(model.rowCount(), 1);
    answers.reply = QMessageBox::Yes;
    clickButton(&dialog, "btnDelete");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(files(user).isEmpty());
    // With the last row gone nothing is selected, so the button must go back to disabled.
    EXPECT_FALSE(field<QPushButton>(&dialog, "btnDelete")->isEnabled());
}

// Covers the empty list, an entry that opens its file, and one folder spelled in two ways. A
// trailing "/." must not make it count as two folders and list the file twice.
TEST_F(SourcesDialog, TheMenuListsTheKeptServicesAndOpensTheChosenOne)
{
    Answers none;
    TmsDataObjectOpenerExtension::rebuildMenu(menu, &core, &window);
    ASSERT_EQ(menuTexts(), (QStringList{"Нет доступных тайловых сервисов", "-", "Настроить..."}));
    menu->actions().first()->trigger();
    EXPECT_EQ(none.messages,
              QStringList{"Нет доступных тайловых сервисов: Не найдено ни одного тайлового сервиса.\nОбратитесь к "
                          "документации пользователя для ознакомления с процедурой их добавления."});

    // Written straight to disk, past the editor's rule for names. The menu shows "a", the part
    // before the first dot, while the whole path to a.b.tab is opened, so the path cannot be made
    // from the entry's text.
    TmsTabFileExtension::write(user, connection(QStringLiteral("a.b")));
    TmsDataObjectOpenerExtension::rebuildMenu(menu, &core, &window);
    ASSERT_EQ(menuTexts(), (QStringList{"a", "-", "Настроить..."}));
    menu->actions().first()->trigger();
    EXPECT_EQ(window.opened, QStringList{user.absoluteFilePath("a.b.tab")});

    // One folder for both: each file once.
    EXPECT_EQ(TmsDataObjectOpenerExtension::serviceFiles(user.path(), user.path() + QStringLiteral("/.")).size(), 1);
}

TEST_F(SourcesDialog, ConfiguringAddsAServiceTheMenuListsAndOpensTheOneChosen)
{
    TmsDataObjectOpenerExtension::rebuildMenu(menu, &core, &window);
    // Add, then close: the menu is rebuilt inside its own entry's signal.
    Answers answers([&](const gui::DialogRequest &request) {
        // Both dialogs are answered by this one function: the click on btnAdd opens the editor
        // from within it, and the nested call takes the second branch. For a modal dialog the
        // request's text is its object name.
        if (request.text == QLatin1String("TmsSourcesDialog")) {
            auto *dialog = shown<TmsSourcesDialog>();
            field<QPushButton>(dialog, "btnAdd")->click();
            dialog->close();
            return 0;
        }
        return acceptEditor(QStringLiteral("Added"));
    });
    // The last action is the one that configures. The trigger returns after the dialog has closed,
    // so the menu can be checked right away.
    menu->actions().last()->trigger();
    EXPECT_EQ(menuTexts(), (QStringList{"Added", "-", "Настроить..."}));
    EXPECT_TRUE(window.opened.isEmpty());
    // Carries out pending deleteLater() calls, which wait for an event loop that does not run
    // here, so nothing left over from the first pass is met in the second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // "Открыть" accepts: the chosen file opens, the menu stays.
    const QList<QAction *> actions = menu->actions();
    Answers open([&](const gui::DialogRequest &) {
        auto *dialog = shown<TmsSourcesDialog>();
        field<QPushButton>(dialog, "btnOpen")->click();
        // The button sets the dialog's result, and passing it on as the answer makes the caller
        // see an accepted dialog. Nothing was changed this time, so the menu keeps its actions.
        return dialog->result();
    });
    menu->actions().last()->trigger();
    EXPECT_EQ(window.opened, QStringList{user.absoluteFilePath("Added.tab")});
    EXPECT_EQ(menu->actions(), actions);
}

} // namespace

#include "ConnectionsTest.moc"
