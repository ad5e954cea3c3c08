/*
 * Exercises the user's tree of named branches, whose entries pair source data with a description
 * and, where one can be made, a coordinate system. The tests fill a tree from XML or by calls,
 * then read back a copy of its data and the change signals it sent. They also cover saving,
 * comparing two trees and finding an entry by clause text. Files go to scratch folders, and failed
 * loads and saves must throw without harming what is already there.
 */
#include "../support/ShippedFactory.h"

#include "norvia/cs/UserCoordSystem.h"

#include <norvia/Logger.h>
#include <norvia/testing/TestSupport.h>

#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;
using SD = CoordSystem::SourceData;

namespace {

const SD kUtm37{CoordSystem::Prj, QStringLiteral("Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0")};
const SD kGk7{CoordSystem::Prj, QStringLiteral("Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0")};
const SD kMerc{CoordSystem::Epsg, QStringLiteral("3857")};

// Collects the reader's edge cases: type names in either case, a branch without a name, an entry
// without a description, a comment between entries, a foreign element and a repeated branch name.
// It must yield three branches: the foreign element adds none, and the two called Mine are not
// merged.
const QByteArray kFixture = R"(<?xml version="1.0"?>
<orvex>
  <branch>
    <cs type="PRJ" str='Earth Projection 8, 104, "m", 39, 0, 0.9996, 500000, 0'/>
    <cs type="epsg" str="3857" desc="Web"/>
    <!-- reading of this branch stops here -->
    <cs type="epsg" str="4326" desc="never read"/>
  </branch>
  <other/>
  <branch name="Mine"><cs type="prj" str='Earth Projection 8, 1001, "m", 39, 0, 1, 7500000, 0' desc="GK 7"/></branch>
  <branch name="Mine"/>
</orvex>
)";

// Uses the default file name, so a tree given just the folder finds the file. The file object
// closes on return, which flushes the bytes before the caller reads them.
QString writeFixture(const QByteArray &bytes)
{
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(UserCoordSystem::DefaultFileName);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The signal's first argument carries the reason, which the spy stored as a QVariant.
int operationOf(const QList<QVariant> &signal) { return signal[0].value<UserCoordSystemUpdateReason>().operation(); }

class UserSystems : public ShippedFactoryTest
{
protected:
    void SetUp() override
    {
        ShippedFactoryTest::SetUp();
        // A signal spy records arguments by their meta type, so the type is registered before a
        // test creates one.
        qRegisterMetaType<UserCoordSystemUpdateReason>();
    }
};

} // namespace

TEST_F(UserSystems, LoadsBranchesWithDefaultsAndStopsAtAComment)
{
    const QFileInfo file(writeFixture(kFixture));
    UserCoordSystem tree{QDir(file.absolutePath())};
    QSignalSpy changed(&tree, &UserCoordSystem::contentChanged);
    tree.loadFromFile(false);
    // A load sends one signal for the whole file, not one per entry.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(operationOf(changed[0]), UserCoordSystemUpdateReason::Loaded);
    const UserCoordSystem::CsDataTypeList branches = tree.data();
    ASSERT_EQ(branches.size(), 3);
    EXPECT_EQ(branches[0].name, QStringLiteral("Каталог"));
    // The comment ends the reading of its own branch after two entries; the branches behind it are
    // still read.
    ASSERT_EQ(branches[0].entries.size(), 2);
    EXPECT_EQ(branches[0].entries[0].description, QStringLiteral("Без имени"));
    ASSERT_TRUE(branches[0].entries[0].coordSystem());
    // The placeholder description belongs to the entry; the system itself keeps an empty one.
    EXPECT_EQ(branches[0].entries[0].coordSystem()->description(), QString());
    EXPECT_EQ(branches[0].entries[1].coordSystem()->description(), QStringLiteral("Web"));
    // Of two branches with the same name, at 1 and 2, the first is returned.
    EXPECT_EQ(tree.keyIndex(QStringLiteral("Mine")), 1);
    EXPECT_TRUE(tree.hasValue(kGk7));
    EXPECT_FALSE(tree.hasValue(SD{CoordSystem::Epsg, QStringLiteral("4326")}));
    EXPECT_EQ(tree.description(kGk7), QStringLiteral("GK 7"));
    EXPECT_TRUE(tree.getCoordSystem(kMerc));
    EXPECT_TRUE(tree.hasCoordSystem(factory().createFromPrj(kGk7.text)));
}

