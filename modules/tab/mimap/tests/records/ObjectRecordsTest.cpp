// Object records: every code written and read back through an object block,
// with the record sizes of the object-length table, plus the layout details
// and type rules that other implementations rely on.

#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/ObjectBlock.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include <cpl_error.h>

#include <functional>

using namespace norvia;
using namespace norvia::mimap;

namespace {

// An in-memory map file shared by the tests: a 2048-byte buffer with a 512-byte header block at 0
// and one 512-byte object block at 1024. Tests call write to lay down a record, may patch bytes in
// data directly, and then call read or open their own ObjectBlock on the same buffer, so a patch
// is what the next reader sees.
class BlockFile
{
public:
    BlockFile() : data(2048, 0), device(&data)
    {
        device.open(QIODevice::ReadWrite);
        header.initNewBlock(&device, 512, 0);
    }

    // Writes the record into a fresh object block at 1024 and answers the record's bytes.
    QByteArray write(ObjHeader &obj, Point2D<int> centre = {0, 0})
    {
        // Each call starts a new block at 1024, so one BlockFile can take several records in turn;
        // the later write replaces the earlier one.
        ObjectBlock block(QIODevice::ReadWrite);
        block.initNewBlock(&device, 512, 1024);
        // A box shrunk to one point puts the block centre exactly there, and locking keeps the
        // record's own bounds from moving it. Compressed codes store offsets from this centre, so
        // without the lock the expected bytes would depend on the record.
        block.setMBR({centre.x, centre.y, centre.x, centre.y});
        block.lockCenter();
        const int address = block.prepareNewObject(obj);
        // The first record follows the 20-byte block header: 1024 + 20 = 1044.
        EXPECT_EQ(address, 1044);
        EXPECT_EQ(block.commitNewObject(obj), 0) << CPLGetLastErrorMsg();
        // The record reaches data with this call, so the bytes must be taken after it. usedBytes
        // counts the 20 header bytes too, hence the subtraction in the slice.
        EXPECT_EQ(block.commitToFile(), 0);
        return data.mid(1044, block.usedBytes() - 20);
    }

    // Reads the first record of the block at 1024 through a new ObjectBlock, so nothing is carried
    // over from the writer. The result is null when the reader rejects the record, which the
    // damage tests rely on.
    std::unique_ptr<ObjHeader> read()
    {
        ObjectBlock block(QIODevice::ReadOnly);
        EXPECT_EQ(block.readFromFile(device, 1024, 512), 0);
        return ObjHeader::readNextObj(block, header);
    }

