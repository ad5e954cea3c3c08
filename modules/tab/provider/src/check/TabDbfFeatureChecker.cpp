/*
 * Checks a TAB table's .map file for internal consistency and, when a table is passed in, compares
 * its records with the ids of the map. One CheckRun serves one call: it compares records and ids
 * first, then walks the spatial index once from the root, and that single walk feeds the extent,
 * coordinate chain, id and block checks. Two checks need the whole walk: ids absent from the index
 * and blocks that nothing uses can be named only after it ends. Findings collect as issues made of
 * numbers and keyed details, and issueText turns them into translated text by using those numbers
 * as list positions.
 */
#include <norvia/tab/check/TabDbfFeatureChecker.h>

#include <norvia/NotificationManager.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapFile.h>
#include <norvia/utils/Text.h>

#include <QCoreApplication>
#include <QRect>
#include <QStringList>

#include <set>

namespace norvia {

namespace {

using Issue = TabDbfFeatureChecker::Issue;
using Bounds = mimap::Bounds<int>;

// The values are positions in Texts::messages, so neither side can be reordered alone. The gaps
// (5, 6, 9, 10 and 11) have texts there but are not raised by this checker.
enum Message : uint8_t {
    DatMissing = 0,
    IdMissing = 1,
    DeletedInId = 2,
    NotInIndex = 3,
    IndexNotInId = 4,
    IndexExtent = 7,
    ObjectExtent = 8,
    NotCoordBlock = 12,
    NoFirstCoord = 13,
    NoLastCoord = 14,
    LastNotLast = 15,
    ChainOnItself = 16,
    ChainBroken = 17,
    SharedCoord = 18,
    BadBlockSize = 19,
    BadBlockOffset = 20,
    BlockReused = 21,
    BlockOutside = 22,
    BlockUnused = 23,
};

// Positions in Texts::labels, and also the print order: details sit in a std::map, so issueText
// lists them by ascending key. RecordKey holds the record number counted from 0, which is the id
// minus 1.
enum Detail : int {
    RecordKey = 0,
    NodeKey = 1,
    ExtentKey = 2,
    ExpectedExtentKey = 3,
    TypeKey = 4,
    ChildKey = 5,
    ExpectedChildKey = 6,
    PreviousKey = 7,
    BlockSizeKey = 8,
    PreviousTypeKey = 9,
};

// Built from two corner points, so right() and bottom() give back xmax and ymax exactly, which
// valueText relies on.
QRect toRect(const Bounds &b) { return QRect(QPoint(b.xmin, b.ymin), QPoint(b.xmax, b.ymax)); }

// The ID entry leads to an object of a registered type other than the empty one.
bool holdsObject(map::MapFile &map, int id)
{
    // The seek must come first: currStat() describes the object the map was last positioned on.
    if (!map.seek(id))
        return false;
    const auto kind = map.currStat().objKind();
    return kind != mimap::ObjKind::None && kind != mimap::ObjKind::Invalid;
}

// Working state of one check call.
class CheckRun
{
public:
    CheckRun(map::MapFile &map, uint8_t checks) : m_map(map), m_checks(checks) {}

    // The order matters: prepareBlocks sets the block size and the state table that markBlock uses
    // during the walk, and both complete steps read what the walk has marked. The issues are moved
    // out at the end, so a CheckRun is good for one call.
    std::vector<Issue> run(dbf::DbfTable *dat)
    {
        if (dat && has(TabDbfFeatureChecker::CheckDatId))
            checkDatId(*dat);
        constexpr uint8_t mapChecks = TabDbfFeatureChecker::CheckIdIndex | TabDbfFeatureChecker::CheckExtents
            | TabDbfFeatureChecker::CheckCoordChains | TabDbfFeatureChecker::CheckBlocks;
        // With no map check requested the index is not walked at all.
        if (!(m_checks & mapChecks))
            return std::move(m_issues);
        // The clamp keeps a negative count from becoming a huge size_t.
        if (has(TabDbfFeatureChecker::CheckIdIndex))
            m_inIndex.assign(size_t(std::max(0, m_map.recordCount())), false);
        if (has(TabDbfFeatureChecker::CheckBlocks))
            prepareBlocks();
        walkIndex();
        if (has(TabDbfFeatureChecker::CheckIdIndex))
            completeIdIndex();
        // Asked again on purpose: prepareBlocks clears this flag when the block size is unusable,
        // and then there is no state table to read.
        if (has(TabDbfFeatureChecker::CheckBlocks))
            completeBlocks();
        return std::move(m_issues);
    }

private:
    bool has(uint8_t check) const { return m_checks & check; }

