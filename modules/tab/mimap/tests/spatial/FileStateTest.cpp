// Where an open MAP file stands between reads, writes and the disk, and the
// guards that give fetched blocks back to the file's storage.

#include "OurWriter.h"

#include <norvia/testing/TestSupport.h>

#include <functional>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

using State = SpatialFile::State;

// Used in failure messages; a value without a case gives a question mark.
const char *stateName(State s)
{
    switch (s) {
    case State::Clean: return "Clean";
    case State::Reading: return "Reading";
    case State::Writing: return "Writing";
    case State::Modified: return "Modified";
    case State::ModifiedReading: return "ModifiedReading";
    case State::Failed: return "Failed";
    }
    return "?";
}

// One operation on the shared file. The state is compared whether or not the operation succeeds,
// so a refused call is also held to the state named here.
struct Step
{
    const char *what;
    // Returns 0 for success, as the SpatialFile calls do; any other value counts as failure.
    std::function<int(SpatialFile &)> run;
    bool succeeds;
    State after;
};

const Shape First{1, 100, 100, 200, 200};
// Equal minimum and maximum make this one a point, while First and Third are squares with sides of
// 100.
const Shape Second{2, 5000, 5000, 5000, 5000};
const Shape Third{3, 9000, 9000, 9100, 9100};

TEST(FileState, ReadsAndWritesMoveThroughTheStates)
{
    const QByteArray path = (norvia::testing::newScratchDir() + "/states.map").toUtf8();
    {
        // Creates a file with one object on disk, so that the steps below start from an existing
        // file opened for update.
        SpatialFile file;
        ASSERT_EQ(file.open(path.constData(), QIODevice::WriteOnly), 0);
        EXPECT_EQ(file.state(), State::Modified) << "a new file waits for its header";
        file.setOrvexBounds({0, 0, PlaneSize, PlaneSize});
        ASSERT_EQ(writeOne(file, First), 0);
        ASSERT_EQ(file.close(), 0);
    }
    SpatialFile file;
    ASSERT_EQ(file.open(path.constData(), QIODevice::ReadWrite), 0);
    EXPECT_EQ(file.state(), State::Clean);

    // The order matters, because each step starts in the state the previous one left. Reading is
    // refused while Writing, until resetReading ends the write; object 2, written in the first
    // step, can then be read. A sync clears the pending changes but keeps a reading position:
    // ModifiedReading becomes Reading, whereas Writing becomes Clean.
    const std::vector<Step> steps = {
        {"write", [](SpatialFile &f) { return writeOne(f, Second); }, true, State::Writing},
        {"read while writing", [](SpatialFile &f) { return f.moveToObjId(1); }, false, State::Writing},
        {"end the write", [](SpatialFile &f) { f.resetReading(); return 0; }, true, State::Modified},
        {"read after changes", [](SpatialFile &f) { return f.moveToObjId(2); }, true, State::ModifiedReading},
        {"sync", [](SpatialFile &f) { return f.syncToDisk(); }, true, State::Reading},
        {"write after reading", [](SpatialFile &f) { return writeOne(f, Third); }, true, State::Writing},
        {"sync the write", [](SpatialFile &f) { return f.syncToDisk(); }, true, State::Clean},
        {"sync with nothing to write", [](SpatialFile &f) { return f.syncToDisk(); }, true, State::Clean},
        {"close", [](SpatialFile &f) { return f.close(); }, true, State::Clean},
        {"write after close", [](SpatialFile &f) { return writeOne(f, Shape{4, 10, 10, 10, 10}); }, false,
         State::Clean},
    };
    for (const Step &s : steps) {
        const int status = s.run(file);
        EXPECT_EQ(status == 0, s.succeeds) << s.what;
        EXPECT_EQ(file.state(), s.after) << s.what << ": " << stateName(file.state());
    }

    // A second SpatialFile has none of the first one's blocks in memory, so what it finds must
    // have reached the disk.
    SpatialFile back;
    ASSERT_EQ(back.open(path.constData(), QIODevice::ReadOnly), 0);
    // Shapes 1, 2 and 3 were stored; the write of shape 4 came after the close and was refused, so
    // it must not raise the highest id.
    EXPECT_EQ(back.maxObjId(), 3);
    for (int id : {1, 2, 3}) {
        ASSERT_EQ(back.moveToObjId(id), 0) << id;
        EXPECT_NE(back.curObjType(), GeomNone) << id;
    }
}