    // The buffer device works on data through a pointer, so data is declared first and outlives
    // it. Tests may change bytes here between a write and a read.
    QByteArray data;
    QBuffer device;
    HeaderBlock header{QIODevice::ReadWrite};
};

// Builds an object of the given code with distinct non-default values, so that a field that is
// dropped or swapped shows up in the bytes. The casts are independent tests, not alternatives: one
// object can match several, as a region takes the compressed, centroid and polyline settings. The
// order matters where a later step replaces or uses an earlier one.
std::unique_ptr<ObjHeader> sample(GeomType type)
{
    auto obj = ObjHeader::newObj(type, 17);
    obj->setMBR({-120, -80, 300, 250});
    if (auto *p = dynamic_cast<ObjPoint *>(obj.get())) {
        p->point = {-100, 200};
        // A point's bounds collapse to the point itself, replacing the general box set above.
        p->setMBR({-100, 200, -100, 200});
        p->symbolId = 3;
    }
    if (auto *p = dynamic_cast<ObjFontPoint *>(obj.get())) {
        p->pointSize = 14;
        p->fontStyle = 0x101;
        p->rgbColor = 0x123456;
        p->angle = -450;
        p->fontId = 2;
    }
    if (auto *p = dynamic_cast<ObjCustomPoint *>(obj.get())) {
        p->unknownByte = 9;
        p->customStyle = 5;
        p->fontId = 4;
    }
    if (auto *l = dynamic_cast<ObjLine *>(obj.get())) {
        l->start = {300, -80};
        l->end = {-120, 250};
        // The corners are passed in the line's own direction, so x runs from 300 down to -120.
        l->setMBR({300, -80, -120, 250});
        l->penId = 7;
    }
    if (auto *a = dynamic_cast<ObjArc *>(obj.get())) {
        a->startAngle = 900;
        a->endAngle = -300;
        a->ellipseMbr = {-200, -100, 400, 300};
        a->penId = 2;
    }
    if (auto *r = dynamic_cast<ObjRectangular *>(obj.get())) {
        r->cornerWidth = 12;
        r->cornerHeight = -3;
        r->penId = 1;
        r->brushId = 6;
    }
    if (auto *t = dynamic_cast<ObjText *>(obj.get())) {
        t->setCoordBlock(4096, 11);
        t->textFlags = 0x0402;
        t->angle = 300;
        t->fontStyle = 5;
        t->fgColor = 0xFF0000;
        t->bgColor = 0x00FF00;
        t->lineEnd = {10, 20};
        t->height = 65535;
        t->fontId = 1;
        t->penId = 3;
    }
    if (auto *c = dynamic_cast<ObjCompressed *>(obj.get())) {
        c->setCoordBlock(4096, 96);
        // The origin is taken from the bounds already set, so this must come after setMBR: for
        // -120..300 by -80..250 it is (90, 85).
        c->compressionOrigin = centerOf(c->mbr);
    }
    if (auto *w = dynamic_cast<ObjWithCentroid *>(obj.get()))
        w->label = {5, 6};
    if (auto *pl = dynamic_cast<ObjPolyline *>(obj.get())) {
        // Simple polylines have one section, the other codes get 3 so that a stored section count
        // can be told from a default. The brush is set for regions alone.
        pl->numLineSections = pl->isSimplePolyLine() ? 1 : 3;
        pl->penId = 4;
        pl->brushId = pl->isRegion() ? 5 : 0;
        pl->smooth = true;
    }
    if (auto *r = dynamic_cast<ObjMultiPointBase *>(obj.get())) {
        r->symbolKind = 1;
        r->styleBytes[0] = 65;
        r->styleBytes[1] = 12;
        r->fontStyle = 3;
        r->rgbColor = 0x0000FF;
        r->angle = 45.5f;
        r->customStyle = 2;
        r->toolIndex = 8;
    }
    if (auto *m = dynamic_cast<ObjMultiPoint *>(obj.get()))
        m->numPoints = 24;
    // The counts and sizes have to agree with each other, because the reader checks section counts
    // against data sizes: 2 region sections in 100 bytes and 1 polyline section in 40 pass.
    if (auto *c = dynamic_cast<ObjCollection *>(obj.get())) {
        c->numRegSections = 2;
        c->regionDataSize = 100;
        c->numPLineSections = 1;
        c->polylineDataSize = 40;
        c->numMultiPoints = 3;
        c->regionPenId = 1;
        c->polylinePenId = 2;
        c->regionBrushId = 3;
    }
    return obj;
}

// Collects the accepted codes from 1 to 71 for the parameterised tests. A code listed here must be
// one that newObj can create, since sample uses the new object at once.
std::vector<int> validCodes()
{
    std::vector<int> codes;
    for (int c = 1; c < 72; ++c)
        if (isValidGeomType(c))
            codes.push_back(c);
    return codes;
}

class EveryCode : public ::testing::TestWithParam<int>
{
};

// Compares bytes instead of fields: the record is written, read, and written again from what was
// read. A field lost in reading would change the second image, so new fields are covered once
// sample gives them a value that isn't the default.
TEST_P(EveryCode, writesItsRecordSizeAndReadsBackTheSameBytes)
{
    const auto type = GeomType(GetParam());
    auto obj = sample(type);
    ASSERT_TRUE(obj);
    BlockFile file;
    const QByteArray bytes = file.write(*obj, {100, 50});
    EXPECT_EQ(bytes.size(), recordSize(type)) << "code " << GetParam();
    // The record opens with its code in byte 0 and the id as a little-endian int32 in bytes 1 to
    // 4.
    EXPECT_EQ(uint8_t(bytes[0]), GetParam());
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 1), 17);

    auto back = file.read();
    ASSERT_TRUE(back) << "code " << GetParam() << ": " << CPLGetLastErrorMsg();
    EXPECT_EQ(back->type, GetParam());
    EXPECT_EQ(back->id, 17);
    BlockFile again;
    // The second write needs the same centre as the first, as compressed coordinates are offsets
    // from it and another centre would give other bytes for the same object. Hex text keeps a
    // mismatch readable.
    EXPECT_EQ(again.write(*back, {100, 50}).toHex(), bytes.toHex()) << "code " << GetParam();
}

