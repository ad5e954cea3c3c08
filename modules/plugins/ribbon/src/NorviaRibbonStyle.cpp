/*
 * Draws the few elements that differ from the kit's ribbon style and passes the others on to it.
 * The draw methods are const but keep state: readOnlyPanel changes an edit's palette and notes its
 * former text brushes in m_savedTextBrushes, and restoreTextBrushes puts them back. An entry lasts
 * exactly as long as the override, and this ties painting, the theme setting and the edit's
 * destruction together. The outline of a sub-window is computed afresh from its mask at each
 * painting.
 */
#include <norvia/ribbon/NorviaRibbonStyle.h>

#include <norvia/gui/Theme.h>
#include <norvia/render/PaletteAdjust.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QReadLocker>
#include <QStyleOption>

#include <set>

namespace norvia {

namespace {

// Falls back to the option's style object when no widget is passed; null if that is not a widget
// either. The constness is cast away because painting a read-only edit sets its palette.
QWidget *targetWidget(const QStyleOption *option, const QWidget *widget)
{
    if (widget)
        return const_cast<QWidget *>(widget);
    return option ? qobject_cast<QWidget *>(option->styleObject) : nullptr;
}

// The option's flag is enough by itself. Without it the edit is asked directly; a null widget or
// another class counts as editable.
bool isReadOnly(const QStyleOption *option, const QWidget *widget)
{
    if (option->state & QStyle::State_ReadOnly)
        return true;
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->isReadOnly();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return text->isReadOnly();
    return false;
}

void overrideReadOnlyText(QPalette &palette, QPalette::ColorGroup group, std::optional<QBrush> &saved)
{
    saved = palette.brush(group, QPalette::Text);
    // A brush equal to the application's is not kept. Restoring then takes the application's brush
    // of that later moment, so the edit follows a palette changed in between.
    if (*saved == QGuiApplication::palette().brush(group, QPalette::Text))
        saved.reset();
    palette.setBrush(group, QPalette::Text, QBrush(theme::readOnlyText()));
}

// Sorts by column, then downwards, so neighbours in the set are the ends of vertical edges. It
// also serves as key order of the edge maps, since QPoint has no less-than of its own.
struct XOrder
{
    bool operator()(const QPoint &a, const QPoint &b) const
    {
        return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y();
    }
};

// Sorts by row, then to the right, so neighbours in the set are the ends of horizontal edges.
struct YOrder
{
    bool operator()(const QPoint &a, const QPoint &b) const
    {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    }
};

using EdgeMap = std::multimap<QPoint, QPoint, XOrder>;

// Joins the first point with the second, the third with the fourth, and so on. The row-ordered
// corners (0,0), (9,0), (0,5), (9,5) give the edges (0,0)-(9,0) and (0,5)-(9,5). Each edge is
// entered from both ends, so it can be followed either way. A last point without a partner is left
// out.
template <class Set>
EdgeMap pairUp(const Set &points)
{
    EdgeMap edges;
    for (auto it = points.begin(); it != points.end(); ++it) {
        const QPoint p = *it;
        if (++it == points.end())
            break;
        edges.emplace(p, *it);
        edges.emplace(*it, p);
    }
    return edges;
}

} // namespace

NorviaRibbonStyle::NorviaRibbonStyle()
{
    TypedSettings *settings = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        settings = serviceLocator.get<TypedSettings>();
    }
    if (settings)
        connect(settings->getEmitter(QStringLiteral("TitanInterfaceStyle")), &SettingsEmitter::changed, this,
                &NorviaRibbonStyle::restoreAll);
}

NorviaRibbonStyle::~NorviaRibbonStyle()
{
    m_savedTextBrushes.clear();
}

// A case that returns has drawn everything; one that breaks lets the kit draw as well. So the
// tool-button panel gets its outline on top of the kit's drawing, while the PE_Widget background
// is filled first and lies beneath it.
void NorviaRibbonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    switch (element) {
    case PE_FrameWindow:
        if (qobject_cast<const QMdiSubWindow *>(widget)) {
            drawMaskOutline(painter, widget, option);
            return;
        }
        break;
    case PE_PanelButtonTool:
        if (qobject_cast<const QMdiSubWindow *>(widget)) {
            RibbonStyle::drawPrimitive(element, option, painter, widget);
            drawMaskOutline(painter, widget, option);
            return;
        }
        break;
    case PE_PanelLineEdit:
        readOnlyPanel(option, painter, widget);
        return;
    case PE_IndicatorMenuCheckMark:
        if (qobject_cast<const QComboBox *>(widget))
            return;
        break;
    case PE_Widget:
        if (QWidget *w = targetWidget(option, widget))
            painter->fillRect(option->rect, theme::correctBackgroundBrush(
                                                w->palette().brush(QPalette::Current, w->backgroundRole()), 0.1));
        break;
    default:
        break;
    }
    RibbonStyle::drawPrimitive(element, option, painter, widget);
}