    void add(uint8_t message, std::map<int, QVariant> details, uint8_t level = TabDbfFeatureChecker::Error)
    {
        m_issues.push_back(Issue{message, level, std::move(details)});
    }

    // Record i of the table belongs to id i + 1. The first loop covers the table's own records,
    // the second the ids beyond them: with 3 records and 5 ids it looks at ids 4 and 5 and reports
    // those that hold an object. A deleted record is an error only while its id still leads to an
    // object.
    void checkDatId(dbf::DbfTable &dat)
    {
        const int datCount = dat.recordCount();
        for (int i = 0; i < datCount; ++i) {
            if (!m_map.seek(i + 1))
                add(IdMissing, {{RecordKey, i}}, TabDbfFeatureChecker::Warning);
            else if (dat.isRecordDeleted(i) && holdsObject(m_map, i + 1))
                add(DeletedInId, {{RecordKey, i}});
        }
        for (int i = datCount; i < m_map.recordCount(); ++i) {
            if (holdsObject(m_map, i + 1))
                add(DatMissing, {{RecordKey, i}});
        }
    }

    // ---- block use ----------------------------------------------------------

    int state(int block) const
    {
        // Three bits per block, packed without padding, so a value can straddle two bytes. Block 2
        // starts at bit 6: two of its bits are in byte 0 and one in byte 1, which is why two bytes
        // are joined before shifting. The second byte is skipped at the end of the table.
        const size_t bit = size_t(block) * 3;
        const size_t byte = bit / 8;
        unsigned v = m_states[byte];
        if (byte + 1 < m_states.size())
            v |= unsigned(m_states[byte + 1]) << 8;
        return int((v >> (bit % 8)) & 7);
    }

    void setState(int block, int kind)
    {
        const size_t bit = size_t(block) * 3;
        const size_t byte = bit / 8;
        const unsigned shift = bit % 8;
        unsigned v = m_states[byte];
        if (byte + 1 < m_states.size())
            v |= unsigned(m_states[byte + 1]) << 8;
        // Clears the block's three bits before setting them, so that the neighbours sharing these
        // bytes keep their values.
        v = (v & ~(7u << shift)) | (unsigned(kind & 7) << shift);
        m_states[byte] = uint8_t(v);
        if (byte + 1 < m_states.size())
            m_states[byte + 1] = uint8_t(v >> 8);
    }

    // Bits that were never set read as 7, because prepareBlocks fills the table with ones.
    static bool isUnused(int state) { return state >= 6; }

    void prepareBlocks()
    {
        m_blockCount = m_map.blockCount();
        m_blockSize = m_map.blockSize();
        // A size that is not a positive multiple of 512 leaves no way to turn offsets into block
        // numbers. One issue is reported and the block check is switched off for the rest of the
        // run, which also keeps markBlock from dividing by zero.
        if (m_blockCount <= 0 || m_blockSize <= 0 || m_blockSize % 512 != 0) {
            add(BadBlockSize, {{BlockSizeKey, m_blockSize}});
            m_checks &= uint8_t(~TabDbfFeatureChecker::CheckBlocks);
            return;
        }
        // Rounds the bit count up to whole bytes: 3 blocks need 9 bits, and (9 + 7) / 8 gives 2
        // bytes.
        m_states.assign((size_t(m_blockCount) * 3 + 7) / 8, 255);
        for (const auto kind : {mimap::HeaderBlockType, mimap::GarbageBlockType, mimap::ToolBlockType}) {
            // Only the header chain starts at block 0; elsewhere 0 means no chain.
            for (int b = m_map.firstBlock(kind); b > 0 || (b == 0 && kind == mimap::HeaderBlockType);
                 b = m_map.nextBlock(b, kind)) {
                // This also ends a looping chain: its second visit finds the block already marked.
                if (!markBlock(b, kind))
                    break;
            }
        }
    }

    // Takes a byte offset and claims its block for the given kind; with 512-byte blocks, offset
    // 1536 is block 3. False means that the offset is misaligned, outside the file or already
    // claimed. The issue has been added by then, and callers following a chain must stop there. An
    // already claimed block keeps its first kind.
    bool markBlock(int offset, int kind)
    {
        if (offset % m_blockSize != 0) {
            add(BadBlockOffset, {{NodeKey, offset}, {BlockSizeKey, m_blockSize}});
            return false;
        }
        const int block = offset / m_blockSize;
        if (block < 0 || block >= m_blockCount) {
            add(BlockOutside, {{NodeKey, offset}});
            return false;
        }
        const int stored = state(block);
        if (isUnused(stored)) {
            setState(block, kind);
            return true;
        }
        add(BlockReused, {{NodeKey, offset}, {TypeKey, kind}, {PreviousTypeKey, stored}});
        return false;
    }