// Runs both EveryCode tests, also the one defined below, once for each listed code.
INSTANTIATE_TEST_SUITE_P(Codes, EveryCode, ::testing::ValuesIn(validCodes()));

// A window walk takes a record's bounds from its bytes and leaves the rest to
// the record reader: whatever it answers must be what the reader reads, also
// for compressed codes around the block centre (one near the int32 limit,
// where offsets saturate) and for blocks whose data ends inside the record.
TEST_P(EveryCode, boundsReadFromTheBytesAreTheReadersBounds)
{
    const auto type = GeomType(GetParam());
    const bool collection = geomTypeInfo(type).objKind() == ObjKind::Collection;
    // Cut records make the reader report errors, which are expected here and kept out of the test
    // output.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    for (const Point2D<int> centre : {Point2D<int>{0, 0}, Point2D<int>{-31000, 47000}, Point2D<int>{2147480000, -2147480000}}) {
        BlockFile file;
        auto obj = sample(type);
        const int size = file.write(*obj, centre).size();
        // Shortens the block a byte at a time. The last length, 6, is one more than the 5 bytes of
        // code and id, so stepping to the record must still answer id 17 at each length.
        for (int dataBytes = size; dataBytes >= 6; --dataBytes) {
            SCOPED_TRACE(::testing::Message() << "code " << GetParam() << ", centre " << centre.x << ", data " << dataBytes);
            // Bytes 2 and 3 of the block hold its data length as a little-endian 16-bit number;
            // 300, which is 0x012C, would be stored as 0x2C, 0x01.
            file.data[1026] = char(dataBytes & 0xFF);
            file.data[1027] = char(dataBytes >> 8);
            ObjectBlock block(QIODevice::ReadOnly);
            ASSERT_EQ(block.readFromFile(file.device, 1024, 512), 0);
            ASSERT_EQ(block.advanceToNextObject(file.header), 17);
            Bounds<int> fromBytes;
            const bool decoded = block.currentObjectMbr(fromBytes);
            auto read = ObjHeader::newObj(type, 17);
            // The reader runs on the same block right after currentObjectMbr, so decoding the
            // bounds must leave the block in a state the reader can start from.
            const bool readable = read->readObj(block) == 0;
            // The rule goes one way. A decoded answer promises that the reader succeeds with equal
            // bounds; no answer merely sends the caller to the reader, which may succeed or fail.
            if (decoded) {
                EXPECT_TRUE(readable);
                EXPECT_EQ(fromBytes, read->mbr);
            }
            // Only collections always go to the reader; a whole record of any other code never does.
            if (dataBytes == size) {
                EXPECT_EQ(decoded, !collection);
            }
        }
    }
    CPLPopErrorHandler();
}


