#include <norvia/gui/ThematicBuilder.h>

#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/TableScan.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Map.h>
#include <norvia/render/ThematicLayer.h>

#include <QColor>
#include <QSet>

#include <algorithm>

namespace norvia::gui {

namespace {

int chooseRow(const QString &title, const QStringList &items, QWidget *parent)
{
    if (items.size() == 1)
        return 0;
    ChoiceOneDialog dialog(title, QString(), parent);
    dialog.addItems(items);
    dialog.selectCurrentIndex(0);
    if (dialog.exec() != QDialog::Accepted || dialog.resultRows().isEmpty())
        return -1;
    const int row = dialog.resultRows().first();
    return row >= 0 && row < items.size() ? row : -1;
}

} // namespace

render::TableLayer *ThematicBuilder::chooseLayer(MapView &view) const
{
    QList<render::TableLayer *> layers;
    QStringList names;
    for (render::Layer *layer : view.map() ? view.map()->layers() : QList<render::Layer *>()) {
        auto *table = qobject_cast<render::TableLayer *>(layer);
        if (table && !qobject_cast<render::ThematicLayer *>(layer)
            && !plainAttributeNames(table->tableSchema()).isEmpty()) {
            layers.append(table);
            names.append(layer->name().isEmpty() ? layer->defaultName() : layer->name());
        }
    }
    if (layers.isEmpty())
        return nullptr;
    const int row = chooseRow(tr("Выберите слой"), names, m_parent);
    return row < 0 ? nullptr : layers[row];
}

QString ThematicBuilder::chooseAttribute(const render::TableLayer &layer) const
{
    const QStringList names = plainAttributeNames(layer.tableSchema());
    if (names.isEmpty())
        return {};
    const int row = chooseRow(tr("Выберите поле"), names, m_parent);
    return row < 0 ? QString() : names[row];
}

std::optional<QList<QVariant>> ThematicBuilder::distinctValues(const render::TableLayer &layer,
                                                               const QString &attribute, QWidget *parent)
{
    QList<QVariant> values;
    if (!layer.table())
        return values;
    QSet<QString> seen;
    const ProgressSpec progress(tr("Чтение значений поля %1").arg(attribute), parent, ProgressSpec::Cancelable,
                                tr("Тематическая карта"));
    const bool complete = scanTableWithProgress(*layer.table(), {attribute}, progress, [&](const dp::Feature &feature) {
        const int index = feature.schema().tryIndexOf(attribute);
        if (index < 0)
            return;
        const QVariant &value = feature.getAttribute(index);
        const QString key = value.isNull() ? QString() : QStringLiteral("v") + value.toString();
        if (!seen.contains(key)) {
            seen.insert(key);
            values.append(value);
        }
    });
    if (!complete)
        return std::nullopt;
    std::stable_sort(values.begin(), values.end(), [](const QVariant &a, const QVariant &b) {
        if (a.isNull() != b.isNull())
            return b.isNull();
        if (dp::SimpleAttributeDefinition::isNumberType(a.userType())
            && dp::SimpleAttributeDefinition::isNumberType(b.userType()))
            return a.toDouble() < b.toDouble();
        return a.toString() < b.toString();
    });
    return values;
}

render::LegendItem *ThematicBuilder::createThematicLegend(MapView *view, render::TableLayer *layer) const
{
    if (!view || !view->map())
        return nullptr;
    render::TableLayer *base = layer ? layer : chooseLayer(*view);
    if (!base)
        return nullptr;
    const QString attribute = chooseAttribute(*base);
    if (attribute.isEmpty())
        return nullptr;
    const std::optional<QList<QVariant>> found = distinctValues(*base, attribute, m_parent);
    if (!found)
        return nullptr;
    const QList<QVariant> values = found->mid(0, MaxValues);
    render::IndividualThematicLayer::ValueStyles styles;
    for (int i = 0; i < values.size(); ++i) {
        const QColor colour = QColor::fromHsv(i * 360 / qMax(values.size(), 1) % 360, 170, 235);
        styles.append({values[i], render::IndividualThematicLayer::colourStyle(colour)});
    }
    auto *thematic = new render::IndividualThematicLayer(base->table(), attribute, styles);
    render::LayerGroup *group = base->parentGroup() ? base->parentGroup() : view->map()->rootGroup();
    group->insert(qMax(group->indexOf(base), 0), thematic);
    return thematic->createLegend();
}

} // namespace norvia::gui