    // Has meaning only after the chains and the index have marked their blocks. What is left
    // belongs to none of them and is a warning, not an error.
    void completeBlocks()
    {
        for (int k = 0; k < m_blockCount; ++k) {
            if (isUnused(state(k)))
                add(BlockUnused, {{NodeKey, k * m_blockSize}, {TypeKey, m_map.blockType(k * m_blockSize)}},
                    TabDbfFeatureChecker::Warning);
        }
    }

    // ---- spatial index --------------------------------------------------------

    // Depth first in entry order, on an explicit stack so that a deep corrupt
    // index cannot exhaust the call stack. A node reached a second time (a
    // cycle or a shared child) is reported once and not walked again.
    void walkIndex()
    {
        const map::MapFile::BlockEntry root = m_map.rootEntry();
        if (root.address <= 0)
            return; // no spatial index
        m_rootAddress = root.address;
        std::vector<map::MapFile::BlockEntry> stack{root};
        while (!stack.empty()) {
            const map::MapFile::BlockEntry entry = stack.back();
            stack.pop_back();
            const map::MapFile::ChildList children = m_map.childEntries(entry.address);
            // The kind is stored with the address so that a second arrival can report both the
            // present and the earlier type.
            const auto [visited, first] = m_visited.emplace(entry.address, children.kind);
            if (!first) {
                add(BlockReused, {{NodeKey, entry.address}, {TypeKey, children.kind}, {PreviousTypeKey, visited->second}});
                continue;
            }
            checkNode(entry, children);
            if (children.kind != mimap::ObjectBlockType) {
                // Pushed in reverse because the stack hands back the last one first: entries A, B,
                // C go in as C, B, A and come out as A, B, C.
                for (auto it = children.entries.rbegin(); it != children.entries.rend(); ++it)
                    stack.push_back(*it);
            }
        }
    }

    // Runs once per distinct node address, since walkIndex filters repeats. Extents and block use
    // are checked for each node, the rest only for object blocks.
    void checkNode(const map::MapFile::BlockEntry &entry, const map::MapFile::ChildList &children)
    {
        const bool objects = children.kind == mimap::ObjectBlockType;
        if (has(TabDbfFeatureChecker::CheckExtents)) {
            // Starts inverted so that the first child replaces all four sides. Children (0, 0, 10,
            // 10) and (5, 5, 20, 8) give (0, 0, 20, 10). A node without children keeps the
            // inverted values and so differs from any ordinary extent.
            Bounds u{1000000000, 1000000000, -1000000000, -1000000000};
            for (const auto &child : children.entries) {
                u.xmin = std::min(u.xmin, child.bounds.xmin);
                u.ymin = std::min(u.ymin, child.bounds.ymin);
                u.xmax = std::max(u.xmax, child.bounds.xmax);
                u.ymax = std::max(u.ymax, child.bounds.ymax);
            }
            // The stored extent must equal the union exactly; a larger one that merely contains
            // the children is reported too. For the root a difference is only a warning.
            if (u != entry.bounds)
                add(objects ? ObjectExtent : IndexExtent,
                    {{NodeKey, entry.address}, {ExtentKey, toRect(entry.bounds)}, {ExpectedExtentKey, toRect(u)}},
                    entry.address == m_rootAddress ? TabDbfFeatureChecker::Warning : TabDbfFeatureChecker::Error);
        }
        if (has(TabDbfFeatureChecker::CheckBlocks))
            markBlock(entry.address, children.kind);
        if (!objects)
            return;
        if (has(TabDbfFeatureChecker::CheckIdIndex)) {
            for (const auto &object : children.entries) {
                // An id that the map can find but that lies outside m_inIndex is passed over,
                // which keeps the write within the vector.
                if (!m_map.seek(object.id))
                    add(IndexNotInId, {{RecordKey, object.id - 1}});
                else if (object.id >= 1 && size_t(object.id) <= m_inIndex.size())
                    m_inIndex[size_t(object.id - 1)] = true;
            }
        }
        // For an object block these two values are the offsets of the first and last block of its
        // coordinate chain, with 0 for none.
        const int first = children.extra[0];
        const int last = children.extra[1];
        if (has(TabDbfFeatureChecker::CheckCoordChains))
            checkCoordChain(entry.address, first, last);
        if (has(TabDbfFeatureChecker::CheckBlocks)) {
            // Falls back to the last block when no first one is given, so that it is not counted
            // as unused later. Both 0 and -1 from nextBlock end the loop.
            for (int b = first != 0 ? first : last; b > 0; b = m_map.nextBlock(b, mimap::CoordBlockType)) {
                if (!markBlock(b, mimap::CoordBlockType))
                    break;
            }
        }
    }

