#pragma once
// A named property of a style kind, read and written through QVariant, so
// tables of styles can show and edit it without knowing the kind.

#include <norvia/render/Style.h>

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace norvia::gui {

class DecorationStyleAttribute
{
public:
    virtual ~DecorationStyleAttribute() = default;

    virtual QString name() const = 0;
    // Invalid for a style of another kind (or none).
    virtual QVariant value(const render::StyleConstPtr &style) const = 0;
    // Does nothing for a style of another kind (or none).
    virtual void setValue(render::Style *style, const QVariant &value) const = 0;
};

using DecorationStyleAttributePtr = std::shared_ptr<DecorationStyleAttribute>;

// The attribute of style class S with values of type T; a value that does
// not convert to T is written as T's zero.
template <class S, class T>
class DecorationStyleAttributeTmpl : public DecorationStyleAttribute
{
public:
    using Getter = std::function<T(const S &)>;
    using Setter = std::function<void(S &, const T &)>;

    DecorationStyleAttributeTmpl(QString name, Getter getter, Setter setter)
        : m_name(std::move(name)), m_getter(std::move(getter)), m_setter(std::move(setter))
    {
    }

    QString name() const override { return m_name; }

    QVariant value(const render::StyleConstPtr &style) const override
    {
        const auto *typed = dynamic_cast<const S *>(style.get());
        if (!typed)
            return QVariant();
        return QVariant::fromValue(m_getter(*typed));
    }

    void setValue(render::Style *style, const QVariant &value) const override
    {
        auto *typed = dynamic_cast<S *>(style);
        if (!typed)
            return;
        m_setter(*typed, value.canConvert<T>() ? value.value<T>() : T{});
    }

private:
    QString m_name;
    Getter m_getter;
    Setter m_setter;
};

} // namespace norvia::gui
