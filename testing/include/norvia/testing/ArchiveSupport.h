#pragma once
// Round trip of a polymorphic object through the text archive, as the
// framework stores it (with its type name). For tests that link the core.

#include <norvia/serialization/TextArchive.h>

#include <QString>
#include <QTextStream>

#include <memory>

namespace norvia::testing {

template <class T = serialization::Serializable>
std::shared_ptr<T> throughTextArchive(const serialization::Serializable &object)
{
    QString text;
    {
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        archive.saveSerializable(&object);
    }
    QTextStream input(&text);
    serialization::TextInputArchive archive(input);
    return std::dynamic_pointer_cast<T>(archive.loadSerializable());
}

} // namespace norvia::testing