// Reading after a write leaves the file reading, but the header the write
// changed must still reach the disk when the file closes.
TEST(FileState, ChangesReadBackBeforeCloseAreSyncedOnClose)
{
    const QByteArray path = (norvia::testing::newScratchDir() + "/reading.map").toUtf8();
    {
        SpatialFile file;
        ASSERT_EQ(file.open(path.constData(), QIODevice::WriteOnly), 0);
        file.setOrvexBounds({0, 0, PlaneSize, PlaneSize});
        ASSERT_EQ(writeOne(file, First), 0);
        ASSERT_EQ(file.close(), 0);
    }
    {
        SpatialFile file;
        ASSERT_EQ(file.open(path.constData(), QIODevice::ReadWrite), 0);
        ASSERT_EQ(writeOne(file, Third), 0);
        // Ends the write. Without it the move to object 1 would be refused, as in the state table
        // above.
        file.resetReading();
        ASSERT_EQ(file.moveToObjId(1), 0);
        // Confirms that the close below really starts with unsaved changes and a read in progress,
        // the combination under test.
        EXPECT_EQ(file.state(), State::ModifiedReading);
        ASSERT_EQ(file.close(), 0);
    }
    SpatialFile back;
    ASSERT_EQ(back.open(path.constData(), QIODevice::ReadOnly), 0);
    // First and Third are both squares and count as regions. A count of 1 would be the header from
    // before the second write.
    EXPECT_EQ(back.headerBlock()->regionCount, 2) << "the header of the write was lost";
    expectInvariants(QString::fromUtf8(path));
}

TEST(BlockGuard, GivesTheBlockBackExactlyOnce)
{
    struct Case
    {
        const char *what;
        std::function<void(BlockStorage &, BlockGuard<RawBlock> &)> act;
        // Blocks from the guard's side that remain once it is gone, not counting the bystander.
        size_t leftInStorage;
    };
    // The storage owns the block; the guard holds only the pointer that add returns and the duty
    // to release it.
    const auto fetch = [](BlockStorage &storage) {
        return BlockGuard<RawBlock>(storage, storage.add(std::make_unique<RawBlock>(QIODevice::ReadOnly, true)));
    };
    // Only take gives up that duty, which is why its block stays behind. In the moved case other
    // releases the block when the lambda ends, and the emptied guard must not do so again.
    // Assigning over a guard has to release the block it held, even when the new one holds null.
    const std::vector<Case> cases = {
        {"dropped", [](BlockStorage &, BlockGuard<RawBlock> &) {}, 0},
        {"taken", [](BlockStorage &, BlockGuard<RawBlock> &g) { g.take(); }, 1},
        {"reset twice", [](BlockStorage &, BlockGuard<RawBlock> &g) { g.reset(); g.reset(); }, 0},
        {"moved on", [](BlockStorage &, BlockGuard<RawBlock> &g) { BlockGuard<RawBlock> other = std::move(g); }, 0},
        {"replaced", [&](BlockStorage &s, BlockGuard<RawBlock> &g) { g = fetch(s); }, 0},
        {"failed fetch", [](BlockStorage &s, BlockGuard<RawBlock> &g) { g = BlockGuard<RawBlock>(s, nullptr); }, 0},
    };
    for (const Case &c : cases) {
        // A new storage for each case keeps blocks left by one out of the next one's count.
        BlockStorage storage;
        // One block the guard does not hold: a guard must never release it.
        RawBlock *bystander = storage.add(std::make_unique<RawBlock>(QIODevice::ReadOnly, true));
        {
            // The inner scope destroys the guard before the storage is examined, so its destructor
            // is part of what is tested.
            BlockGuard<RawBlock> guard = fetch(storage);
            c.act(storage, guard);
        }
        EXPECT_TRUE(storage.contains(bystander)) << c.what;
        // The added 1 is the bystander: the taken case expects 2 blocks, the others 1.
        EXPECT_EQ(storage.size(), c.leftInStorage + 1) << c.what;
    }
}

} // namespace
