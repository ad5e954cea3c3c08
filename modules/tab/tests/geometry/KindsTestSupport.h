/*
 * Saves an object to an in-memory buffer and loads it back, either as text that a test can edit in
 * between or as binary in one go. The typed round trip runs the binary one and casts the result to
 * the kind that went in. A separate text-size source answers with the values fixed at its
 * construction.
 */
#pragma once
// Archive round trips and a text style of fixed natural size for the
// geometry-kind tests.

#include <norvia/tab/geometry/TextSizeSource.h>

#include <norvia/serialization/BinaryArchive.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/serialization/TextArchive.h>

#include <QDataStream>
#include <QTextStream>

#include <memory>

namespace kinds_test {

using namespace norvia;

inline QByteArray saveText(const serialization::Serializable &object)
{
    QByteArray bytes;
    {
        // The stream buffers its output and flushes it when destroyed, so this block must close
        // before the bytes are returned.
        QTextStream stream(&bytes, QIODevice::WriteOnly);
        serialization::TextOutputArchive archive(stream);
        archive.saveSerializable(&object);
    }
    return bytes;
}

inline serialization::SerializablePtr loadText(const QByteArray &bytes)
{
    QTextStream stream(bytes);
    serialization::TextInputArchive archive(stream);
    return archive.loadSerializable();
}

inline serialization::SerializablePtr binaryRoundTrip(const serialization::Serializable &object)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        serialization::BinaryOutputArchive archive(stream);
        archive.saveSerializable(&object);
        archive.finish();
    }
    QDataStream stream(bytes);
    serialization::BinaryInputArchive archive(stream);
    return archive.loadSerializable();
}

// Gives null if the loaded object is not a T, so a kind that changes on the way shows up as an
// empty pointer.
template <class T>
std::shared_ptr<T> roundTrip(const T &object)
{
    return std::dynamic_pointer_cast<T>(binaryRoundTrip(object));
}

// Every text has the same natural size, whatever the font size.
class FixedTextSize : public geometry::TextSizeSource
{
public:
    FixedTextSize(double width, double height, double fontSize = 16) : m_size(width, height), m_fontSize(fontSize) {}
    double fontSize() const override { return m_fontSize; }
    QSizeF textSize(const QString &, double) const override { return m_size; }

private:
    QSizeF m_size;
    double m_fontSize;
};

} // namespace kinds_test