TEST_F(UserSystems, ChangesAddressTheFirstBranchAndSignal)
{
    UserCoordSystem tree;
    QSignalSpy changed(&tree, &UserCoordSystem::contentChanged);
    // The same branch and source data address the same entry, so the second call renames it
    // instead of adding another. The same data under B is a separate entry. The four calls
    // therefore leave two entries in A and one in B.
    tree.setCoordSystem(QStringLiteral("A"), kUtm37, QStringLiteral("first"));
    tree.setCoordSystem(QStringLiteral("A"), kUtm37, QStringLiteral("renamed"));
    tree.setCoordSystem(QStringLiteral("B"), kUtm37, QString());
    tree.setCoordSystem(QStringLiteral("A"), kMerc, QStringLiteral("web"));
    ASSERT_EQ(changed.count(), 4);
    for (const QList<QVariant> &signal : changed)
        EXPECT_EQ(operationOf(signal), UserCoordSystemUpdateReason::Changed);
    UserCoordSystem::CsDataTypeList branches = tree.data();
    ASSERT_EQ(branches.size(), 2);
    ASSERT_EQ(branches[0].entries.size(), 2);
    EXPECT_EQ(branches[0].entries[0].description, QStringLiteral("renamed"));
    // A rename has to reach the system held by the entry too, not just the entry's own
    // description.
    EXPECT_EQ(branches[0].entries[0].coordSystem()->description(), QStringLiteral("renamed"));

    changed.clear();
    // A missing branch and a missing entry are both answered with false, and neither sends a
    // signal.
    EXPECT_FALSE(tree.removeCoordSystem(QStringLiteral("C"), kUtm37));
    EXPECT_FALSE(tree.removeCoordSystem(QStringLiteral("B"), kMerc));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(tree.removeCoordSystem(QStringLiteral("B"), kUtm37));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(operationOf(changed[0]), UserCoordSystemUpdateReason::Removed);
    ASSERT_EQ(tree.data().size(), 2);
    // Removing the last entry leaves its branch in the tree, empty.
    EXPECT_TRUE(tree.data()[1].entries.isEmpty());
}

TEST_F(UserSystems, SaveAndLoadRoundTrip)
{
    UserCoordSystem tree;
    tree.setCoordSystem(QStringLiteral("A"), kUtm37, QStringLiteral("utm"));
    // No system can be made from this entry, yet its type and text must survive the round trip.
    tree.setCoordSystem(QStringLiteral("A"), SD{CoordSystem::Unknown, QStringLiteral("what")}, QStringLiteral("odd"));
    // Adding an entry and removing it again is how the test gets an empty branch to save.
    tree.setCoordSystem(QStringLiteral("Empty"), kMerc, QString());
    tree.removeCoordSystem(QStringLiteral("Empty"), kMerc);
    // The folder sub does not exist yet, so the first save has to create it.
    const QFileInfo file(QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("sub/UserCoordSystem.xml")));
    tree.saveToFile(file, false);
    try {
        // With false as the second argument, an existing file is refused instead of overwritten.
        tree.saveToFile(file, false);
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Файл 'UserCoordSystem.xml' существует"));
    }
    QFile raw(file.absoluteFilePath());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&raw));
    // Steps from the root to the first branch, to its first entry, then to the second, the one of
    // unknown type.
    const QDomElement second = document.documentElement().firstChildElement().firstChildElement().nextSiblingElement();
    EXPECT_EQ(second.attribute(QStringLiteral("type")), QStringLiteral("unknown"));
    // The empty branch is written as an element without children, which lets it come back on
    // loading.
    EXPECT_TRUE(document.documentElement().lastChildElement().firstChild().isNull());

    UserCoordSystem loaded;
    loaded.loadFromFile(file, false);
    const UserCoordSystem::CsDataTypeList branches = loaded.data();
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(branches[1].name, QStringLiteral("Empty"));
    ASSERT_EQ(branches[0].entries.size(), 2);
    EXPECT_EQ(branches[0].entries[0].data, kUtm37);
    EXPECT_EQ(branches[0].entries[0].description, QStringLiteral("utm"));
    EXPECT_EQ(branches[0].entries[1].data.type, CoordSystem::Unknown);
    EXPECT_EQ(branches[0].entries[1].data.text, QStringLiteral("what"));
    EXPECT_EQ(branches[0].entries[1].coordSystem(), nullptr);

    // Only the entry without a system differs from itself.
    const UserCoordSystem::CsDataTypeList self = UserCoordSystem::difference(loaded, loaded);
    ASSERT_EQ(self.size(), 1);
    ASSERT_EQ(self[0].entries.size(), 1);
    EXPECT_EQ(self[0].entries[0].data.text, QStringLiteral("what"));
    // The result holds what the second tree has and the first lacks. The branch Empty has no
    // entries to report, so one branch with two entries remains.
    const UserCoordSystem::CsDataTypeList diff = UserCoordSystem::difference(UserCoordSystem(), loaded);
    ASSERT_EQ(diff.size(), 1);
    EXPECT_EQ(diff[0].entries.size(), 2);
}

