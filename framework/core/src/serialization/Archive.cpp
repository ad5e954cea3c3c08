/*
 * Holds the part of saving and loading that does not depend on a format. Output checks names and
 * nesting, then hands each write to the _impl methods of a concrete archive. Input works on a
 * parsed tree that must be given to setRoot before the first read: openItem and closeItem move a
 * stack of nodes through it, and the load methods take values from the top node in written order.
 * A value is either typed already or Raw text that is converted on reading.
 */
#include "ArchiveNode.h"

#include <norvia/serialization/Archive.h>

#include <QRegularExpression>

#include <limits>

namespace norvia::serialization {

using detail::ArchiveNode;
using detail::ArchiveValue;

// OutputArchive ---------------------------------------------------------------

OutputArchive::~OutputArchive() = default;

void OutputArchive::openItem(const ItemKey &key, ItemKind kind)
{
    if (key.name.isEmpty())
        throw ArchiveException(QStringLiteral("An archive item needs a name"));
    // The depth grows only after the format has accepted the item, so a refused item needs no
    // closeItem.
    openItem_impl(key, kind);
    ++m_depth;
}

void OutputArchive::closeItem()
{
    if (m_depth == 0)
        throw ArchiveException(QStringLiteral("No archive item is open"));
    --m_depth;
    closeItem_impl();
}

void OutputArchive::saveVersion(quint16 version) { saveVersion_impl(version); }
void OutputArchive::saveBool(bool value) { saveBool_impl(value); }
void OutputArchive::saveInt(qint64 value) { saveInt_impl(value); }
void OutputArchive::saveUInt(quint64 value) { saveUInt_impl(value); }
void OutputArchive::saveDouble(double value) { saveDouble_impl(value); }
void OutputArchive::saveString(const QString &value) { saveString_impl(value); }
void OutputArchive::saveBytes(const QByteArray &value) { saveBytes_impl(value); }

void OutputArchive::saveSerializable(const Serializable *object)
{
    const QString type = object ? object->class_id() : QString();
    // Looked up before anything is written: an unregistered class throws here and leaves no
    // half-written object behind.
    const quint16 version = object ? Serializable::version(type) : 0;
    openItem(ItemKey("class", 0), ItemKind::Simple);
    // A null object is stored as an empty class name with no "object" item, which loadSerializable
    // turns back into nullptr.
    saveString(type);
    closeItem();
    if (!object)
        return;
    openItem(ItemKey("object", 1), ItemKind::Nested);
    try {
        saveVersion(version);
        object->save(*this, version);
    } catch (...) {
        // Closes the item on failure too, so the caller's nesting depth still matches its own open
        // items.
        closeItem();
        throw;
    }
    closeItem();
}

// InputArchive ----------------------------------------------------------------

namespace {

// The length test keeps a lone quote from counting as both the opening and the closing one.
bool isQuoted(const QString &text)
{
    return text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
}

// The text between the quotes of a quoted value.
QString quoted(const QString &text)
{
    return text.mid(1, text.size() - 2);
}

// Reverses the escapes of the text archive: a backslash followed by n gives a line break. Any
// other escaped character stands for itself, which covers quotes and backslashes, and a backslash
// at the very end is kept.
QString unescaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result.append(c);
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case 'n': result.append(QLatin1Char('\n')); break;
        case 'r': result.append(QLatin1Char('\r')); break;
        case 't': result.append(QLatin1Char('\t')); break;
        default: result.append(next); break;
        }
    }
    return result;
}

bool isIntegerText(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    return integer.match(text).hasMatch();
}

// Being noreturn, it can end the load methods without a return value after it.
[[noreturn]] void wrongValue(const ArchiveNode &node, const char *expected)
{
    throw InputArchiveException(QStringLiteral("Item \"%1\": the stored value is not a %2")
                                    .arg(node.name, QLatin1String(expected)));
}

} // namespace