// Checks chosen fields by value and by byte position, which the byte-for-byte round trip can't do:
// a writer and reader that share the same wrong layout would pass that test.
TEST(Records, fieldsSurviveTheRoundTrip)
{
    BlockFile file;
    auto text = sample(GeomTextC);
    file.write(*text, {0, 0});
    auto back = file.read();
    const auto &t = dynamic_cast<const ObjText &>(*back);
    EXPECT_EQ(t.height, 65535); // stored as int16 -1
    EXPECT_EQ(t.coordDataSize, 11);
    EXPECT_EQ(t.angle, 300);
    EXPECT_EQ(t.lineEnd, (Point2D<int>{10, 20}));
    EXPECT_EQ(t.mbr, (Bounds<int>{-120, -80, 300, 250}));

    auto region = sample(GeomV800RegionC);
    const QByteArray bytes = file.write(*region, {0, 0});
    ASSERT_EQ(bytes.size(), 72);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 13), 3);           // int32 section count
    EXPECT_EQ(bytes.mid(17, 33), QByteArray(33, 0));                          // reserved
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 9), 0x80000060u); // smooth flag on size 96
    auto readRegion = file.read();
    const auto &r = dynamic_cast<const ObjPolyline &>(*readRegion);
    EXPECT_TRUE(r.smooth);
    EXPECT_EQ(r.coordDataSize, 96);
    EXPECT_EQ(r.label, (Point2D<int>{5, 6}));
    EXPECT_EQ(r.compressionOrigin, centerOf(Bounds<int>{-120, -80, 300, 250}));
    EXPECT_EQ(r.brushId, 5);

    auto font = sample(GeomV800MultiPointC);
    const QByteArray mp = file.write(*font, {0, 0});
    // The angle is a float in memory and a whole number of tenths in the record: 45.5 is stored as
    // 455 and read back as 45.5.
    EXPECT_EQ(qFromLittleEndian<qint16>(mp.constData() + 13 + 11), 455); // rendition angle in tenths
    auto readMp = file.read();
    EXPECT_FLOAT_EQ(dynamic_cast<const ObjMultiPoint &>(*readMp).angle, 45.5f);
    // The reader derives the size from the point count, at 4 bytes for each compressed point: 24 *
    // 4 = 96.
    EXPECT_EQ(dynamic_cast<const ObjMultiPoint &>(*readMp).coordDataSize, 24 * 4);
}

TEST(Records, collectionSizesAndMarker)
{
    BlockFile file;
    auto obj = ObjHeader::newObj(GeomCollectionC, 3);
    auto &c = dynamic_cast<ObjCollection &>(*obj);
    c.numMultiPoints = 3;
    c.setMBR({0, 0, 10, 10});
    c.compressionOrigin = {5, 5};
    file.write(c);
    auto back = file.read();
    // The size is never set here; the reader works it out from the counts. Three compressed points
    // at 4 bytes make 12, and another 12 come on top.
    EXPECT_EQ(dynamic_cast<const ObjHeaderWithCoord &>(*back).coordDataSize, 12 + 12);

    auto v800 = sample(GeomV800Collection);
    QByteArray bytes = file.write(*v800);
    EXPECT_EQ(bytes.at(29), 4);
    // Byte 29 of this record must be 4. Changing it in the buffer makes the reader refuse the
    // whole record, and the full message text is part of what is checked.
    file.data[1044 + 29] = 7;
    CPLErrorReset();
    EXPECT_EQ(file.read(), nullptr);
    EXPECT_EQ(std::string(CPLGetLastErrorMsg()),
              "TABMAPObjCollection::ReadObj(): Byte 29 in Collection object header not equal to 4 as expected. "
              "Value is 7. Please report this error to the MITAB list so that MITAB can be extended to support this "
              "case.");
}

// Each case writes a sound record, overwrites one field with a bad value and expects a null result
// with exactly the given message. As the rest of the record stays valid, the message shows which
// check stopped the read.
TEST(Records, damagedCountsFailWithTheirTexts)
{
    const struct
    {
        // offset counts from the record's code byte, and width is the size in bytes of the stored
        // field, 2 or 4. A width that doesn't match the field would damage its neighbour or leave
        // half of the old value.
        GeomType type;
        int offset;
        qint32 value;
        int width;
        std::string message;
    } cases[] = {
        {GeomTextC, 9, -5, 2, "m_nCoordDataSize < 0"},
        {GeomV450Region, 13, -1, 2, "Invalid numLineSections"},
        {GeomMultiPoint, 9, 0x7FFFFFFF, 4, "Invalid m_nNumPoints = 2147483647"},
        {GeomCollection, 13, -1, 4, "Invalid m_nRegionDataSize"},
        {GeomCollection, 9, -1, 4, "Invalid m_nNumMultiPoints"},
        {GeomCollection, 21, 200, 2, "Invalid m_nNumRegSections / m_nRegionDataSize"},
        {GeomCollection, 23, -2, 2, "Invalid m_nNumPLineSections / m_nPolylineDataSize"},
        {GeomV800Collection, 17, 0x7FFFFFF0, 4, "Invalid m_nCoordDataSize / m_nPolylineDataSize"},
    };
    for (const auto &c : cases) {
        BlockFile file;
        auto obj = sample(c.type);
        file.write(*obj);
        unsigned char *d = reinterpret_cast<unsigned char *>(file.data.data()) + 1044 + c.offset;
        if (c.width == 2)
            qToLittleEndian<qint16>(qint16(c.value), d);
        else
            qToLittleEndian<qint32>(c.value, d);
        // Clears the message of the previous case, so a read that failed silently could not pass
        // on old text.
        CPLErrorReset();
        EXPECT_EQ(file.read(), nullptr) << c.message;
        EXPECT_EQ(std::string(CPLGetLastErrorMsg()), c.message);
    }
}

