// Unsaved edits of a run that died come back from the table's log when the
// file opens again; a log that cannot be replayed stops the opening or
// leaves the table read-only; a read-only file gets no log.

#include "DocumentTestSupport.h"

#include <norvia/testing/ShippedCoordSystems.h>

#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>

#include <norvia/dp/Query.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/Menus.h>
#include <norvia/utils/Exceptions.h>

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QCoreApplication>

#include <unistd.h>

#include <csignal>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Plays a crash and the opening that follows it in separate processes. runChild() starts this same
// test program with a filter for one RecoveryChild test and passes the table's path in an
// environment variable; the child edits and kills itself, or opens a locked file without
// privileges, and the parent judges the exit code and the files left behind. The later tests put
// something that is no log in the log's place and check both answers to the warning.
const char *const EditChildVariable = "NORVIA_RECOVERY_EDIT_CHILD";
const char *const ReadOnlyChildVariable = "NORVIA_RECOVERY_READONLY_CHILD";

// Opens the table without a main window, for use in the child processes. The provider is static
// because the source is handed its address and the returned object is used after this function has
// ended.
dp::DataObjectPtr openTabDirectly(const QString &path, dp::AccessMode mode)
{
    tab::registerTabFamily();
    shippedFactory();
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path, mode), &provider);
    return source->openDataObject(nullptr);
}

// Reads one field of the first layer through GDAL, so that saved data is judged by a reader
// independent of the code under test. The values come back sorted; a file that cannot be opened
// gives an empty list.
QStringList gdalValues(const QString &path, const char *field)
{
    QStringList values;
    handles::GdalDataset ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds)
        return values;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        values << QString::fromUtf8(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, field)));
        // The caller owns the features that OGR_L_GetNextFeature returns and has to destroy them
        // one by one.
        OGR_F_Destroy(feature);
    }
    values.sort();
    return values;
}

// Returns the child's exit code, -1 if it did not start or finish within two minutes, and -SIGKILL
// for any death by crash. A prefix such as setpriv with its options becomes the program to start,
// and the test program moves into its arguments.
int runChild(const QString &filter, const char *variable, const QString &path, const QStringList &prefix = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), path);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = prefix;
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + filter;
    // The list is passed by reference, so the child gets it without the entry that takeFirst() has
    // removed as the program's name.
    child.start(arguments.takeFirst(), arguments);
    if (!child.waitForFinished(120000))
        return -1;
    return child.exitStatus() == QProcess::CrashExit ? -SIGKILL : child.exitCode();
}

} // namespace

// Run by the tests below in a child program of their own.
TEST(RecoveryChild, EditsATableAndDies)
{
    const QString path = qEnvironmentVariable(EditChildVariable);
    // In an ordinary run of the whole program the variable is unset and the test steps aside;
    // without this it would kill that run.
    if (path.isEmpty())
        GTEST_SKIP() << "runs as a child of the recovery test";
    const dp::DataObjectPtr object = openTabDirectly(path, dp::Access_ReadWrite);
    auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(
        MainWindowImpl::wrapAndRecover(object, QFileInfo(path), nullptr));
    ASSERT_NE(table, nullptr);
    const dp::TableSchema schema = table->tableSchema();
    dp::CursorPtr cursor = table->select(dp::QuerySelectAll(schema.names()));
    ASSERT_TRUE(cursor->moveNext());
    // A copy of the row that was read keeps its id, which is how the table knows which row to
    // modify; the new row below starts with an empty id.
    auto changed = std::make_shared<dp::Feature>(*cursor->item());
    changed->setAttribute(QStringLiteral("foo"), QStringLiteral("changed"));
    table->modifyFeature(changed);
    auto added = std::make_shared<dp::Feature>(schema, dp::FeatureId());
    added->setAttribute(QStringLiteral("joint_field"), 7);
    added->setAttribute(QStringLiteral("foo"), QStringLiteral("added"));
    // The geometry column is found by its type, so the test does not depend on its name or place
    // in the schema.
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
            added->setAttribute(i, QVariant::fromValue(serialization::SerializablePtr(
                                       std::make_shared<geometry::PointImpl>(table->coordSystem(), 1.5, 2.5))),
                                true);
    table->insertFeature(added);
    // SIGKILL cannot be caught: no destructor runs and nothing is saved, so the edits survive just
    // as far as the log already holds them.
    std::raise(SIGKILL);
}