// Defined here because destroying m_root needs ArchiveNode as a complete type.
InputArchive::InputArchive() = default;
InputArchive::~InputArchive() = default;

void InputArchive::setRoot(std::unique_ptr<ArchiveNode> root)
{
    m_root = std::move(root);
    // The stack points into the tree that m_root owns. The root stays at the bottom, so current()
    // has a node to return once this has run.
    m_stack = {m_root.get()};
}

ArchiveNode &InputArchive::current() const
{
    return *m_stack.back();
}

// Opens the next unopened child of that name, and each child opens once. With children a, b, a,
// the first "a" opens index 0 and sets its start to 1; the second skips b, opens index 2 and sets
// it to 3; a third returns false.
bool InputArchive::openItem(const ItemKey &key)
{
    ArchiveNode &node = current();
    std::size_t &from = node.searchFrom[key.name];
    for (; from < node.children.size(); ++from) {
        ArchiveNode *child = node.children[from].get();
        if (!child->opened && child->name == key.name) {
            child->opened = true;
            m_stack.append(child);
            // Moves the stored start itself, as it is a reference into the map, so the next search
            // begins after this child.
            ++from;
            return true;
        }
    }
    return false;
}

// Only looks: it neither opens the child nor moves the search start, so a following openItem still
// finds it.
bool InputArchive::hasItem(const QString &name) const
{
    for (const auto &child : current().children) {
        if (!child->opened && child->name == name)
            return true;
    }
    return false;
}

void InputArchive::closeItem()
{
    if (m_stack.size() <= 1)
        throw ArchiveException(QStringLiteral("No archive item is open"));
    m_stack.removeLast();
}

void InputArchive::openBase(const QString &name)
{
    if (!openItem(ItemKey(name)))
        throw InputArchiveException(QStringLiteral("The base part \"%1\" is missing").arg(name));
}

const ArchiveValue &InputArchive::nextValue(const char *expected)
{
    ArchiveNode &node = current();
    if (node.nextValue >= node.values.size())
        throw InputArchiveException(QStringLiteral("Item \"%1\": no %2 value is left")
                                        .arg(node.name, QLatin1String(expected)));
    // The position moves on before the caller checks the type, so a value of the wrong type counts
    // as consumed.
    return node.values[node.nextValue++];
}

quint16 InputArchive::loadVersion()
{
    return loadVersion_impl();
}

quint16 InputArchive::loadVersion_impl()
{
    const ArchiveValue &v = nextValue("version");
    if (v.type != ArchiveValue::Version)
        wrongValue(current(), "version");
    return quint16(v.u);
}

bool InputArchive::loadBool()
{
    const ArchiveValue &v = nextValue("bool");
    if (v.type == ArchiveValue::Bool)
        return v.b;
    // Raw text must match exactly; "True" or "1" is refused.
    if (v.type == ArchiveValue::Raw && (v.text == QLatin1String("true") || v.text == QLatin1String("false")))
        return v.text == QLatin1String("true");
    wrongValue(current(), "bool");
}

