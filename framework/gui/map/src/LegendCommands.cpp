// The legend window's commands.

#include <norvia/gui/LegendView.h>

#include "LegendCanvas.h"

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportDialogs.h>

#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QHash>
#include <QIcon>
#include <QMenu>

namespace norvia::gui {

namespace ids = ActionIds;

// The order here is the order of the context menu, since addCommands() builds m_commands from this
// list. A new id also needs its method in addCommands().
QList<ViewCommandText> LegendView::commandTexts()
{
    return {
        {ids::LegendAddLayers, tr("Добавить легенды слоёв..."), "legend_add_layers"},
        {ids::LegendAlign, tr("Упорядочить легенды"), "legend_align"},
        {ids::LegendItemProperties, tr("Свойства легенды..."), "legend_item_properties"},
        {ids::LegendSetScale100, tr("Масштаб 100%"), "legend_set_scale_100"},
    };
}

void LegendView::addCommands()
{
    const QHash<QString, void (LegendView::*)()> runs = {
        {ids::LegendAddLayers, &LegendView::chooseLayers},
        {ids::LegendAlign, &LegendView::arrange},
        {ids::LegendItemProperties, &LegendView::editCurrent},
        {ids::LegendSetScale100, &LegendView::setScale100},
    };
    for (const ViewCommandText &command : commandTexts()) {
        auto *action = new QAction(QIcon::fromTheme(QLatin1String(command.icon)), command.text, this);
        action->setObjectName(command.id);
        // An id missing from runs would give a null member pointer, called once the action is
        // triggered.
        const auto run = runs.value(command.id);
        // run is captured by value because the table is gone when this method returns.
        connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        addAction(action);
        m_commands.append(action);
    }
    // The canvas must exist by now. Choosing a block refreshes the commands, and a double click on
    // one opens its properties.
    connect(m_canvas, &LegendCanvas::currentChanged, this, &LegendView::updateCommands);
    connect(m_canvas, &LegendCanvas::activated, this, &LegendView::editCurrent);
    updateCommands();
}

QAction *LegendView::command(const QString &id) const
{
    for (QAction *action : m_commands)
        if (action->objectName() == id)
            return action;
    return nullptr;
}

// Each command is looked up by id and skipped when absent, so a call before addCommands() has
// filled the list is harmless; commandsChanged goes out all the same.
void LegendView::updateCommands()
{
    if (QAction *add = command(ids::LegendAddLayers))
        add->setEnabled(!layersWithoutLegend().isEmpty());
    if (QAction *align = command(ids::LegendAlign))
        align->setEnabled(m_group->count() > 0);
    if (QAction *properties = command(ids::LegendItemProperties))
        properties->setEnabled(currentLegend() >= 0);
    emit commandsChanged();
}

void LegendView::contextMenuEvent(QContextMenuEvent *event)
{
    // Brings the states up to the map's present layers just before the menu shows them.
    updateCommands();
    QMenu::exec(m_commands, event->globalPos(), nullptr, this);
    event->accept();
}

// Layers are matched to blocks by name against each block's source, and a name is listed once:
// layers Roads, Roads and Rivers with a block for Rivers give just Roads. Without a map the list
// is empty.
QStringList LegendView::layersWithoutLegend() const
{
    QStringList names;
    if (!m_mapView || !m_mapView->map())
        return names;
    QStringList have;
    for (int i = 0; i < m_group->count(); ++i)
        have.append(m_group->at(i)->source());
    for (const render::Layer *layer : m_mapView->map()->rootGroup()->layers()) {
        // An unnamed layer goes by its default name. addLayerLegends() must form names in the same
        // way, or the names chosen would match no layer.
        const QString name = layer->name().isEmpty() ? layer->defaultName() : layer->name();
        if (!have.contains(name) && !names.contains(name))
            names.append(name);
    }
    return names;
}

// Makes blocks only for names that were asked for and have no legend yet, and returns how many it
// made. Other names are passed over silently.
int LegendView::addLayerLegends(const QStringList &layers)
{
    if (!m_mapView || !m_mapView->map())
        return 0;
    int made = 0;
    // Taken once before the loop, so the blocks appended below do not change which names count as
    // open.
    const QStringList open = layersWithoutLegend();
    for (const render::Layer *layer : m_mapView->map()->rootGroup()->layers()) {
        const QString name = layer->name().isEmpty() ? layer->defaultName() : layer->name();
        if (!layers.contains(name) || !open.contains(name))
            continue;
        auto *item = new render::LegendItem(tr("Легенда %1").arg(name));
        item->setSource(name);
        const auto *table = qobject_cast<const render::TableLayer *>(layer);
        // Only table layers have an overriding style to pass on; other layers get a null one.
        item->setStyleItems({{true, name, table ? table->overridenStyle() : nullptr}});
        m_group->append(item);
        ++made;
    }
    if (made > 0) {
        // Gives the new blocks their places below the earlier ones and refreshes the commands, as
        // the new names no longer lack a legend.
        arrange();
        // The last one made is the one the user goes on with.
        setCurrentLegend(m_group->count() - 1);
    }
    return made;
}

void LegendView::chooseLayers()
{
    const QStringList names = layersWithoutLegend();
    if (names.isEmpty())
        return;
    ChoiceOneDialog choice(tr("Легенды слоёв"), tr("Слои без легенды:"), this);
    choice.setSelectionMode(QAbstractItemView::MultiSelection);
    choice.addItems(names);
    choice.selectCurrentIndex(0);
    if (choice.exec() != QDialog::Accepted)
        return;
    QStringList chosen;
    // The dialog's rows are positions in names, which is unchanged since the dialog was filled.
    for (int row : choice.resultRows())
        chosen.append(names.value(row));
    addLayerLegends(chosen);
}

// Stacks the blocks in index order at x 0, each one's space going above it except for the first.
// Heights 40 and 30 with a space of 10 for the second put them at y 0 and 50.
void LegendView::arrange()
{
    double y = 0;
    for (int i = 0; i < m_group->count(); ++i) {
        render::LegendItem *item = m_group->at(i);
        if (i > 0)
            y += item->space();
        item->setPos(QPointF(0, y));
        y += item->rect().height();
    }
    updateCommands();
}

// With nothing chosen a single block stands in for the choice, so its properties open without a
// click on it first. With two or more the result is -1.
int LegendView::currentLegend() const
{
    if (m_canvas->current() < 0)
        return m_group->count() == 1 ? 0 : -1;
    return m_canvas->current();
}

void LegendView::setCurrentLegend(int index)
{
    m_canvas->setCurrent(index);
}

void LegendView::editCurrent()
{
    // currentLegend() may be -1, for which at() has to answer null.
    render::LegendItem *item = m_group->at(currentLegend());
    if (!item)
        return;
    LegendItemDialog dialog(*item, this);
    // The block is written to through apply() only once the dialog is accepted.
    if (execDialog(dialog) == QDialog::Accepted)
        dialog.apply(*item);
}

void LegendView::setScale100()
{
    // The blocks are always drawn at their own size.
    m_canvas->update();
}

} // namespace norvia::gui