TEST(Records, compressedOffsetsSaturateInsteadOfWrapping)
{
    BlockFile file;
    auto obj = ObjHeader::newObj(GeomPlineC, 1);
    auto &pl = dynamic_cast<ObjPolyline &>(*obj);
    pl.compressionOrigin = {2147483647 - 10, -2147483647};
    // With the bounds placed on the origin the written offsets are 0; the extreme ones are then
    // patched into the buffer.
    pl.mbr = {2147483647 - 10, -2147483647, 2147483647 - 10, -2147483647};
    file.write(pl);
    // bounds offsets +32767 and -32768 from the origin
    unsigned char *d = reinterpret_cast<unsigned char *>(file.data.data()) + 1044 + 21;
    qToLittleEndian<qint16>(32767, d + 4);
    qToLittleEndian<qint16>(-32768, d + 6);
    qToLittleEndian<qint16>(32767, d + 8);
    qToLittleEndian<qint16>(-32768, d + 10);
    auto back = file.read();
    ASSERT_TRUE(back);
    // 2147483637 + 32767 passes the int32 maximum and -2147483647 - 32768 passes the minimum, so
    // both stop at the limit. The minimum is written as a subtraction because 2147483648 doesn't
    // fit an int literal.
    EXPECT_EQ(back->mbr, (Bounds<int>{2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1}));
}

TEST(Records, typeRules)
{
    for (int bad : {3, 27, 72, 127}) {
        CPLErrorReset();
        EXPECT_EQ(ObjHeader::newObj(GeomType(bad), 1), nullptr);
        EXPECT_EQ(std::string(CPLGetLastErrorMsg()),
                  "TABMAPObjHdr::NewObj(): Unsupported object type " + std::to_string(bad));
    }
    // GeomNone is a valid object without a record: preparing it answers address 0, committing it
    // succeeds, and the block stays at its 20 header bytes.
    auto none = ObjHeader::newObj(GeomNone, 4);
    ASSERT_TRUE(none);
    EXPECT_EQ(recordSize(GeomNone), 0);
    BlockFile file;
    ObjectBlock block(QIODevice::ReadWrite);
    block.initNewBlock(&file.device, 512, 1024);
    EXPECT_EQ(block.prepareNewObject(*none), 0);
    EXPECT_EQ(block.commitNewObject(*none), 0);
    EXPECT_EQ(block.usedBytes(), 20);

    auto region = ObjHeader::newObj(GeomRegion, 1);
    EXPECT_EQ(region->compressedType(), GeomRegionC);
    auto v800 = ObjHeader::newObj(GeomV800RegionC, 1);
    v800->setUncompressed();
    EXPECT_EQ(v800->type, GeomV800Region);
    EXPECT_TRUE(v800->hasIntSections());
    EXPECT_EQ(geomTypeInfo(GeomV450Region).minVersion, 450u);
    EXPECT_EQ(geomTypeInfo(GeomV450Region).replacedAt, 800u);
    EXPECT_EQ(geomTypeInfo(GeomText).replacedAt, 4095u);
    // A number outside the table gets an entry with code 127, which newObj rejects as shown above.
    EXPECT_EQ(geomTypeInfo(200).code, 127u);
    EXPECT_TRUE(ObjHeader::newObj(GeomTextC, 1)->hasBlockCompression());
    EXPECT_FALSE(ObjHeader::newObj(GeomPlineC, 1)->hasBlockCompression());

    region->setMBR({0, 0, 65535, 10});
    // Offsets must fit an int16. From centre 32768 the x range 0..65535 gives -32768..32767, an
    // exact fit; from 32767 the upper end gives 32768, one too many.
    EXPECT_TRUE(region->canBeCompressed({32768, 0}));
    EXPECT_FALSE(region->canBeCompressed({32767, 0}));
}

