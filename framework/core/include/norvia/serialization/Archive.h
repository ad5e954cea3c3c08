#pragma once
// Archives: ordered, named items holding typed values, versions, nested items
// and polymorphic objects.
//
// Writing a member of a persistent class:
//
//   archive.openItem({"rect", 1}, ItemKind::Nested);
//   try {
//       archive.saveVersion(0);
//       serialization::save(archive, m_rect, 0);
//   } catch (const std::logic_error &) {
//       archive.closeItem();
//       std::throw_with_nested(OutputArchiveException("rect"));
//   }
//   archive.closeItem();
//
// Reading it back, tolerant of missing members:
//
//   if (archive.openItem({"rect", 1})) {
//       serialization::load(archive, m_rect, archive.loadVersion());
//       archive.closeItem();
//   }
//
// A reader finds items by name, in any order: openItem takes the first item
// of that name in the current item that was not opened yet, so repeated
// names ("element" of a list) come back in the order they were written.
// Values inside one item are read in the order they were written.

#include <norvia/serialization/Exceptions.h>
#include <norvia/serialization/Serializable.h>

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

namespace norvia::serialization {

// The name of an item and its fixed position number in the class's form.
struct ItemKey
{
    ItemKey(const QString &itemName, quint16 position = 0) : name(itemName), number(position) {}
    ItemKey(const char *itemName, quint16 position = 0) : name(QString::fromUtf8(itemName)), number(position) {}

    QString name;
    quint16 number;
};

// How an item holds its contents. A simple item holds exactly one value
// (in text: "name : value"); a nested item holds versions, values and
// further items (in text: a "name {" ... "}" block).
enum class ItemKind { Nested = 0, Simple = 1 };

// What the next value of the current item is, as far as the archive can tell.
enum class ValueKind { None, Bool, Integer, Double, String, Bytes };

namespace detail {
struct ArchiveNode;
struct ArchiveValue;
}

class OutputArchive
{
public:
    virtual ~OutputArchive();
    OutputArchive(const OutputArchive &) = delete;
    OutputArchive &operator=(const OutputArchive &) = delete;

    void openItem(const ItemKey &key, ItemKind kind = ItemKind::Nested);
    void closeItem();
    // The part of a base class, opened by the derived class's save.
    void openBase(const QString &name) { openItem(ItemKey(name), ItemKind::Nested); }
    void closeBase() { closeItem(); }
    int depth() const { return m_depth; }

    void saveVersion(quint16 version);
    void saveBool(bool value);
    void saveInt(qint64 value);
    void saveUInt(quint64 value);
    void saveDouble(double value);
    void saveString(const QString &value);
    void saveBytes(const QByteArray &value);

    // A polymorphic object (null allowed) stored with its registered type name:
    // an item "class" with the name, then an item "object" with the object's
    // version and contents. Throws UnregisteredClass for a class nobody registered.
    void saveSerializable(const Serializable *object);

    // True when enumerations are stored as their numbers rather than as key texts.
    virtual bool storesEnumsAsNumbers() const = 0;

protected:
    OutputArchive() = default;

    virtual void openItem_impl(const ItemKey &key, ItemKind kind) = 0;
    virtual void closeItem_impl() = 0;
    virtual void saveVersion_impl(quint16 version) = 0;
    virtual void saveBool_impl(bool value) = 0;
    virtual void saveInt_impl(qint64 value) = 0;
    virtual void saveUInt_impl(quint64 value) = 0;
    virtual void saveDouble_impl(double value) = 0;
    virtual void saveString_impl(const QString &value) = 0;
    virtual void saveBytes_impl(const QByteArray &value) = 0;

private:
    int m_depth = 0;
};

// Reads an archive that its concrete class parsed completely on construction
// (so malformed input fails there, before any object is touched).
class InputArchive
{
public:
    virtual ~InputArchive();
    InputArchive(const InputArchive &) = delete;
    InputArchive &operator=(const InputArchive &) = delete;

    // Opens the next unopened item of that name in the current item; false
    // (and nothing opened) when there is none. Each true needs a closeItem().
    bool openItem(const ItemKey &key);
    bool hasItem(const QString &name) const;
    void closeItem();
    // A base class's part; its absence is an InputArchiveException.
    void openBase(const QString &name);
    void closeBase() { closeItem(); }

    quint16 loadVersion();
    bool loadBool();
    qint64 loadInt();
    quint64 loadUInt();
    double loadDouble();
    QString loadString();
    QByteArray loadBytes();
    ValueKind nextValueKind() const;

    // The counterpart of OutputArchive::saveSerializable: null for a stored
    // null; UnregisteredClass for a type name nobody registered.
    SerializablePtr loadSerializable();

    virtual bool storesEnumsAsNumbers() const = 0;

protected:
    InputArchive();
    // Takes the parsed tree; the concrete class calls it from its constructor.
    void setRoot(std::unique_ptr<detail::ArchiveNode> root);

    // Reads the next stored version; an archive that stores none overrides it.
    virtual quint16 loadVersion_impl();

private:
    const detail::ArchiveValue &nextValue(const char *expected);
    detail::ArchiveNode &current() const;

    std::unique_ptr<detail::ArchiveNode> m_root;
    QVector<detail::ArchiveNode *> m_stack;
};

} // namespace norvia::serialization