qint64 InputArchive::loadInt()
{
    const ArchiveValue &v = nextValue("integer");
    bool ok = true;
    switch (v.type) {
    case ArchiveValue::Int:
        return v.i;
    case ArchiveValue::UInt:
        // An unsigned value passes only if it fits: 9223372036854775807 is returned, one more ends
        // in wrongValue.
        if (v.u <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(v.u);
        break;
    case ArchiveValue::Raw: {
        const qint64 result = v.text.toLongLong(&ok, 10);
        if (ok)
            return result;
        break;
    }
    default:
        break;
    }
    wrongValue(current(), "signed integer");
}

quint64 InputArchive::loadUInt()
{
    const ArchiveValue &v = nextValue("integer");
    bool ok = true;
    switch (v.type) {
    case ArchiveValue::UInt:
        return v.u;
    case ArchiveValue::Int:
        if (v.i >= 0)
            return quint64(v.i);
        break;
    case ArchiveValue::Raw:
        // Negative text is refused before conversion, as a negative Int is above.
        if (!v.text.startsWith(QLatin1Char('-'))) {
            const quint64 result = v.text.toULongLong(&ok, 10);
            if (ok)
                return result;
        }
        break;
    default:
        break;
    }
    wrongValue(current(), "unsigned integer");
}

double InputArchive::loadDouble()
{
    const ArchiveValue &v = nextValue("number");
    bool ok = true;
    switch (v.type) {
    case ArchiveValue::Double:
        return v.d;
    case ArchiveValue::Int:
        // Whole numbers are accepted as doubles; beyond 2^53 in size they may be rounded.
        return double(v.i);
    case ArchiveValue::UInt:
        return double(v.u);
    case ArchiveValue::Raw: {
        const double result = v.text.toDouble(&ok);
        if (ok)
            return result;
        break;
    }
    default:
        break;
    }
    wrongValue(current(), "number");
}

QString InputArchive::loadString()
{
    const ArchiveValue &v = nextValue("string");
    if (v.type == ArchiveValue::String)
        return v.text;
    if (v.type == ArchiveValue::Raw && isQuoted(v.text))
        return unescaped(quoted(v.text));
    wrongValue(current(), "string");
}

QByteArray InputArchive::loadBytes()
{
    const ArchiveValue &v = nextValue("byte array");
    if (v.type == ArchiveValue::Bytes)
        return v.bytes;
    if (v.type == ArchiveValue::Raw && isQuoted(v.text)) {
        // Strict decoding: a character outside Base64 makes the result false instead of being
        // skipped.
        const auto decoded = QByteArray::fromBase64Encoding(quoted(v.text).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return *decoded;
    }
    wrongValue(current(), "byte array");
}

// Peeks at the next value without consuming it. Raw text is judged by its form: "12" in quotes is
// a String, 12 an Integer, 1.5 a Double. Byte arrays in a text archive are quoted as well, so they
// show as String.
ValueKind InputArchive::nextValueKind() const
{
    const ArchiveNode &node = current();
    if (node.nextValue >= node.values.size())
        return ValueKind::None;
    const ArchiveValue &v = node.values[node.nextValue];
    switch (v.type) {
    case ArchiveValue::Bool: return ValueKind::Bool;
    case ArchiveValue::Int:
    case ArchiveValue::UInt:
    case ArchiveValue::Version: return ValueKind::Integer;
    case ArchiveValue::Double: return ValueKind::Double;
    case ArchiveValue::String: return ValueKind::String;
    case ArchiveValue::Bytes: return ValueKind::Bytes;
    case ArchiveValue::Raw: break;
    }
    if (isQuoted(v.text))
        return ValueKind::String;
    if (v.text == QLatin1String("true") || v.text == QLatin1String("false"))
        return ValueKind::Bool;
    // Whatever is left counts as Double without being parsed; loadDouble decides whether it is a
    // number.
    return isIntegerText(v.text) ? ValueKind::Integer : ValueKind::Double;
}

// Mirrors saveSerializable: the class name comes first because it selects the factory, and the
// contents follow in "object".
SerializablePtr InputArchive::loadSerializable()
{
    if (!openItem(ItemKey("class", 0)))
        throw InputArchiveException(QStringLiteral("Item \"%1\": the stored object has no class").arg(current().name));
    const QString type = loadString();
    closeItem();
    if (type.isEmpty())
        return nullptr;
    std::unique_ptr<Serializable> object = Serializable::create(type);
    if (!openItem(ItemKey("object", 1)))
        throw InputArchiveException(QStringLiteral("The stored object of class \"%1\" has no contents").arg(type));
    // The version is read before load runs, as it is the first value saved in the item.
    object->load(*this, loadVersion());
    closeItem();
    return SerializablePtr(std::move(object));
}

} // namespace norvia::serialization