void NorviaRibbonStyle::readOnlyPanel(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    QWidget *w = targetWidget(option, widget);
    if ((option->state & State_Enabled) && isReadOnly(option, w)) {
        painter->fillRect(option->rect, theme::readOnlyBackground());
        // Filling the panel replaces the kit's drawing, so the frame has to be asked for
        // separately, and only when the option gives it a width.
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0)
            drawPrimitive(PE_FrameLineEdit, option, painter, w);
        // Only the first read-only painting may save the brushes. A second one would find the
        // read-only colour in the palette and keep that as the edit's own.
        if (w && m_savedTextBrushes.find(w) == m_savedTextBrushes.end()) {
            QPalette palette = w->palette();
            SavedTextBrushes entry;
            overrideReadOnlyText(palette, QPalette::Active, entry.active);
            overrideReadOnlyText(palette, QPalette::Inactive, entry.inactive);
            m_savedTextBrushes.emplace(w, entry);
            // When this signal comes the widget part is already destroyed, so the pointer serves
            // only as a key and must not be used otherwise.
            connect(w, &QObject::destroyed, this, [this](QObject *gone) {
                m_savedTextBrushes.erase(static_cast<const QWidget *>(gone));
            });
            w->setPalette(palette);
        }
        return;
    }
    // Reached when the edit is editable or disabled, so an override from an earlier painting ends
    // here.
    if (w && m_savedTextBrushes.count(w))
        restoreTextBrushes(w);
    RibbonStyle::drawPrimitive(PE_PanelLineEdit, option, painter, widget);
}

void NorviaRibbonStyle::restoreTextBrushes(QWidget *widget) const
{
    const auto found = m_savedTextBrushes.find(widget);
    if (found == m_savedTextBrushes.end())
        return;
    // Without this, an edit switched between read-only and editable would gather one more
    // connection at each override.
    disconnect(widget, &QObject::destroyed, this, nullptr);
    // Copied because erasing the entry would leave a reference into it dangling.
    const SavedTextBrushes saved = found->second;
    m_savedTextBrushes.erase(found);
    const QPalette application = QGuiApplication::palette();
    // Starts from the edit's present palette and changes only the two text brushes, so other
    // colours set in the meantime survive.
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::Active, QPalette::Text,
                     saved.active.value_or(application.brush(QPalette::Active, QPalette::Text)));
    palette.setBrush(QPalette::Inactive, QPalette::Text,
                     saved.inactive.value_or(application.brush(QPalette::Inactive, QPalette::Text)));
    widget->setPalette(palette);
}

void NorviaRibbonStyle::restoreAll()
{
    // Each call erases the entry it is given, which ends the loop. An iterator kept across the
    // call would become invalid.
    while (!m_savedTextBrushes.empty())
        restoreTextBrushes(const_cast<QWidget *>(m_savedTextBrushes.begin()->first));
}

void NorviaRibbonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element == CE_MenuItem && qobject_cast<const QComboBox *>(widget)) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            // The kit draws the item without its text; the text is then drawn 10 pixels further
            // right from the original option, as the copy's text is empty.
            QStyleOptionMenuItem copy(*item);
            copy.text.clear();
            // The kit draws menu checks without the check-mark primitive.
            copy.checked = false;
            RibbonStyle::drawControl(CE_MenuItem, &copy, painter, widget);
            drawItemText(painter, copy.rect.translated(10, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip |
                             Qt::TextShowMnemonic | Qt::TextHideMnemonic,
                         item->palette, true, item->text, QPalette::NoRole);
            return;
        }
    }
    if (element == CE_HeaderEmptyArea) {
        const Qt::Orientation orientation = (option->state & State_Horizontal) ? Qt::Horizontal : Qt::Vertical;
        painter->fillRect(option->rect,
                          headerGradient(option->rect, orientation,
                                         option->palette.brush(QPalette::Current, QPalette::Button).color()));
        return;
    }
    RibbonStyle::drawControl(element, option, painter, widget);
}

