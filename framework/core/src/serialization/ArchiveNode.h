#pragma once
// The parsed form of an input archive: a tree of items, each with its values
// in written order and its child items in written order. Readers find items
// by name; the stored numbers and kinds are checked while parsing only.

#include <norvia/serialization/Archive.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace norvia::serialization::detail {

struct ArchiveValue
{
    // Raw: the unparsed text of a text archive, typed on reading.
    enum Type { Bool, Int, UInt, Double, String, Bytes, Version, Raw };

    Type type = Raw;
    bool b = false;
    qint64 i = 0;
    quint64 u = 0;
    double d = 0;
    QString text;
    QByteArray bytes;
};

struct ArchiveNode
{
    QString name;
    bool opened = false;
    std::vector<ArchiveValue> values;
    std::size_t nextValue = 0;
    std::vector<std::unique_ptr<ArchiveNode>> children;
    // Per child name, where the search for its next unopened item starts:
    // every child of that name before it is opened, so long lists of
    // repeated names ("element") open in linear time.
    std::map<QString, std::size_t> searchFrom;

    ArchiveNode *addChild(const QString &childName)
    {
        auto child = std::make_unique<ArchiveNode>();
        child->name = childName;
        children.push_back(std::move(child));
        return children.back().get();
    }
};

// Deeper nesting than this is taken for damaged input.
constexpr int MaxArchiveDepth = 256;

} // namespace norvia::serialization::detail