    // Claims a chain's last block when the walk did not reach it, so that another object block
    // using it is still noticed. emplace leaves an earlier owner in place and that owner is
    // reported.
    void recordLast(int block, int last)
    {
        const auto [it, added] = m_coordOwner.emplace(last, block);
        if (!added)
            add(SharedCoord, {{NodeKey, block}, {ChildKey, last}, {PreviousKey, it->second}});
    }

    // Follows the chain from first and expects it to end, with a next offset of 0, exactly at
    // last. With first 1024 and last 2048, the links 1024 to 2048 to 0 raise nothing. If 1024
    // already links to 0, the chain is reported as broken at 1024 with 2048 expected. Both values
    // 0 mean that the object block has no coordinates.
    void checkCoordChain(int block, int first, int last)
    {
        if (first == 0) {
            if (last == 0)
                return;
            add(NoFirstCoord, {{NodeKey, block}});
            // Without a first block only the last one can be examined: -1 means it is not a
            // coordinate block, 0 is the proper end, and another offset means that the chain goes
            // on after it.
            const int x = m_map.nextBlock(last, mimap::CoordBlockType);
            if (x == -1) {
                add(NotCoordBlock, {{NodeKey, block}, {ChildKey, last}});
            } else if (x != 0) {
                add(LastNotLast, {{NodeKey, block}, {ChildKey, last}});
                if (x == last)
                    add(ChainOnItself, {{NodeKey, block}, {ChildKey, last}});
            }
            recordLast(block, last);
            return;
        }
        if (last == 0)
            add(NoLastCoord, {{NodeKey, block}});
        // Blocks of this walk: a chain that runs into another object's loop
        // would otherwise go round it for ever.
        std::set<int> walked;
        for (int c = first;;) {
            if (!walked.insert(c).second) {
                add(ChainOnItself, {{NodeKey, block}, {ChildKey, c}});
                return;
            }
            const auto [it, added] = m_coordOwner.emplace(c, block);
            if (!added) {
                if (it->second == block) {
                    add(ChainOnItself, {{NodeKey, block}, {ChildKey, c}});
                    return;
                }
                // The walk continues after a shared block, so each further block in common gets
                // its own issue, naming the object block that claimed it first.
                add(SharedCoord, {{NodeKey, block}, {ChildKey, c}, {PreviousKey, it->second}});
            }
            const int x = m_map.nextBlock(c, mimap::CoordBlockType);
            if (x == -1) {
                add(NotCoordBlock, {{NodeKey, block}, {ChildKey, c}});
                return;
            }
            if (x == 0) {
                if (last != c && last != 0) {
                    add(ChainBroken, {{NodeKey, block}, {ChildKey, c}, {ExpectedChildKey, last}});
                    recordLast(block, last);
                }
                return;
            }
            // Reached only when c has a successor, so the declared last block is not the end. The
            // walk stops here and does not look at what follows.
            if (c == last) {
                add(LastNotLast, {{NodeKey, block}, {ChildKey, c}});
                return;
            }
            c = x;
        }
    }

    // Goes through the ids the walk did not mark. An id whose object is empty or of an
    // unregistered type is not expected in the index and is skipped.
    void completeIdIndex()
    {
        for (size_t i = 0; i < m_inIndex.size(); ++i) {
            if (m_inIndex[i])
                continue;
            const int id = int(i) + 1;
            if (m_map.seek(id)) {
                const auto kind = m_map.currStat().objKind();
                if (kind == mimap::ObjKind::None || kind == mimap::ObjKind::Invalid)
                    continue;
            }
            add(NotInIndex, {{RecordKey, int(i)}});
        }
    }