// Shows how a requested compression is settled: the first object's bounds fix and lock the block
// centre at (1050, 1050), and later objects are judged by their distance from it.
TEST(Records, compressionRequestFollowsTheBlockCentre)
{
    BlockFile file;
    ObjectBlock block(QIODevice::ReadWrite);
    block.initNewBlock(&file.device, 512, 1024);
    auto first = ObjHeader::newObj(GeomLine, 1);
    first->compressionRequest = 1;
    first->setMBR({1000, 1000, 1100, 1100});
    EXPECT_EQ(first->estimateType(block), GeomLineC);
    first->fixType(block);
    EXPECT_EQ(first->type, GeomLineC);
    EXPECT_EQ(first->compressionRequest, 1);
    EXPECT_TRUE(block.isCenterLocked());
    EXPECT_EQ(block.getCenter(), (Point2D<int>{1050, 1050}));

    auto far = ObjHeader::newObj(GeomLine, 2);
    far->compressionRequest = 1;
    far->setMBR({100000, 0, 100010, 10});
    // 100010 - 1050 = 98960, well beyond the int16 limit of 32767, so the request is turned down.
    EXPECT_EQ(far->estimateType(block), GeomLine); // too far from the locked centre

    auto plain = ObjHeader::newObj(GeomLine, 3);
    plain->setMBR({1000, 1000, 1001, 1001});
    // This line lies close enough to the centre to be compressed, so the missing request alone
    // decides.
    EXPECT_EQ(plain->estimateType(block), GeomLine); // no request, no change
}

TEST(Records, compressionOriginSwitchesToTheCompressedCode)
{
    auto obj = ObjHeader::newObj(GeomV450MultiPline, 1);
    auto &pl = dynamic_cast<ObjPolyline &>(*obj);
    pl.compressionRequest = 1;
    pl.setCompressionOrigin({4, 5});
    EXPECT_EQ(pl.type, GeomV450MultiPlineC);
    EXPECT_EQ(pl.compressionRequest, 1);
    EXPECT_EQ(pl.compressionOrigin, (Point2D<int>{4, 5}));
}

// The window walk's single pass over a block against the record-by-record
// walk it replaces (step, bounds from the bytes or from the reader, test): on
// runs of points of each point code broken by other codes, deleted records, a
// record numbered 0 and a collection, for every length of the block's data
// (records cut at the end) and for windows on each record, around none and
// over all, both walks select the same records at the same places and report
// the same faults.
struct Walked
{
    std::vector<std::pair<int, int>> hits; // id, offset
    bool failed = false;
    std::vector<std::string> messages;
    friend bool operator==(const Walked &a, const Walked &b)
    {
        return a.hits == b.hits && a.failed == b.failed && a.messages == b.messages;
    }
};

std::ostream &operator<<(std::ostream &out, const Walked &w)
{
    for (const auto &[id, offset] : w.hits)
        out << id << "@" << offset << " ";
    out << (w.failed ? "failed" : "ended");
    for (const std::string &m : w.messages)
        out << " [" << m << "]";
    return out;
}

// Edges count as inside. Point records have bounds of zero width and height, and a window equal to
// such bounds must still select the point.
bool meets(const Bounds<int> &w, const Bounds<int> &b)
{
    return w.xmax >= b.xmin && w.xmin <= b.xmax && w.ymax >= b.ymin && w.ymin <= b.ymax;
}

