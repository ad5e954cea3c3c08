/*
 * Makes chosen file operations fail, or kill the process, and checks what the callers report and
 * what is left on disk. The order is to arm an operation by number, run the code, then ask whether
 * the fault fired and how many operations were counted. The arming is kept outside the objects
 * under test, so a test that leaves it on could affect the next one.
 */
#include "norvia/utils/FaultInjection.h"
#include "norvia/utils/RandomFile.h"
#include "norvia/utils/TempFileCleanup.h"
#include "norvia/utils/TemporaryDir.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvia::utils;

namespace {

// Being a destructor, this also runs when a failed ASSERT returns early or an exception leaves the
// test.
struct Disarm
{
    ~Disarm() { fault::disarm(); }
};

void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Operations of each seam user; true when they succeeded. The armed one
// (at) is the case's own operation.
struct Case
{
    const char *name;
    // Counted from 1; the tests arm 0 to count operations without failing one.
    int at;
    std::function<bool(const QString &dir)> run;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"random file write", 1, [](const QString &dir) {
             // Nineteen bytes reach into a second page of 16. The flush belongs to the case
             // because a write may stay in the cache, where a disk error would not show yet.
             RandomFile f(dir + "/a.bin", 16);
             return f.open(QIODevice::ReadWrite) && f.write("0123456789abcdefXYZ") == 19 && f.flush();
         }},
        {"random file create", 1, [](const QString &dir) {
             RandomFile f(dir + "/new.bin", 16);
             return f.open(QIODevice::WriteOnly);
         }},
        {"random file resize", 1, [](const QString &dir) {
             RandomFile f(dir + "/a.bin", 16);
             return f.open(QIODevice::ReadWrite) && f.resize(3);
         }},
        {"random file sync", 1, [](const QString &dir) {
             RandomFile f(dir + "/a.bin", 16);
             return f.open(QIODevice::ReadWrite) && f.sync();
         }},
        {"temporary directory", 1, [](const QString &dir) { return TemporaryDir(QDir(dir)).isValid(); }},
        {"temporary directory removal", 2, [](const QString &dir) {
             // Armed at 2, so that the creation goes through and the removal is what fails.
             TemporaryDir t{QDir(dir)};
             return t.isValid() && t.remove();
         }},
        {"cleanup move aside", 2, [](const QString &dir) {
             // The test has already put an a.bin in dir, so the new file displaces one and there
             // is something to move aside.
             QDir(dir).mkdir("src");
             write(dir + "/src/a.bin", "new");
             try {
                 TempFileCleanup(QDir(dir + "/src"), QDir(dir)).execute();
                 return true;
             } catch (const std::exception &) {
                 // The cleanup reports failure by throwing; here that becomes the false the other
                 // cases return.
                 return false;
             }
         }},
    };
    return all;
}

} // namespace

TEST(FaultInjection, TheArmedOperationFailsAsAnIoErrorTheOthersGoThrough)
{
    Disarm disarm;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const QString dir = norvia::testing::newScratchDir();
        write(dir + "/a.bin", "old content");
        fault::arm(c.at, fault::Mode::Error);
        EXPECT_FALSE(c.run(dir));
        EXPECT_TRUE(fault::fired());
        EXPECT_FALSE(QFile::exists(dir + "/new.bin"));

        // Counting only: the same operation goes through.
        const QString again = norvia::testing::newScratchDir();
        write(again + "/a.bin", "old content");
        fault::arm(0);
        EXPECT_TRUE(c.run(again));
        // At least, not exactly: a case may go on to further operations after the one that was
        // armed above.
        EXPECT_GE(fault::count(), c.at);
        EXPECT_FALSE(fault::fired());
    }
}

TEST(FaultInjection, KillModeEndsTheProcessAtTheArmedOperationOnly)
{
    const QString dir = norvia::testing::newScratchDir();
    write(dir + "/a.bin", QByteArray(64, 'o'));
    const QString path = dir + "/a.bin";
    // Two runs of one page each: the second write is killed, the first is on disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Arming after the fork touches only the child's copy of the state; the parent stays
        // unarmed.
        fault::arm(2, fault::Mode::Kill);
        RandomFile f(path, 16);
        f.open(QIODevice::ReadWrite);
        f.write(QByteArray(16, 'a'));
        // Skipping bytes 16 to 31 leaves a clean page between the two changed ones, so they cannot
        // go out as a single write.
        f.seek(32);
        f.write(QByteArray(16, 'b'));
        f.flush();
        // Reached only if the kill did not happen; the parent then sees a normal exit and fails.
        // _exit also keeps the child from running the parent's exit handlers.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // Bytes 0 to 15 are new; 32 to 47, the killed write, are still old.
    EXPECT_EQ(read(path), QByteArray(16, 'a') + QByteArray(48, 'o'));
}

TEST(FaultInjection, UnarmedNothingIsCounted)
{
    fault::arm(0);
    // Counting is switched on and off again before any file is touched, so the operations below
    // must leave the count at 0.
    fault::disarm();
    const QString dir = norvia::testing::newScratchDir();
    RandomFile f(dir + "/x.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    ASSERT_TRUE(f.sync());
    EXPECT_EQ(fault::count(), 0);
}
