// The session workspace: closing with data open writes it and it reopens
// the same windows; a session file that cannot be written never keeps the
// window from closing.

#include "../documents/DocumentTestSupport.h"

#include <QDir>
#include <QFile>

using namespace norvia;
using namespace norvia::testing;

using SessionWorkspace = DocumentWindowTest;

TEST_F(SessionWorkspace, ClosingWithDataWritesTheSessionThatReopensIt)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::TableOnly));
    settle();
    const QString session = impl()->defaultWorkspaceFileName();
    QFile::remove(session);
    ASSERT_TRUE(window->close());
    ASSERT_TRUE(QFile::exists(session));

    TearDown();
    SetUp();
    settle();
    impl()->openWorkspace(session);
    settle();
    EXPECT_EQ(windows()->subWindows().size(), 2);
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 2);
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
}

TEST_F(SessionWorkspace, ASessionFileThatCannotBeWrittenStillLetsTheWindowClose)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    const QString session = impl()->defaultWorkspaceFileName();
    QFile::remove(session);
    // A folder in the session file's place: the save fails.
    ASSERT_TRUE(QDir().mkpath(session));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFileInfo(session).isDir());
    QDir(session).removeRecursively();
}