    map::MapFile &m_map;
    // Not constant: prepareBlocks can take the block check out.
    uint8_t m_checks;
    std::vector<Issue> m_issues;
    std::vector<bool> m_inIndex;
    // Coordinate block offset to the offset of the object block that referred to it first.
    std::map<int, int> m_coordOwner;
    // Index node offset to the block kind found there; it guards the walk against cycles.
    std::map<int, unsigned char> m_visited;
    // Three bits per block, read and written through state() and setState().
    std::vector<uint8_t> m_states;
    int m_blockCount = 0;
    int m_blockSize = 0;
    int m_rootAddress = -1;
};

// Each list is indexed by number: messages by Message, labels by Detail, levels by the issue's
// level.
struct Texts
{
    QStringList messages;
    QStringList levels;
    QStringList labels;
};

const Texts &texts()
{
    // Filled on the first call and kept, so a translator installed later does not change these
    // texts.
    static const Texts t = [] {
        const auto tr = [](const char *text) { return QCoreApplication::translate("QObject", text); };
        Texts r;
        for (const char *m : {
                 "в .dat-файле отсутствует запись, присутствующая в .id-файле",
                 "в .id-файле отсутствует запись, присутствующая в .dat-файле",
                 "удаленная в .dat-файле запись присутствует в .id-файле",
                 "в пространственном индексе отсутствует запись из .id-файла",
                 "в .id-файле отсутствует запись из пространственного индекса",
                 "идентификатор, указанный в объекте, не соответствует положению в .id-файле",
                 "охват индексного блока не входит в родительский",
                 "охват объектного блока не входит в индексный",
                 "охват объектного блока не соответствует охвату его объектов",
                 "охват объекта не соответствует составу объекта",
                 "отсутствует пространственный индекс",
                 "незарегистрированный тип объекта",
                 "блок координат не является таковым",
                 "не указан начальный блок координат",
                 "не указан конечный блок координат",
                 "конечный блок координат не является конечным",
                 "цепочка блоков координат ссылается на себя",
                 "непредвиденный обрыв цепочки координатных блоков",
                 "блок координат присутствует в нескольких объектах",
                 "некорректный размер блока в .map-файле",
                 "некорректное смещение блока в .map-файле",
                 "блок используется повторно",
                 "указан блок за пределами файла",
                 "блок не используется, но не указан повторно используемым",
             })
            r.messages << tr(m);
        for (const char *l : {"Ошибка", "Предупреждение", "Информация"})
            r.levels << tr(l);
        for (const char *l : {"идентификатор", "смещение узла", "охват", "ожидаемый охват", "тип",
                              "смещение дочернего узла", "ожидаемое смещение дочернего узла",
                              "смещение предыдущего узла", "размер блока", "ранее указанный тип"})
            r.labels << tr(l);
        return r;
    }();
    return t;
}

QString valueText(const QVariant &value)
{
    if (value.type() != QVariant::Rect)
        return value.toString();
    const QRect r = value.toRect();
    // Widths from the corners in 64 bits: extreme extents overflow QRect::width().
    return QStringLiteral("(%1, %2) - (%3, %4) (%5x%6)")
        .arg(r.left())
        .arg(r.top())
        .arg(r.right())
        .arg(r.bottom())
        .arg(qint64(r.right()) - r.left() + 1)
        .arg(qint64(r.bottom()) - r.top() + 1);
}

} // namespace

// The working state lives in a fresh CheckRun, so the checker can be used again. The map itself
// does not keep its position, because the checks seek in it.
std::vector<TabDbfFeatureChecker::Issue> TabDbfFeatureChecker::check(map::MapFile &map, dbf::DbfTable *dat) const
{
    return CheckRun(map, m_checks).run(dat);
}

// Does nothing unless the environment switch is on. No table is passed, so records are not
// compared with ids even under CheckAll.
std::vector<TabDbfFeatureChecker::Issue> TabDbfFeatureChecker::checkAtOpening(const QString &tabPath, map::MapFile &map)
{
    if (!utils::checkEnvinronment("NORVIA_CHECK_MI_FILES"))
        return {};
    const auto issues = TabDbfFeatureChecker(CheckAll).check(map, nullptr);
    const QString title = QCoreApplication::translate("norvia::TabTable", "Проверка %1").arg(tabPath);
    for (const Issue &issue : issues) {
        // The notification scale runs the other way: level 0 is pushed as 2, and level 2 as 0.
        if (issue.level <= Information)
            NotificationManager::staticPush(title, issueText(issue), 2 - issue.level, 5000);
    }
    return issues;
}

// A misaligned offset 1000 with block size 512 gives "Ошибка: некорректное смещение блока в
// .map-файле. Сведения: смещение узла: 1000, размер блока: 512". A number outside the lists yields
// an empty piece of text, because value() checks the range.
QString issueText(const TabDbfFeatureChecker::Issue &issue)
{
    const Texts &t = texts();
    QString text = t.levels.value(issue.level) + QStringLiteral(": ") + t.messages.value(issue.message);
    if (issue.details.empty())
        return text;
    text += QStringLiteral(". Сведения");
    bool first = true;
    for (const auto &[key, value] : issue.details) {
        text += first ? QStringLiteral(": ") : QStringLiteral(", ");
        first = false;
        text += t.labels.value(key) + QStringLiteral(": ") + valueText(value);
    }
    return text;
}

} // namespace norvia