TEST(RecoveryChild, OpensAReadOnlyFileSet)
{
    const QString path = qEnvironmentVariable(ReadOnlyChildVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs as an unprivileged child of the recovery test";
    // Makes sure that the lock holds for the user the child runs as; for root the file would still
    // count as writable.
    ASSERT_FALSE(QFileInfo(path).isWritable());
    const dp::DataObjectPtr object = openTabDirectly(path, dp::Access_ReadWrite);
    const dp::DataObjectPtr result = MainWindowImpl::wrapAndRecover(object, QFileInfo(path), nullptr);
    // The same object comes back, not a wrapper around it, although read-write access was asked
    // for.
    EXPECT_EQ(result, object);
    EXPECT_EQ(std::dynamic_pointer_cast<dp::TransactionalTable>(result), nullptr);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".hlog")));
}

TEST_F(DocumentWindowTest, EditsOfAKilledRunComeBackOnceAndSaveAsGdalReadsThem)
{
    const QString path = copyTabSet(QStringLiteral("first_table"), QStringLiteral("edited"));
    // The exact code matters: a failed assertion in the child would exit normally with 1 and a
    // skipped test with 0, and neither would leave the state this test needs.
    ASSERT_EQ(runChild(QStringLiteral("RecoveryChild.EditsATableAndDies"), EditChildVariable, path), -SIGKILL);
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral(".hlog")));

    NotificationLog notifications;
    ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
    const auto recovered = notifications.titled(QStringLiteral("Восстановление изменений"));
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_EQ(recovered.first().text(), QStringLiteral("Изменения в таблице edited.tab были восстановлены"));
    auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(
        impl()->dataCatalog()->allDataObjectRefs().first()->dataObject());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->hasChanges());
    // The sample row, now changed, and the added one.
    EXPECT_EQ(table->count(dp::QuerySelectAll()), 2u);

    table->saveChanges();
    // Once the edits are in the table itself the log has to go, or the next opening would replay
    // them a second time.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".hlog")));
    EXPECT_EQ(gdalValues(path, "foo"), (QStringList{QStringLiteral("added"), QStringLiteral("changed")}));
}

TEST_F(DocumentWindowTest, AReadOnlyFileSetOpensUnwrappedAndWritesNoLog)
{
    const QString path = copyTabSet(QStringLiteral("first_table"), QStringLiteral("locked"));
    // The folder becomes 0755, so another user can enter it but create no log there, and the files
    // become 0444. Both are needed, since the right to create a file belongs to the folder.
    QFile::setPermissions(data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (const QFileInfo &file : QDir(data.path()).entryInfoList({QStringLiteral("locked.*")}, QDir::Files))
        QFile::setPermissions(file.absoluteFilePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Permission bits bind nobody running as root: the check runs unprivileged.
    const QStringList asNobody{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                               QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};
    // A trial run of "test -x" as the unprivileged user shows beforehand whether setpriv works and
    // the program can be reached. For other users the first condition ends the check and no prefix
    // is used.
    if (getuid() == 0
        && QProcess::execute(asNobody.first(), asNobody.mid(1) + QStringList{QStringLiteral("test"), QStringLiteral("-x"),
                                                                            QCoreApplication::applicationFilePath()})
            != 0)
        GTEST_SKIP() << "the unprivileged user cannot reach the test program in this checkout";
    EXPECT_EQ(runChild(QStringLiteral("RecoveryChild.OpensAReadOnlyFileSet"), ReadOnlyChildVariable, path,
                       getuid() == 0 ? asNobody : QStringList()),
              0);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".hlog")));
}