// Runs across the header: a horizontal one at (0,0), 100 wide and 20 high, shades from (0,0) down
// to (0,19), a vertical one from left to right. The base colour goes into the lookup of the face
// colour, and its result into the lookups of both end colours.
QLinearGradient NorviaRibbonStyle::headerGradient(const QRect &rect, Qt::Orientation orientation,
                                                  const QColor &base) const
{
    const QColor face = getThemeColor(QStringLiteral("Window"), QStringLiteral("BarFace"), base);
    QLinearGradient gradient(rect.topLeft(), orientation == Qt::Horizontal ? rect.bottomLeft() : rect.topRight());
    gradient.setColorAt(0.0, getThemeColor(QStringLiteral("ReportControl"), QStringLiteral("NormalColumnLight"), face));
    gradient.setColorAt(1.0, getThemeColor(QStringLiteral("ReportControl"), QStringLiteral("NormalColumnDark"), face));
    return gradient;
}

void NorviaRibbonStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                           QPainter *painter, const QWidget *widget) const
{
    if (control == CC_Slider) {
        if (const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // The option is const, so the changed palette goes into a copy.
            QStyleOptionSlider adjusted(*slider);
            adjusted.palette = render::disabledFromNormal(slider->palette, QPalette::Highlight);
            RibbonStyle::drawComplexControl(control, &adjusted, painter, widget);
            return;
        }
    }
    RibbonStyle::drawComplexControl(control, option, painter, widget);
}

// Finds the corners of the combined rectangles, then walks alternately along vertical and
// horizontal edges until it is back at the start. An L of 10 by 5 at (0,0) and 5 by 5 at (0,5)
// shares the corner (0,5), which drops out. The walk gives (0,0), (0,9), (5,9), (5,5), (9,5),
// (9,0), (0,0). Separate parts and holes become outlines of their own; an empty mask gives none.
QList<QPolygonF> NorviaRibbonStyle::maskOutline(const QRegion &mask)
{
    const QRect bounds = mask.boundingRect();
    std::set<QPoint, XOrder> xOrder;
    std::set<QPoint, YOrder> yOrder;
    for (const QRect &r : mask) {
        if (r.width() == 0)
            continue;
        // QRect's right and bottom are the last pixels inside, so one is added to meet the
        // neighbour's edge. At the outer bounds it is left out, which keeps the line inside the
        // mask's bounding rectangle.
        const int right = r.right() == bounds.right() ? r.right() : r.right() + 1;
        const int bottom = r.bottom() == bounds.bottom() ? r.bottom() : r.bottom() + 1;
        for (const QPoint &corner : {QPoint(r.left(), r.top()), QPoint(right, r.top()), QPoint(right, bottom),
                                     QPoint(r.left(), bottom)}) {
            // A corner met an even number of times lies within the shape or on a straight edge and
            // cancels out. Both sets must hold the same points.
            if (xOrder.insert(corner).second) {
                yOrder.insert(corner);
            } else {
                xOrder.erase(corner);
                yOrder.erase(corner);
            }
        }
    }
    EdgeMap horizontal = pairUp(yOrder);
    EdgeMap vertical = pairUp(xOrder);

    QList<QPolygonF> outlines;
    while (!horizontal.empty()) {
        const QPoint start = horizontal.begin()->first;
        // The start's own horizontal edge is removed, so the walk leaves vertically and returns
        // along the entry made from the other end.
        horizontal.erase(horizontal.begin());
        QPolygon polygon;
        polygon.append(start);
        EdgeMap *current = &vertical;
        while (true) {
            const auto next = current->find(polygon.last());
            if (next == current->end())
                break;
            const QPoint partner = next->second;
            current->erase(next);
            polygon.append(partner);
            if (partner == start)
                break;
            current = current == &vertical ? &horizontal : &vertical;
        }
        // The walk used each edge in one direction. The opposite entries must go as well, or the
        // outer loop would trace the same outline again.
        for (const QPoint &point : polygon) {
            horizontal.erase(point);
            vertical.erase(point);
        }
        outlines.append(QPolygonF(polygon));
    }
    return outlines;
}

void NorviaRibbonStyle::drawMaskOutline(QPainter *painter, const QWidget *widget, const QStyleOption *option) const
{
    if (!widget)
        return;
    const QString key = (option->state & State_Active) ? QStringLiteral("BorderActive0")
                                                      : QStringLiteral("BorderInactive0");
    const QPen pen(getThemeColor(QStringLiteral("Window"), key, Qt::black), 1);
    QPainterPath path;
    // A widget without a mask has an empty region, so the path stays empty and nothing is drawn.
    for (const QPolygonF &outline : maskOutline(widget->mask()))
        path.addPolygon(outline);
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

} // namespace norvia