// Runs a walk with an error handler that appends each message to the result. The handler has no
// captures, as CPL takes a plain function pointer, so it finds the result through the user data. A
// walk that returns early still comes back here, and the handler is popped before w goes away.
template <class Walk>
Walked collect(Walk walk)
{
    Walked w;
    CPLPushErrorHandlerEx(
        [](CPLErr, CPLErrorNum, const char *msg) {
            static_cast<Walked *>(CPLGetErrorHandlerUserData())->messages.emplace_back(msg);
        },
        &w);
    walk(w);
    CPLPopErrorHandler();
    return w;
}

// What the reader makes of the current record: its bounds, or false when it fails.
bool readerBounds(ObjectBlock &block, Bounds<int> &mbr)
{
    auto obj = ObjHeader::newObj(GeomType(block.currentObjectType()), block.currentObjectId());
    if (!obj || obj->readObj(block) != 0)
        return false;
    mbr = obj->mbr;
    return true;
}

// The reference walk. Ids of 0 are skipped here, while deleted records are already passed over by
// advanceToNextObject. Bounds come from the bytes when they can be decoded and from the reader
// otherwise; if both fail, the walk stops with the hits so far.
Walked recordByRecord(ObjectBlock &block, const HeaderBlock &header, const Bounds<int> &window)
{
    return collect([&](Walked &w) {
        // Both walks rewind first, so one block can serve many windows in turn.
        block.rewind();
        for (int id; (id = block.advanceToNextObject(header)) != -1;) {
            if (id == 0)
                continue;
            const int offset = block.currentObjectOffset();
            Bounds<int> mbr;
            if (!block.currentObjectMbr(mbr) && !readerBounds(block, mbr)) {
                w.failed = true;
                return;
            }
            if (meets(window, mbr))
                w.hits.emplace_back(id, offset);
        }
    });
}

// The walk under test. advanceToNextObjectIn applies the window itself and answers the ids of
// hits, so these are not tested again. NeedsReader marks a record whose bounds it leaves to the
// caller, which must then read it and test it against the window.
Walked onePass(ObjectBlock &block, const HeaderBlock &header, const Bounds<int> &window)
{
    return collect([&](Walked &w) {
        block.rewind();
        for (int id; (id = block.advanceToNextObjectIn(header, window)) != -1;) {
            const int offset = block.currentObjectOffset();
            if (id == ObjectBlock::NeedsReader) {
                Bounds<int> mbr;
                if (!readerBounds(block, mbr)) {
                    w.failed = true;
                    return;
                }
                // The returned value was the marker, so the real id has to be asked from the
                // block.
                if (meets(window, mbr))
                    w.hits.emplace_back(block.currentObjectId(), offset);
                continue;
            }
            EXPECT_EQ(block.curPosition(), offset) << "a hit is read from its start";
            w.hits.emplace_back(id, offset);
        }
    });
}

