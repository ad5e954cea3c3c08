#pragma once
// An object that could not be built from what it was given (a file, a
// foreign handle). The message may be empty; the class name always tells
// which object failed.

#include <QString>

#include <stdexcept>

namespace norvia::err {

class CouldNotInitializeObject : public std::runtime_error
{
public:
    CouldNotInitializeObject(const QString &className, const QString &message)
        : std::runtime_error((message.isEmpty() ? className : className + QStringLiteral(": ") + message).toStdString()),
          m_className(className)
    {
    }
    const QString &className() const { return m_className; }

private:
    QString m_className;
};

} // namespace norvia::err
