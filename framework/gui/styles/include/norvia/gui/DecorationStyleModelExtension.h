#pragma once
// Extensions that offer the style picker a model of ready-made styles of
// one style kind, grouped in named collections.

#include <norvia/gui/DecorationStyleAttribute.h>
#include <norvia/gui/DecorationStyleModel.h>
#include <norvia/plugin/Extension.h>

#include <QString>
#include <QStringList>

#include <typeinfo>

namespace norvia::gui {

class DecorationStyleModelExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit DecorationStyleModelExtension(QObject *parent = nullptr);
    ~DecorationStyleModelExtension() override;

    // The serialization type name of the style kind.
    virtual QString styleClassName() const = 0;
    virtual const std::type_info &styleType() const = 0;
    // A model owned by parent, filled with the default collection.
    virtual DecorationStyleModel *createModel(QObject *parent) const = 0;
    // An empty collection is the extension's default one.
    virtual void loadModelData(DecorationStyleModel *model, const QString &collection) const = 0;
    virtual QStringList availableCollections() const { return {}; }
    virtual QString collectionForStyle(const render::StylePtr &) const { return {}; }

    // The properties of the kind that tables of its styles show, in order.
    const QList<DecorationStyleAttributePtr> &attributes() const { return m_attributes; }

protected:
    QList<DecorationStyleAttributePtr> m_attributes;
};

template <class StyleT, class ModelT>
class DecorationStyleModelExtensionTemplate : public DecorationStyleModelExtension
{
public:
    using DecorationStyleModelExtension::DecorationStyleModelExtension;

    QString styleClassName() const override { return StyleT().class_id(); }
    const std::type_info &styleType() const override { return typeid(StyleT); }
    DecorationStyleModel *createModel(QObject *parent) const override
    {
        auto *model = new ModelT(parent);
        loadModelData(model, QString());
        return model;
    }
};

} // namespace norvia::gui
