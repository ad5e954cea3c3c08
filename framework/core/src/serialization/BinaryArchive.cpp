/*
 * Writes and reads archives as a stream of big-endian records. A header of four magic bytes and a
 * format byte is followed by records that each start with a tag, up to an end tag. The output side
 * turns each call into one record at once. The input side parses the whole stream into a node tree
 * in its constructor, and later reads use only that tree. Writer and parser must agree on the
 * order and width of each field.
 */
#include "ArchiveNode.h"

#include <norvia/serialization/BinaryArchive.h>

#include <QDataStream>

#include <algorithm>
#include <cstring>
#include <limits>

namespace norvia::serialization {

using detail::ArchiveNode;
using detail::ArchiveValue;

namespace {

const char Magic[4] = {'N', 'V', 'A', 'R'};
constexpr quint8 FormatVersion = 1;

// These numbers are stored in the data, so changing one makes existing archives unreadable.
enum Tag : quint8 {
    EndTag = 0x00,
    ItemBeginTag = 0x01,
    ItemEndTag = 0x02,
    BoolTag = 0x10,
    IntTag = 0x11,
    UIntTag = 0x12,
    DoubleTag = 0x13,
    StringTag = 0x14,
    BytesTag = 0x15,
    VersionTag = 0x16,
};

// Item names are identifiers of the writing code; longer ones mean damage.
constexpr quint32 MaxNameLength = 4096;
// Blobs are read in pieces, so a damaged length costs no more memory than the data holds.
constexpr quint32 ReadChunk = 1 << 20;

[[noreturn]] void truncated()
{
    throw InputArchiveException(QStringLiteral("The binary archive is truncated"));
}

class Reader
{
public:
    explicit Reader(QDataStream &stream) : m_stream(stream) {}

    void raw(char *data, int size)
    {
        // A short read and a failed one, which returns -1, both end here.
        if (m_stream.readRawData(data, size) != size)
            truncated();
    }

    template <class T>
    T number()
    {
        T value{};
        m_stream >> value;
        if (m_stream.status() != QDataStream::Ok)
            truncated();
        return value;
    }

