/*
 * Lets a script read, change and draw a map legend, either one that already exists or a one-row
 * legend built here for a single layer. Accessors go through alive(), which reports a legend that
 * is gone, while refreshing and drawing quietly do nothing in that case. Appearance and rows are
 * changed by copying the whole Look or row list, editing the copy and setting it back, so the
 * parts not named in the call keep their values.
 */
#include <norvia/python/render/ShadowLegend.h>

#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/render/ShadowContext.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/python/render/ShadowThematic.h>
#include <norvia/render/Layer.h>
#include <norvia/render/Legend.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/PolygonFillStyle.h>
#include <norvia/render/TableLayer.h>
#include <norvia/render/ThematicLayer.h>

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

#include <stdexcept>

namespace norvia::python::render {

using norvia::render::LegendItem;

ShadowLegend::ShadowLegend(LegendItem *item) : m_item(item, false) {}

namespace {

// Builds a new legend whose single row describes the layer; the caller takes ownership, which is
// why the constructor using it passes true. A wrapper whose layer is gone is reported before a
// legend is allocated.
LegendItem *legendOf(const ShadowVectorLayer &wrapper)
{
    const norvia::render::Layer *layer = wrapper.layer();
    if (!layer)
        innerObjectGone<norvia::render::Layer>();
    // An unnamed layer is shown under its default name. Only a table layer can supply an
    // overriding style; for other kinds the row's style is null.
    const auto rowOf = [](const norvia::render::Layer &shown) {
        const QString name = shown.name().isEmpty() ? shown.defaultName() : shown.name();
        const auto *table = qobject_cast<const norvia::render::TableLayer *>(&shown);
        return norvia::render::LegendItemComponent{true, name, table ? table->overridenStyle() : nullptr};
    };
    const norvia::render::LegendItemComponent row = rowOf(*layer);
    auto *item = new LegendItem(QCoreApplication::translate("QObject", "Легенда %1").arg(row.description));
    item->setSource(row.description);
    item->setStyleItems({row});
    // The callback reads the layer anew on each call, so a later rename shows up in the row, while
    // the caption and source set above keep the first name. The QPointer lets it answer nullopt
    // once the layer is destroyed, instead of reading a dangling pointer.
    item->setRowSource([rowOf, watched = QPointer<const norvia::render::Layer>(layer)]()
                           -> std::optional<QList<norvia::render::LegendItemComponent>> {
        if (!watched)
            return std::nullopt;
        return QList<norvia::render::LegendItemComponent>{rowOf(*watched)};
    });
    return item;
}

} // namespace

ShadowLegend::ShadowLegend(const ShadowVectorLayer &layer) : m_item(legendOf(layer), true) {}

ShadowLegend::ShadowLegend(const ShadowThematic &thematic) : m_item(thematic.thematicLayer()->createLegend(), false) {}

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
    // Look is set as a whole, so starting from the current one keeps the fonts and the column
    // count.
    LegendItem::Look look = item.look();
    look.subCaption = caption;
    item.setLook(look);
}

void ShadowLegend::refreshStyleItems()
{
    if (LegendItem *item = legend())
        item->refreshStyleItems();
}

QStringList ShadowLegend::rows() const
{
    QStringList result;
    for (const norvia::render::LegendItemComponent &row : alive().styleItems())
        result.append(row.description);
    return result;
}

QPointF ShadowLegend::position() const
{
    return alive().pos();
}

void ShadowLegend::setPosition(const QPointF &position)
{
    alive().setPos(position);
}

int ShadowLegend::numberColumns() const
{
    return alive().numberColumns();
}

void ShadowLegend::setNumberColumns(int columns)
{
    // The count is checked before the legend is reached, so 0 is refused with invalid_argument
    // even when the legend is gone.
    if (columns < 1)
        throw std::invalid_argument(
            QStringLiteral("A legend has one column at least, not %1").arg(columns).toStdString());
    LegendItem &item = alive();
    LegendItem::Look look = item.look();
    look.columns = columns;
    item.setLook(look);
}

