// The label policy and layout words: each field sits at its bits, a change
// touches no neighbour, and values out of range are clamped or masked.

#include <norvia/render/Labels.h>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia::render;

namespace {

// Builds a mask of `count` ones starting at bit `first`: bitsOf(5, 2) is (4 - 1) << 5 = 96, that
// is bits 5 and 6. `count` has to stay below 64, because shifting a 64-bit value by its full width
// is undefined.
quint64 bitsOf(int first, int count)
{
    return ((quint64(1) << count) - 1) << first;
}

template <class Word>
struct FieldCase
{
    const char *name;
    int first;
    int count;
    // Takes a plain int so that one table can drive setters of different argument types; each
    // row's lambda does the conversion.
    std::function<void(Word &, int)> set;
    int given;   // a value out of range or to be masked
    quint64 kept; // what the field holds then
};

template <class Word>
void checkFields(const std::vector<FieldCase<Word>> &cases)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 mask = bitsOf(c.first, c.count);
        Word word;
        // Starting from all ones shows a setter that clears bits beside its field, or that only
        // ors its value in and so cannot get back to 0. The second round starts from zero and
        // shows the opposite: stray bits set outside the field.
        word.setWord(~quint64(0));
        c.set(word, 0);
        EXPECT_EQ(word.word(), ~mask) << "clearing the field alone";
        word.setWord(0);
        c.set(word, c.given);
        EXPECT_EQ(word.word() & ~mask, 0u) << "no neighbour set";
        EXPECT_EQ((word.word() & mask) >> c.first, c.kept);
    }
}

} // namespace

TEST(LabelWords, PolicyFieldsSitAtTheirBits)
{
    using P = LabelPlacementPolicy;
    // Clears all sections before setting the wanted ones, since each call changes just the
    // sections it names. Without the first call, a value of 0 would name no section and leave a
    // word of all ones as it was.
    const auto mask = [](P &p, int bits) {
        p.setVisibleInCollection(EveryMask, false);
        p.setVisibleInCollection(LabelSectionMask(bits & EveryMask), true);
    };
    // The word type is spelled out because it cannot be deduced from a braced list.
    checkFields<P>({
        {"collection sections", 0, 3, mask, 5, 5},
        {"duplicates", 5, 2, [](P &p, int v) { p.setDuplicates(P::Duplicates(v)); }, 3, 3},
        {"curve clip", 23, 1, [](P &p, int v) { p.setClipPolicy(P::ClipSection::ClipSectionCurve, P::ClipPolicy(v)); }, 1, 1},
        {"area clip", 24, 1, [](P &p, int v) { p.setClipPolicy(P::ClipSection::ClipSectionArea, P::ClipPolicy(v)); }, 1, 1},
        {"collection clip", 25, 1,
         [](P &p, int v) { p.setClipPolicy(P::ClipSection::ClipSectionCollection, P::ClipPolicy(v)); }, 1, 1},
        // Stored plus 411, clamped to 0..511.
        {"overhang", 26, 9, [](P &p, int v) { p.setOverhang(v - P::OverhangBias); }, 700, 511},
        {"overlap", 35, 2, [](P &p, int v) { p.setOverlapBits(v); }, 7, 3},
    });
    P policy;
    // -1000 + 411 is below 0, so 0 is stored and reads back as 0 - 411 = -411; 500 + 411 = 911 is
    // cut to 511 and reads back as 100.
    policy.setOverhang(-1000);
    EXPECT_EQ(policy.overhang(), -411);
    policy.setOverhang(500);
    EXPECT_EQ(policy.overhang(), 100);
}

TEST(LabelWords, LayoutFieldsSitAtTheirBits)
{
    using L = LabelLayout;
    // These three return a setter bound to one section. The section is captured by value because
    // the setter outlives the call that made it.
    const auto edges = [](LabelSection s) { return [s](L &l, int v) { l.setAnchorEdges(s, Qt::Edges(v)); }; };
    const auto x = [](LabelSection s) { return [s](L &l, int v) { l.setXOffset(s, v); }; };
    const auto y = [](LabelSection s) { return [s](L &l, int v) { l.setYOffset(s, v); }; };
    // Offsets of 150 tell clamping from masking: seven bits would keep 150 - 128 = 22, while the
    // setter stores 100. Likewise a line position of 7 becomes 2, although its two bits could hold
    // 3.
    checkFields<L>({
        {"point edges", 0, 4, edges(LabelSection::Point), 12, 12},
        {"line edges", 4, 4, edges(LabelSection::Line), 5, 5},
        {"area edges", 8, 4, edges(LabelSection::Area), 3, 3},
        {"line position", 12, 2, [](L &l, int v) { l.setLinePosition(v); }, 7, 2},
        {"area position", 14, 2, [](L &l, int v) { l.setAreaPosition(v); }, 5, 1},
        {"area interior", 16, 1, [](L &l, int v) { l.setAreaInterior(v); }, 3, 1},
        {"line alignment", 19, 2, [](L &l, int v) { l.setLineAlignment(v); }, 2, 2},
        {"point x offset", 21, 7, x(LabelSection::Point), 150, 100},
        {"point y offset", 28, 7, y(LabelSection::Point), 150, 100},
        {"line y offset", 35, 7, y(LabelSection::Line), 99, 99},
        {"area x offset", 42, 7, x(LabelSection::Area), 150, 100},
        {"area y offset", 49, 7, y(LabelSection::Area), 100, 100},
        {"keep direction", 56, 3, [](L &l, int v) { l.setKeepDirection(v); }, 2, 2},
    });
    L layout;
    // Negative values stop at 0 instead of wrapping into the field, where the low seven bits of -5
    // would read as 123.
    layout.setYOffset(LabelSection::Point, -5);
    EXPECT_EQ(layout.yOffset(LabelSection::Point), 0);
    layout.setLinePosition(-3);
    EXPECT_EQ(layout.linePosition(), 0);
    // Line labels have no x offset: setting one changes nothing.
    const quint64 before = layout.word();
    layout.setXOffset(LabelSection::Line, 30);
    EXPECT_EQ(layout.word(), before);
    EXPECT_EQ(layout.xOffset(LabelSection::Line), 0);
}