TEST_F(UserSystems, MissingAndBrokenFilesKeepTheTree)
{
    UserCoordSystem tree{QDir(norvia::testing::newScratchDir())};
    tree.setCoordSystem(QStringLiteral("A"), kUtm37, QStringLiteral("utm"));
    QSignalSpy changed(&tree, &UserCoordSystem::contentChanged);
    // With true, a missing file is no error: the signal is still sent and the entries stay.
    tree.loadFromFile(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tree.data().size(), 1);
    try {
        tree.loadFromFile(false);
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Не могу открыть файл 'UserCoordSystem.xml'"));
    }

    // A file that does not parse is reported, and the next save cannot erase what the user had.
    const QFileInfo broken(writeFixture("<orvex><branch name=\"A\"><cs type=\"prj\""));
    // This file opens but ends inside a tag, so the failure comes from parsing; the entry set
    // earlier must still be there.
    EXPECT_THROW(tree.loadFromFile(broken, false), std::logic_error);
    ASSERT_EQ(tree.data().size(), 1);
    EXPECT_EQ(tree.data()[0].entries.size(), 1);
}

TEST_F(UserSystems, FailedSaveIsReported)
{
    const QDir dir(norvia::testing::newScratchDir());
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(dir.mkdir(QStringLiteral("taken")));
    UserCoordSystem tree;
    tree.setCoordSystem(QStringLiteral("A"), kUtm37, QStringLiteral("utm"));
    // A file in place of the folder, and a folder in place of the file.
    for (const QString &path : {dir.filePath(QStringLiteral("blocker/UserCoordSystem.xml")), dir.filePath(QStringLiteral("taken"))}) {
        SCOPED_TRACE(path.toStdString());
        try {
            // Overwriting is allowed here, so the exception must come from failing to create the
            // file, not from the check for an existing one.
            tree.saveToFile(QFileInfo(path), true);
            ADD_FAILURE() << "the save reported success";
        } catch (const std::logic_error &e) {
            // Just the fixed start of the message is compared, because the two cases use different
            // paths.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Не могу создать файл \"")));
        }
    }
    // The failed save must not have replaced the folder with a file.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
}

TEST_F(UserSystems, ClauseLookUpComparesBounds)
{
    const SD bounded{CoordSystem::Prj, kUtm37.text + QStringLiteral(" Bounds (0, 0) (1000000, 9000000)")};
    UserCoordSystem tree;
    // The other projection goes in first, so a look-up that simply returned the first entry would
    // fail.
    tree.setCoordSystem(QStringLiteral("A"), kGk7, QStringLiteral("gk"));
    tree.setCoordSystem(QStringLiteral("A"), bounded, QStringLiteral("bounded utm"));
    // The CoordSys prefix is accepted although the stored text does not have it.
    EXPECT_EQ(tree.testStringValue(QStringLiteral("CoordSys ") + bounded.text).description, QStringLiteral("bounded utm"));
    // The projection is the same, but the upper x bound is 2000000 instead of 1000000, which is
    // enough for no match. A miss is an entry of unknown type, not an exception.
    EXPECT_EQ(tree.testStringValue(kUtm37.text + QStringLiteral(" Bounds (0, 0) (2000000, 9000000)")).data.type,
              CoordSystem::Unknown);
    // Text that is not in the clause notation ends the same way, with an entry whose text is
    // empty.
    EXPECT_EQ(tree.testStringValue(QStringLiteral("+proj=longlat")).data.text, QString());
}