namespace {

// Picks the font field as a pointer to member, so that font() and setFont() share one mapping and
// cannot drift apart. Rows, like a value outside the enum, ends at textFont.
QFont LegendItem::Look::*fontOf(ShadowLegend::Text text)
{
    switch (text) {
    case ShadowLegend::Text::Caption: return &LegendItem::Look::captionFont;
    case ShadowLegend::Text::SubCaption: return &LegendItem::Look::subCaptionFont;
    case ShadowLegend::Text::Rows: break;
    }
    return &LegendItem::Look::textFont;
}

// With three rows the valid indexes are 0 to 2; an empty legend refuses every index. Callers run
// this before indexing the list, since QList does not throw on a bad index.
void checkRow(const LegendItem &item, int index)
{
    if (index < 0 || index >= item.styleItems().size())
        throw std::out_of_range(QStringLiteral("No legend row by index %1").arg(index).toStdString());
}

} // namespace

QFont ShadowLegend::font(Text text) const
{
    return alive().look().*fontOf(text);
}

void ShadowLegend::setFont(Text text, const QFont &font)
{
    LegendItem &item = alive();
    LegendItem::Look look = item.look();
    look.*fontOf(text) = font;
    item.setLook(look);
}

int ShadowLegend::rowCount() const
{
    return alive().styleItems().size();
}

norvia::render::LegendItemComponent ShadowLegend::row(int index) const
{
    const LegendItem &item = alive();
    checkRow(item, index);
    return item.styleItems()[index];
}

void ShadowLegend::setRow(int index, const norvia::render::LegendItemComponent &row)
{
    LegendItem &item = alive();
    checkRow(item, index);
    QList<norvia::render::LegendItemComponent> rows = item.styleItems();
    rows[index] = row;
    item.setStyleItems(rows);
}

void ShadowLegend::moveRow(int from, int to)
{
    LegendItem &item = alive();
    checkRow(item, from);
    checkRow(item, to);
    QList<norvia::render::LegendItemComponent> rows = item.styleItems();
    // The row is taken out and put back at its final index: moving 0 to 2 turns A, B, C into B, C,
    // A. QList::move needs both indexes to be in range, hence the two checks.
    rows.move(from, to);
    item.setStyleItems(rows);
}

norvia::render::StylePtr ShadowLegend::borderStyle() const
{
    return alive().frameStyle();
}

norvia::render::StylePtr ShadowLegend::fillStyle() const
{
    return alive().fillStyle();
}

namespace {

// Translates at run time, so callers mark their text with QT_TRANSLATE_NOOP for the translation
// tools to find. The context there must stay "QObject", the same as here, or the lookup misses and
// the text comes out untranslated.
[[noreturn]] void refuse(const char *message)
{
    throw std::invalid_argument(QCoreApplication::translate("QObject", message).toStdString());
}

} // namespace

void ShadowLegend::setBorderStyle(const norvia::render::StylePtr &style)
{
    LegendItem &item = alive();
    // The cast also yields null for an empty pointer, so a border cannot be cleared by passing
    // null; setFillStyle() treats its style the same way.
    if (!std::dynamic_pointer_cast<norvia::render::LineStringStyle>(style))
        refuse(QT_TRANSLATE_NOOP("QObject", "Не могу установить стиль обводки"));
    item.setFrameStyle(style);
}

void ShadowLegend::setFillStyle(const norvia::render::StylePtr &style)
{
    LegendItem &item = alive();
    if (!std::dynamic_pointer_cast<norvia::render::PolygonFillStyle>(style))
        refuse(QT_TRANSLATE_NOOP("QObject", "Не могу установить стиль заливки"));
    item.setFillStyle(style);
}

void ShadowLegend::draw(const ShadowContext &context) const
{
    const LegendItem *item = legend();
    if (!item)
        return;
    // Must outlive the drawing below, because the painter is borrowed from it. It is made only
    // after the legend is known to exist.
    const ShadowContext::Drawing drawing(context);
    QPainter *painter = &drawing.painter();
    // A context without a resolution of its own draws at its device's.
    const double dpi = std::isnan(context.get_dpi()) ? painter->device()->logicalDpiX() : context.get_dpi();
    item->draw(*painter, dpi);
}

} // namespace norvia::python::render
