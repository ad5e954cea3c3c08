#pragma once
// Archive errors. All of them are logic errors, so the savers of persistent
// classes can catch std::logic_error around a member, close it and rethrow
// an OutputArchiveException naming the member with the cause nested.

#include <QString>

#include <stdexcept>

namespace norvia::serialization {

class ArchiveException : public std::logic_error
{
public:
    explicit ArchiveException(const QString &what) : std::logic_error(what.toStdString()) {}
};

// Stored bytes or text that do not form a valid archive, or a value that is
// not what the reader asks for.
class InputArchiveException : public ArchiveException
{
public:
    using ArchiveException::ArchiveException;
};

// Writing the item `key` failed; the cause is nested (std::throw_with_nested).
// The message is the key itself, so a chain of them reads outermost first.
class OutputArchiveException : public ArchiveException
{
public:
    explicit OutputArchiveException(const QString &key) : ArchiveException(key), m_key(key) {}
    QString key() const { return m_key; }

private:
    QString m_key;
};

// A stored type name that no class registered (or saving an object of such a class).
class UnregisteredClass : public ArchiveException
{
public:
    explicit UnregisteredClass(const QString &typeName)
        : ArchiveException(QStringLiteral("Class \"%1\" is not registered for serialization").arg(typeName)),
          m_typeName(typeName) {}
    QString typeName() const { return m_typeName; }

private:
    QString m_typeName;
};

} // namespace norvia::serialization
