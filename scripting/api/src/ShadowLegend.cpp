#include <norvia/python/render/ShadowLegend.h>

#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/render/Layer.h>
#include <norvia/render/Legend.h>
#include <norvia/render/TableLayer.h>

#include <QCoreApplication>

namespace norvia::python::render {

using norvia::render::LegendItem;

ShadowLegend::ShadowLegend(LegendItem *item) : m_item(item, false) {}

namespace {

LegendItem *legendOf(const ShadowVectorLayer &wrapper)
{
    const norvia::render::Layer *layer = wrapper.layer();
    if (!layer)
        innerObjectGone<norvia::render::Layer>();
    const QString name = layer->name().isEmpty() ? layer->defaultName() : layer->name();
    auto *item = new LegendItem(QCoreApplication::translate("QObject", "Легенда %1").arg(name));
    item->setSource(name);
    const auto *table = qobject_cast<const norvia::render::TableLayer *>(layer);
    item->setStyleItems({{true, name, table ? table->overridenStyle() : nullptr}});
    return item;
}

} // namespace

ShadowLegend::ShadowLegend(const ShadowVectorLayer &layer) : m_item(legendOf(layer), true) {}

LegendItem &ShadowLegend::alive() const
{
    if (!legend())
        innerObjectGone<LegendItem>();
    return *legend();
}

QString ShadowLegend::caption() const
{
    return alive().caption();
}

void ShadowLegend::setCaption(const QString &caption)
{
    alive().setCaption(caption);
}

QString ShadowLegend::subCaption() const
{
    return alive().subCaption();
}

void ShadowLegend::setSubCaption(const QString &caption)
{
    LegendItem &item = alive();
    LegendItem::Look look = item.look();
    look.subCaption = caption;
    item.setLook(look);
}

QStringList ShadowLegend::rows() const
{
    QStringList result;
    for (const norvia::render::LegendItemComponent &row : alive().styleItems())
        result.append(row.description);
    return result;
}

} // namespace norvia::python::render