TEST(WindowPass, selectsWhatTheRecordByRecordWalkSelects)
{
    struct Record
    {
        GeomType type;
        Point2D<int> at;
        int storedId; // 0 and deleted ids written over the object's own
    };
    constexpr int Deleted = 0x40000000;
    std::vector<Record> records;
    int id = 1;
    // Adds a run of points, each 37 right of and 23 below the one before, so that their bounds
    // differ. id advances with the list, which keeps a record's id equal to its index plus one
    // until it is overwritten.
    const auto points = [&](GeomType type, int count, Point2D<int> from) {
        for (int i = 0; i < count; ++i, ++id)
            records.push_back({type, {from.x + 37 * i, from.y - 23 * i}, id});
    };
    points(GeomSymbol, 6, {-100, 30});
    // Deleted is a flag bit on top of the id, so this stores 3 | 0x40000000. The damaged ids are
    // placed inside runs, and one at the very end of the block, to show that they don't break the
    // step to the next record.
    records[2].storedId |= Deleted;
    records[4].storedId = 0;
    points(GeomSymbolC, 3, {50, -60});
    points(GeomFontSymbol, 2, {-200, 90});
    records.push_back({GeomLine, {}, id++});
    records.push_back({GeomCollectionC, {}, id++});
    points(GeomSymbol, 4, {10, 10});
    records[records.size() - 2].storedId |= Deleted;
    points(GeomCustomSymbolC, 2, {-30, 120});
    points(GeomFontSymbolC, 1, {0, 0});
    points(GeomSymbol, 3, {300, -250});
    records.back().storedId |= Deleted;

    CPLPushErrorHandler(CPLQuietErrorHandler);
    // With the far centre the compressed points saturate near it, outside the window of one
    // million, while the full int32 window still takes them.
    for (const Point2D<int> centre : {Point2D<int>{0, 0}, Point2D<int>{2147480000, -2147480000}}) {
        BlockFile file;
        ObjectBlock writer(QIODevice::ReadWrite);
        writer.initNewBlock(&file.device, 512, 1024);
        writer.setMBR({centre.x, centre.y, centre.x, centre.y});
        writer.lockCenter();
        std::vector<Bounds<int>> windows = {{-1000000, -1000000, 1000000, 1000000},
                                            {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                                            {5000, 5000, 6000, 6000}};
        std::vector<int> addresses;
        for (const Record &r : records) {
            auto obj = sample(r.type);
            obj->id = int(&r - records.data()) + 1;
            if (auto *p = dynamic_cast<ObjPoint *>(obj.get())) {
                p->point = r.at;
                p->setMBR({r.at.x, r.at.y, r.at.x, r.at.y});
            }
            const int address = writer.prepareNewObject(*obj);
            ASSERT_GT(address, 0);
            ASSERT_EQ(writer.commitNewObject(*obj), 0) << CPLGetLastErrorMsg();
            addresses.push_back(address);
        }
        ASSERT_EQ(writer.commitToFile(), 0);
        // The ids are replaced after the commit, as the objects were written under normal ones. An
        // id lies one byte after the record's address, behind the code.
        for (size_t i = 0; i < records.size(); ++i)
            qToLittleEndian<qint32>(records[i].storedId, file.data.data() + addresses[i] + 1);
        const int dataBytes = writer.usedBytes() - ObjectBlock::HeaderSize;
        ASSERT_LT(dataBytes, 480) << "the records fill the block";
        {
            // A window on each record's own bounds, as the reader reads them.
            ObjectBlock block(QIODevice::ReadOnly);
            ASSERT_EQ(block.readFromFile(file.device, 1024, 512), 0);
            Bounds<int> mbr;
            // The record with id 0 isn't skipped here, so it gets a window of its own, on which
            // both walks must leave it out.
            for (int rid; (rid = block.advanceToNextObject(file.header)) != -1;)
                if (readerBounds(block, mbr))
                    windows.push_back(mbr);
        }
        // Guards against a test that passes for lack of windows.
        ASSERT_GT(windows.size(), records.size() / 2);
        for (int cut = dataBytes; cut >= 6; --cut) {
            file.data[1026] = char(cut & 0xFF);
            file.data[1027] = char(cut >> 8);
            ObjectBlock block(QIODevice::ReadOnly);
            ASSERT_EQ(block.readFromFile(file.device, 1024, 512), 0);
            for (const Bounds<int> &w : windows) {
                SCOPED_TRACE(::testing::Message() << "centre " << centre.x << ", data " << cut << ", window " << w.xmin
                                                  << " " << w.ymin << " " << w.xmax << " " << w.ymax);
                const Walked expected = recordByRecord(block, file.header, w);
                EXPECT_EQ(onePass(block, file.header, w), expected);
                // The count holds for the uncut block alone, as shorter ones lose records. Of the
                // 23 records, 3 are deleted and 1 has id 0, leaving 19.
                if (cut == dataBytes && w.xmin == INT32_MIN) {
                    // Deleted records, the one numbered 0 and nothing else are passed over.
                    EXPECT_EQ(expected.hits.size(), records.size() - 4);
                    EXPECT_FALSE(expected.failed);
                }
            }
        }
    }
    CPLPopErrorHandler();
}

} // namespace
