// Seeded random inserts, deletes and reopenings checked against an in-memory
// map of live objects. The steps are long enough to pack and split object
// blocks, split the root, dissolve underfull nodes and reuse freed blocks.

#include "OurWriter.h"

#include <norvia/testing/TestSupport.h>

#include <map>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

// One parameter set: name becomes part of the test's name, properties is the raw byte passed to
// MapTreeProperties, and seed fixes both the shapes and the sequence of steps.
struct ModelCase
{
    const char *name;
    int properties;
    unsigned seed;
};

class SpatialModel : public ::testing::TestWithParam<ModelCase>
{
};

// Compares the file with the model in two independent ways, through window queries and by fetching
// each live id directly. A failed ASSERT only leaves this function, so callers have to look at
// HasFatalFailure themselves.
void expectMatchesModel(SpatialFile &file, const std::map<int, Shape> &model, unsigned seed)
{
    std::vector<Shape> shapes;
    for (const auto &kv : model)
        shapes.push_back(kv.second);
    // The model holds live shapes only, so the set of deleted ids given to bruteForce is empty.
    for (const Window &w : randomWindows(15, seed))
        ASSERT_EQ(ourWindow(file, w), bruteForce(shapes, {}, w.x0, w.y0, w.x1, w.y1));
    for (const auto &[fid, s] : model) {
        ASSERT_EQ(file.moveToObjId(fid), 0) << fid;
        auto obj = ObjHeader::newObj(GeomType(file.curObjType()), fid);
        ASSERT_TRUE(obj && obj->readObj(*file.curObjBlock()) == 0) << fid;
        ASSERT_EQ(obj->mbr, gridBounds(file, s)) << fid;
    }
}

TEST_P(SpatialModel, RandomStepsAgreeWithModel)
{
    const ModelCase c = GetParam();
    const QString dir = norvia::testing::newScratchDir();
    const QByteArray path = (dir + "/model.map").toUtf8();
    std::mt19937 rng(c.seed);
    // The three phases take 8,000 steps. An insert step that finds the pool of 6,000 used up does
    // nothing.
    const auto pool = randomShapes(6000, c.seed);
    std::map<int, Shape> model;
    // Only ever rises, so the id of a deleted object is not given out again.
    int nextFid = 1;

    auto file = std::make_unique<SpatialFile>();
    ASSERT_EQ(file->open(path.constData(), QIODevice::WriteOnly), 0);
    file->setOrvexBounds({0, 0, PlaneSize, PlaneSize});
    file->setMapTreeProperties(rtree::MapTreeProperties(uint8_t(c.properties)));

    MapFacts facts;
    size_t mostIndexBlocks = 0;
    int deepest = 0;
    // Size once the file has been thinned out. After the refill it may be larger by at most 8 *
    // 512 = 4,096 bytes.
    qint64 sizeBeforeRefill = 0;
    // Closes the file, checks it on disk, then opens it in a new SpatialFile and compares that
    // with the model. An ASSERT in here returns from the lambda alone, which is why each call is
    // followed by a HasFatalFailure test.
    const auto reopen = [&] {
        ASSERT_EQ(file->close(), 0);
        expectInvariants(QString::fromUtf8(path), &facts);
        ASSERT_EQ(facts.liveRecords.size(), model.size());
        mostIndexBlocks = std::max(mostIndexBlocks, facts.indexBlocks.size());
        deepest = std::max(deepest, facts.depth);
        file = std::make_unique<SpatialFile>();
        ASSERT_EQ(file->open(path.constData(), QIODevice::ReadWrite), 0);
        // Set again after each opening, so that later inserts keep using the mode of this case.
        file->setMapTreeProperties(rtree::MapTreeProperties(uint8_t(c.properties)));
        // The window seed comes from the same generator as the steps. An additional draw anywhere
        // would change every step after it.
        expectMatchesModel(*file, model, rng());
        file->resetReading();
    };
    // Phases: fill, thin out to a tenth, refill; deletes interleave throughout.
    const struct
    {
        int steps;
        int deletePercent;
    } phases[] = {{2500, 10}, {3000, 95}, {2500, 20}};
    for (const auto &phase : phases) {
        if (&phase == &phases[2])
            sizeBeforeRefill = QFileInfo(QString::fromUtf8(path)).size();
        for (int step = 0; step < phase.steps; ++step) {
            // With an empty model the first condition ends the test, so no random number is drawn
            // and the step inserts.
            const bool remove = !model.empty() && int(rng() % 100) < phase.deletePercent;
            if (remove) {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                // The step before may have been an insert, after which moveToObjId is refused
                // until the reset.
                file->resetReading();
                ASSERT_EQ(file->moveToObjId(it->first), 0) << it->first;
                ASSERT_EQ(file->markAsDeleted(), 0) << it->first;
                model.erase(it);
            } else if (nextFid <= int(pool.size())) {
                // Ids count from 1 and the pool from 0, so id 1 is pool[0].
                const Shape s = pool[size_t(nextFid - 1)];
                ASSERT_EQ(writeOne(*file, s), 0) << s.fid;
                model[s.fid] = s;
                ++nextFid;
            }
            // Fires at steps 799, 1599 and 2399, so each phase is reopened three times on the way
            // and once more at its end.
            if (step % 800 == 799) {
                reopen();
                if (HasFatalFailure())
                    return;
            }
        }
        reopen();
        if (HasFatalFailure())
            return;
        // Compared with the largest index seen at any reopening so far, since thinning out has to
        // give index blocks back.
        if (&phase == &phases[1]) {
            EXPECT_LT(facts.indexBlocks.size(), mostIndexBlocks) << "no node was dissolved";
        }
    }
    EXPECT_GE(deepest, 4) << "the root was split only once or never";
    // Freed blocks come back before the file grows.
    EXPECT_LE(QFileInfo(QString::fromUtf8(path)).size(), sizeBeforeRefill + 8 * 512);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpatialModel,
                         ::testing::Values(ModelCase{"Free", 0x0E, 1}, ModelCase{"Lazy", 0x00, 2},
                                           ModelCase{"BestFit", 0x1B, 3}, ModelCase{"Best", 0x01, 4}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
