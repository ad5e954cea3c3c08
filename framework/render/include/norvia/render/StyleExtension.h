#pragma once
// Extensions that offer a style class for a geometry class: the style
// editors list them, and the default style of a geometry class comes from
// the first one registered for it.

#include <norvia/plugin/Extension.h>
#include <norvia/render/Style.h>

#include <QString>

#include <typeinfo>

namespace norvia::render {

class StyleExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit StyleExtension(const QString &displayName, QObject *parent = nullptr);
    ~StyleExtension() override;

    QString displayName() const { return m_displayName; }

    virtual StylePtr createDefaultStyle() const = 0;
    // The serialization type name of the style class.
    virtual QString styleClassName() const = 0;
    // The id of the geometry style class ("Point", "Linear", ...).
    virtual QString geometryClassName() const = 0;
    virtual const std::type_info &styleType() const = 0;
    // Whether users pick this style class in the style editors.
    virtual bool isUserSelectable() const = 0;

private:
    QString m_displayName;
};

template <class StyleT, class GeometryClassT, bool UserSelectable = true>
class StyleExtensionTemplateBase : public StyleExtension
{
public:
    using StyleExtension::StyleExtension;

    StylePtr createDefaultStyle() const override { return std::make_shared<StyleT>(); }
    QString styleClassName() const override { return createDefaultStyle()->class_id(); }
    QString geometryClassName() const override { return QString::fromLatin1(GeometryClassT::Id); }
    const std::type_info &styleType() const override { return typeid(StyleT); }
    bool isUserSelectable() const override { return UserSelectable; }
};

} // namespace norvia::render