namespace {

// Two ways in which the log's path can be taken: by a folder, which cannot be opened as a file, or
// by a file whose content is no edit log.
enum class Blocker { Folder, ForeignFile };

struct UnreplayableCase
{
    const char *name;
    Blocker blocker;
    // The button given to the warning: Abort stops the opening, Yes goes on read-only.
    int answer;
};

class UnreplayableLog : public DocumentWindowTest, public ::testing::WithParamInterface<UnreplayableCase>
{
};

} // namespace

TEST_P(UnreplayableLog, StopsTheOpeningOrLeavesTheTableReadOnly)
{
    const UnreplayableCase &c = GetParam();
    const QString path = copyTabSet(QStringLiteral("first_table"), QStringLiteral("blocked"));
    const QString log = path + QStringLiteral(".hlog");
    const QByteArray foreign("a file of the user's, not an edit log\n");
    if (c.blocker == Blocker::Folder) {
        ASSERT_TRUE(QDir().mkdir(log));
    } else {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(foreign);
    }
    dialogs.answer = [&c](const gui::DialogRequest &) {
        gui::DialogAnswer reply;
        reply.button = c.answer;
        return reply;
    };
    // openFile returns true for Abort as well, so the two outcomes are told apart by the catalog,
    // the map views and the recent files.
    ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
    const auto warning = dialogs.requestsTitled(QStringLiteral("Создание файла транзакций"));
    ASSERT_EQ(warning.size(), 1);
    EXPECT_EQ(warning.first().buttons, int(QMessageBox::Yes | QMessageBox::Abort));
    EXPECT_TRUE(warning.first().text.contains(QStringLiteral("Продолжить открытие этого файла в режиме только для чтения?")));

    auto *recent = qobject_cast<gui::RecentFilesMenu *>(
        gui->actionManager()->actionByName(QStringLiteral("RecentFilesMenu"))->menu());
    const auto refs = impl()->dataCatalog()->allDataObjectRefs();
    if (c.answer == QMessageBox::Abort) {
        EXPECT_TRUE(refs.isEmpty());
        EXPECT_TRUE(viewsOf<gui::MapView>(*windows()).isEmpty());
        EXPECT_FALSE(recent->files().contains(QFileInfo(path).absoluteFilePath()));
    } else {
        ASSERT_EQ(refs.size(), 1);
        auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(refs.first()->dataObject());
        // Unlike a file set that is itself locked, this table is still wrapped; the wrapper is
        // what refuses the edits.
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->accessMode(), dp::Access_ReadOnly);
        dp::CursorPtr cursor = table->select(dp::QuerySelectAll(table->tableSchema().names()));
        ASSERT_TRUE(cursor->moveNext());
        // The edit is a valid one on an existing row, so the exception can be put down to the
        // access mode and not to bad data.
        auto feature = std::make_shared<dp::Feature>(*cursor->item());
        feature->setAttribute(QStringLiteral("foo"), QStringLiteral("refused"));
        EXPECT_THROW(table->modifyFeature(feature), err::UnsupportedOperation);
        EXPECT_THROW(table->deleteFeature(feature->id()), err::UnsupportedOperation);
        EXPECT_FALSE(table->hasChanges());
    }
    // What stands in the log's place is left as it was.
    if (c.blocker == Blocker::Folder) {
        EXPECT_TRUE(QFileInfo(log).isDir());
    } else {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The content is compared byte for byte, because opening the file for writing could have
        // emptied it or appended to it while leaving it in place.
        EXPECT_EQ(file.readAll(), foreign);
    }
}

// Both blockers are paired with both answers. The last argument takes the test's suffix from the
// case's name, which has to be unique and free of spaces for GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Blockers, UnreplayableLog,
    ::testing::Values(UnreplayableCase{"FolderAbort", Blocker::Folder, QMessageBox::Abort},
                      UnreplayableCase{"FolderReadOnly", Blocker::Folder, QMessageBox::Yes},
                      UnreplayableCase{"ForeignFileAbort", Blocker::ForeignFile, QMessageBox::Abort},
                      UnreplayableCase{"ForeignFileReadOnly", Blocker::ForeignFile, QMessageBox::Yes}),
    [](const ::testing::TestParamInfo<UnreplayableCase> &param) { return std::string(param.param.name); });
