#pragma once
// The one failure of a wrapper whose framework object is gone: the message
// names the object's C++ type, composed once per type. How a wrapper holds the native object it stands for: every access goes
// through innerObj(), which refuses an empty holder with one message per
// inner type, so a gone object fails the same way on every call.

#include <QPointer>
#include <QString>

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace norvia::python {

template <class T>
[[noreturn]] void innerObjectGone()
{
    static const std::string message =
        std::string("Internal object of type '") + typeid(T).name() + "' does not exist";
    throw std::runtime_error(message);
}
template <class Inner, class Holder = QPointer<Inner>>
class ShadowInnerProtector
{
public:
    virtual ~ShadowInnerProtector() = default;

    static const std::string &missingObjectMessage()
    {
        static const std::string message =
            QStringLiteral("Internal object of type '%1' does not exist").arg(QLatin1String(typeid(Inner).name())).toStdString();
        return message;
    }

protected:
    ShadowInnerProtector() = default;
    explicit ShadowInnerProtector(Holder holder) : m_holder(std::move(holder)) {}

    virtual Holder innerObj_impl() const { return m_holder; }

    Holder innerObj() const
    {
        Holder holder = innerObj_impl();
        if (!holder)
            throw std::runtime_error(missingObjectMessage());
        return holder;
    }

    Holder m_holder;
};

} // namespace norvia::python