    // Checks the stored length before reserving memory. A blob of 2621440 bytes is read as two
    // pieces of 1048576 and one of 524288. Callers pass limits within the qint32 range, so the
    // casts to int cannot overflow.
    QByteArray blob(quint32 limit)
    {
        const quint32 size = number<quint32>();
        if (size > limit)
            throw InputArchiveException(QStringLiteral("The binary archive holds a record of %1 bytes").arg(size));
        QByteArray bytes;
        quint32 done = 0;
        while (done < size) {
            const quint32 piece = std::min(size - done, ReadChunk);
            bytes.resize(int(done + piece));
            raw(bytes.data() + done, int(piece));
            done += piece;
        }
        return bytes;
    }

private:
    QDataStream &m_stream;
};

std::unique_ptr<ArchiveNode> parse(QDataStream &stream)
{
    Reader reader(stream);
    char header[sizeof(Magic) + 1];
    reader.raw(header, sizeof(header));
    if (std::memcmp(header, Magic, sizeof(Magic)) != 0)
        throw InputArchiveException(QStringLiteral("The data is not a binary archive"));
    if (quint8(header[sizeof(Magic)]) != FormatVersion)
        throw InputArchiveException(QStringLiteral("The binary archive has the unknown format %1").arg(quint8(header[4])));

    auto root = std::make_unique<ArchiveNode>();
    // The root is always the bottom entry, so a size of 1 means that no item is open.
    std::vector<ArchiveNode *> stack{root.get()};
    for (;;) {
        const quint8 tag = reader.number<quint8>();
        ArchiveNode &node = *stack.back();
        ArchiveValue value;
        switch (tag) {
        case EndTag:
            if (stack.size() != 1)
                throw InputArchiveException(QStringLiteral("The binary archive ends inside the item \"%1\"").arg(node.name));
            // Reading stops right after the end tag; whatever follows in the stream is left for
            // the caller.
            return root;
        case ItemBeginTag: {
            // Read only to move past it, since items are found by name.
            reader.number<quint16>(); // the item's number
            const quint8 kind = reader.number<quint8>();
            const QString name = QString::fromUtf8(reader.blob(MaxNameLength));
            if (kind > quint8(ItemKind::Simple) || name.isEmpty())
                throw InputArchiveException(QStringLiteral("The binary archive holds a damaged item"));
            // The root takes one entry, so 256 items may be nested and the 257th is refused.
            if (int(stack.size()) > detail::MaxArchiveDepth)
                throw InputArchiveException(QStringLiteral("The binary archive nests too deeply"));
            stack.push_back(node.addChild(name));
            // Item records go straight to the next tag; value records break out of the switch and
            // are stored below it.
            continue;
        }
        case ItemEndTag:
            if (stack.size() == 1)
                throw InputArchiveException(QStringLiteral("The binary archive closes an item it never opened"));
            stack.pop_back();
            continue;
        case BoolTag: {
            const quint8 b = reader.number<quint8>();
            if (b > 1)
                throw InputArchiveException(QStringLiteral("The binary archive holds a damaged bool"));
            value.type = ArchiveValue::Bool;
            value.b = b == 1;
            break;
        }
        case IntTag:
            value.type = ArchiveValue::Int;
            value.i = reader.number<qint64>();
            break;
        case UIntTag:
            value.type = ArchiveValue::UInt;
            value.u = reader.number<quint64>();
            break;
        case DoubleTag: {
            const quint64 bits = reader.number<quint64>();
            value.type = ArchiveValue::Double;
            std::memcpy(&value.d, &bits, sizeof(bits));
            break;
        }
        case StringTag:
            value.type = ArchiveValue::String;
            value.text = QString::fromUtf8(reader.blob(std::numeric_limits<qint32>::max()));
            break;
        case BytesTag:
            value.type = ArchiveValue::Bytes;
            value.bytes = reader.blob(std::numeric_limits<qint32>::max());
            break;
        case VersionTag:
            value.type = ArchiveValue::Version;
            value.u = reader.number<quint16>();
            break;
        default:
            throw InputArchiveException(QStringLiteral("The binary archive holds the unknown record %1").arg(tag));
        }
        // The value belongs to the innermost open item, or to the root when none is open.
        node.values.push_back(std::move(value));
    }
}

} // namespace

// BinaryOutputArchive --------------------------------------------------------

BinaryOutputArchive::BinaryOutputArchive(QDataStream &stream) : m_stream(stream)
{
    // Set before the header and left set on the caller's stream, which must outlive this archive.
    m_stream.setByteOrder(QDataStream::BigEndian);
    m_stream.writeRawData(Magic, sizeof(Magic));
    m_stream << FormatVersion;
}

BinaryOutputArchive::~BinaryOutputArchive()
{
    // Writes past writeTag, which may throw and so must not run in a destructor. If items are
    // still open, the parser will report that the archive ends inside an item.
    if (!m_finished)
        m_stream << quint8(EndTag);
}

void BinaryOutputArchive::finish()
{
    if (m_finished)
        return;
    if (depth() != 0)
        throw ArchiveException(QStringLiteral("The binary archive is finished with open items"));
    writeTag(EndTag);
    // Set after the tag, because writeTag refuses to write once the archive is finished. A second
    // finish does nothing.
    m_finished = true;
}

void BinaryOutputArchive::writeTag(quint8 tag)
{
    if (m_finished)
        throw ArchiveException(QStringLiteral("The binary archive is already finished"));
    // Checked before each tag, so a failed payload write is reported at the next record.
    if (m_stream.status() != QDataStream::Ok)
        throw ArchiveException(QStringLiteral("Writing the binary archive failed"));
    m_stream << tag;
}

// The length comes first, as Reader::blob expects; an empty array is just a length of 0.
void BinaryOutputArchive::writeBlob(const QByteArray &bytes)
{
    m_stream << quint32(bytes.size());
    m_stream.writeRawData(bytes.constData(), bytes.size());
}

void BinaryOutputArchive::openItem_impl(const ItemKey &key, ItemKind kind)
{
    const QByteArray name = key.name.toUtf8();
    // Checked before the tag is written, so a refused name leaves no partial record. The limit
    // counts UTF-8 bytes, not characters.
    if (quint32(name.size()) > MaxNameLength)
        throw ArchiveException(QStringLiteral("The archive item name is too long"));
    writeTag(ItemBeginTag);
    // Number, kind and name are read back by parse in this same order.
    m_stream << key.number << quint8(kind);
    writeBlob(name);
}

void BinaryOutputArchive::closeItem_impl()
{
    writeTag(ItemEndTag);
}

void BinaryOutputArchive::saveVersion_impl(quint16 version)
{
    writeTag(VersionTag);
    m_stream << version;
}

void BinaryOutputArchive::saveBool_impl(bool value)
{
    writeTag(BoolTag);
    // The parser accepts only 0 and 1.
    m_stream << quint8(value ? 1 : 0);
}

void BinaryOutputArchive::saveInt_impl(qint64 value)
{
    writeTag(IntTag);
    m_stream << value;
}

void BinaryOutputArchive::saveUInt_impl(quint64 value)
{
    writeTag(UIntTag);
    m_stream << value;
}

void BinaryOutputArchive::saveDouble_impl(double value)
{
    quint64 bits = 0;
    // Stored as a 64-bit integer, so the stream's floating-point precision setting cannot shorten
    // it, and each bit survives, including the sign of -0.0.
    std::memcpy(&bits, &value, sizeof(bits));
    writeTag(DoubleTag);
    m_stream << bits;
}

void BinaryOutputArchive::saveString_impl(const QString &value)
{
    writeTag(StringTag);
    // A null string and an empty one are written alike, with length 0.
    writeBlob(value.toUtf8());
}

void BinaryOutputArchive::saveBytes_impl(const QByteArray &value)
{
    writeTag(BytesTag);
    writeBlob(value);
}

// BinaryInputArchive ---------------------------------------------------------

BinaryInputArchive::BinaryInputArchive(QDataStream &stream)
{
    stream.setByteOrder(QDataStream::BigEndian);
    // Damaged data therefore throws from the constructor, not from a later load call.
    setRoot(parse(stream));
}

} // namespace norvia::serialization
