/*
 * Lets the user move, rotate or scale a single text item with the mouse. A press tests the markers
 * and the box, stores a pending state and starts a delay timer; the drag begins only when that
 * timer fires. Moves then just record the pointer, and the item's geometry is not written until
 * release. Painting and release both start from the stored text and pass it through changeText, so
 * the preview and the result come from the same steps. Hit tests and outlines work in device
 * coordinates, the changes themselves in scene coordinates.
 */
#include <norvia/tabgui/TextItemEditor.h>

#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelTextStyleData.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/FitGeometry.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/StoreGrid.h>
#include <norvia/geometry/Transform.h>
#include <norvia/gui/ItemView.h>
#include <norvia/render/InverseColorPainterModifier.h>
#include <norvia/render/TextRenderer.h>
#include <norvia/render/Viewport.h>
#include <norvia/utils/Numbers.h>

#include <QGuiApplication>
#include <QScopeGuard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace norvia {

namespace {

using geometry::TextImpl;

// Half the side of the square a marker is hit in, in pixels.
constexpr int TouchRadius = 8;
// Context given to updateSafely after a Moving drag; rotating and scaling give ChangeShapeContext
// instead.
constexpr int ChangeMoveContext = 130;
constexpr int ChangeShapeContext = 134;
constexpr auto Rule = TextImpl::TransformInnerCallout;

QRect touchRect(const QPointF &centre)
{
    // The extra pixel gives the square a true middle: 17 by 17 pixels, with 8 on each side of the
    // centre.
    QRect r(0, 0, 2 * TouchRadius + 1, 2 * TouchRadius + 1);
    r.moveCenter(centre.toPoint());
    return r;
}

// A null result from transformImpl yields the text unchanged, so callers get no sign that the
// mapping failed.
TextImpl transformedText(const TextImpl &text, const QTransform &transform)
{
    const std::unique_ptr<TextImpl> mapped =
        text.transformImpl(geometry::TransformQt(transform, text.coordSystem()), Rule);
    return mapped ? *mapped : text;
}

std::unique_ptr<TextImpl> fittedByShift(const TextImpl &text, geometry::FitResult *result = nullptr)
{
    geometry::GeometryUPtr shifted = geometry::fitGeometryByShift(text, result);
    auto *asText = dynamic_cast<TextImpl *>(shifted.get());
    if (!asText)
        return nullptr;
    // Ownership is handed over only after the cast has succeeded; on a failed cast the geometry is
    // still deleted by shifted.
    shifted.release();
    return std::unique_ptr<TextImpl>(asText);
}

// The moving and the fixed corner of a scaling state.
std::pair<TextImpl::PointIndex, TextImpl::PointIndex> scalingCorners(TextItemEditor::ChangingState state)
{
    switch (state) {
    case TextItemEditor::ScalingBottomLeft: return {TextImpl::BottomLeft, TextImpl::TopRight};
    case TextItemEditor::ScalingBottomRight: return {TextImpl::BottomRight, TextImpl::TopLeft};
    case TextItemEditor::ScalingTopRight: return {TextImpl::TopRight, TextImpl::BottomLeft};
    // Serves ScalingTopLeft. Moving and Rotating would land here too, but changeText handles them
    // before it calls scaleText.
    default: return {TextImpl::TopLeft, TextImpl::BottomRight};
    }
}

} // namespace

TextItemEditor::TextItemEditor(QObject *parent) : gui::ItemEditor(parent) {}

TextItemEditor::~TextItemEditor() = default;

bool TextItemEditor::canEdit(const gui::ItemList &items) const
{
    return items.size() == 1 && items.front() &&
           dynamic_cast<const TextImpl *>(items.front()->geometry().get()) != nullptr;
}

bool TextItemEditor::isActive() const
{
    // Stays false between the press and the timer, while only m_pressed is set.
    return m_started && gui::ItemEditor::isActive();
}

// Ends a press or a drag without touching the item. m_state and the stored points keep their old
// values; the next press and its timer overwrite them before they are used again.
void TextItemEditor::reset()
{
    killDelayTimer();
    m_started = false;
    m_moved = false;
    m_pressed = false;
}

void TextItemEditor::onItemsUpdated()
{
    updateView();
}

// Empty when there is no item or its geometry is not a text, which the event handlers check before
// going on.
std::shared_ptr<const TextImpl> TextItemEditor::text() const
{
    if (items().isEmpty() || !items().front())
        return {};
    return std::dynamic_pointer_cast<const TextImpl>(items().front()->geometry());
}

TorvelTextStyleData TextItemEditor::styleData() const
{
    if (!items().isEmpty() && items().front())
        if (const auto style = std::dynamic_pointer_cast<const OverrideTorvelTextStyle>(items().front()->style()))
            return style->data();
    return TorvelTextStyleData();
}

// A degenerated text is sized from its rendered glyph bounds. Those are taken as device units,
// hence the mapping to the scene afterwards. Without a viewport it stays degenerated, and other
// texts come back as plain copies.
TextImpl TextItemEditor::initialText(const TextImpl &text, const TorvelTextStyleData &data) const
{
    TextImpl copy = text;
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    if (copy.isDegenerated() && viewport) {
        const auto glyph = data.render(render::TextRenderer::textLines(copy.text()), 1);
        copy.setTextSize(glyph.boundingRect.size());
        copy = transformedText(copy, viewport->deviceToScene());
    }
    return copy;
}

TextImpl TextItemEditor::deviceText(const TextImpl &text) const
{
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    return viewport ? transformedText(text, viewport->sceneToDevice()) : text;
}

// Works in a frame where the text is turned back to angle zero, pushes the top right corner away
// from the rotation point by MarkerOffset on both axes, then turns the result back. With the
// centre at (0, 0) and the corner at (30, -10), the marker lies at (30 + MarkerOffset, -10 -
// MarkerOffset) in that frame. Testing the signs keeps the marker outside the box even when the
// text is mirrored.
QPointF TextItemEditor::rotationMarker(const TextImpl &d)
{
    const QTransform toFrame = geometry::rotationTransform(d.rotationPoint(), -d.angle());
    const QPointF corner = toFrame.map(d.at(TextImpl::TopRight));
    const QPointF centre = toFrame.map(d.rotationPoint());
    // A difference of -0 counts as negative, as std::signbit says.
    const double dx = std::signbit(corner.x() - centre.x()) ? -MarkerOffset : MarkerOffset;
    const double dy = std::signbit(corner.y() - centre.y()) ? -MarkerOffset : MarkerOffset;
    return toFrame.inverted().map(corner + QPointF(dx, dy));
}

void TextItemEditor::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
    if (event->button() != Qt::LeftButton || !hasEditableItems())
        return;
    // Repaints on every return below, including those that leave the event ignored.
    const auto repaint = qScopeGuard([this] { updateView(); });
    const auto current = text();
    if (!current)
        return;
    m_moved = false;
    resetSnap();
    const QPoint p = event->pos();
    // Both points start out equal, so a drag that has not moved yet gives a zero shift and a zero
    // angle.
    m_startPoint = m_currentPoint = mapToScene(p);
    const TextImpl t = initialText(*current, styleData());
    const TextImpl d = deviceText(t);
    // Kept from the press, so that the whole drag turns about one point.
    m_rotationPoint = t.rotationPoint();

    bool hit = false;
    ChangingState chosen = Moving;
    const std::pair<QPointF, ChangingState> markers[] = {
        {d.at(TextImpl::BottomLeft), ScalingBottomLeft}, {d.at(TextImpl::BottomRight), ScalingBottomRight},
        {d.at(TextImpl::TopRight), ScalingTopRight},     {d.at(TextImpl::TopLeft), ScalingTopLeft},
        {rotationMarker(d), Rotating}};
    // A later marker wins, so the rotation marker wins over a corner.
    for (const auto &[marker, state] : markers) {
        if (touchRect(marker).contains(p)) {
            chosen = state;
            hit = true;
        }
    }
    // A press that misses the markers and the box stays ignored and starts no timer.
    if (!hit && !QPolygonF(d.toVector()).containsPoint(QPointF(p), Qt::WindingFill))
        return;
    event->accept();
    m_pendingState = chosen;
    m_pressed = true;
    killDelayTimer();
    // The state is only pending until the timer fires; a release before that counts as a click and
    // goes to selectForMouseEvent.
    m_timerId = startTimer(DelayMs, Qt::CoarseTimer);
}

void TextItemEditor::timerEvent(QTimerEvent *event)
{
    // Qt timers repeat, so this one is killed on its first tick to make it fire once.
    killDelayTimer();
    if (hasEditableItems()) {
        m_state = m_pendingState;
        m_started = true;
        updateView();
    }
    event->accept();
}

void TextItemEditor::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
    if (!m_started)
        return;
    if (text()) {
        // Tells the release that there is a change to store. Moves made before the timer fired
        // return above and do not count.
        m_moved = true;
        const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
        m_currentPoint = viewport ? viewport->mapToScene(QPointF(event->pos())) : QPointF(event->pos());
        event->accept();
    } else {
        // The text vanished during the drag, so there is nothing left to change.
        reset();
    }
    updateView();
}

void TextItemEditor::mouseReleaseEvent(QMouseEvent *event)
{
    killDelayTimer();
    event->ignore();
    if (event->button() == Qt::LeftButton) {
        const auto current = text();
        // All three are needed to store a change. A delayed press without movement falls through
        // to the selection branch, as a quick click does.
        if (m_started && m_moved && current) {
            m_currentPoint = fixedSnapPoint(mapToScene(event->pos()));
            const TorvelTextStyleData data = styleData();
            const auto changed = updateTextGeometry(initialText(*current, data), data, event->modifiers());
            items().front()->setGeometry(changed);
            updateSafely(items(), m_state == Moving ? ChangeMoveContext : ChangeShapeContext);
            event->accept();
        } else if (m_pressed) {
            selectForMouseEvent(event);
            event->accept();
        }
        // Has to come after updateTextGeometry, which applies the drag only while m_started is
        // set.
        reset();
    }
    onItemsUpdated();
}

void TextItemEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Dropping the flags is enough to cancel, because the item keeps its old geometry until
    // release.
    reset();
    event->accept();
    updateView();
}

void TextItemEditor::rotateText(TextImpl &t, Qt::KeyboardModifiers modifiers) const
{
    // The angle swept is that of the pointer now less that at the press, both seen from the
    // rotation point.
    double swept = utils::pointsAngleDirect(m_rotationPoint, m_currentPoint) -
                   utils::pointsAngleDirect(m_rotationPoint, m_startPoint);
    if (modifiers & Qt::ShiftModifier) {
        const double x = t.angleRadians();
        const double step = M_PI / 4;
        // Shift rounds the final angle, not the sweep, to a multiple of 45 degrees. A text at 0.2
        // rad swept by 0.5 gives 0.7 / 0.785 = 0.89, rounded to 1, so the sweep becomes 0.785 -
        // 0.2 = 0.585 and the text ends at 0.785.
        swept = std::round((swept + x) / step) * step - x;
    }
    t = transformedText(t, geometry::rotationTransform(m_rotationPoint, swept * 180 / M_PI));
}

void TextItemEditor::scaleText(TextImpl &t) const
{
    const auto [moving, fixed] = scalingCorners(m_state);
    const QPointF f = t.at(fixed);
    // Only the pointer's distance from the fixed corner counts, not its direction: with that
    // corner at (0, 0) and the pointer at (3, 4), scale gets 5.
    t.scale(fixed, moving, std::hypot(m_currentPoint.x() - f.x(), m_currentPoint.y() - f.y()));
}

// Expects the text as it was before the drag, since the shift, sweep and distance are measured
// from the press or from a fixed corner. Passing an already changed text would apply the change
// twice.
void TextItemEditor::changeText(TextImpl &t, Qt::KeyboardModifiers modifiers) const
{
    if (m_state == Moving)
        t.setStartPoint(t.startPoint() + (m_currentPoint - m_startPoint), Rule);
    else if (m_state == Rotating)
        rotateText(t, modifiers);
    else
        scaleText(t);
    fixPosition(t);
}

void TextItemEditor::fixPosition(TextImpl &t) const
{
    if (items().isEmpty() || !items().front())
        return;
    const gui::Item &item = *items().front();
    if (!item.needsPositionFix(t))
        return;
    // A text beyond the range of longitudes is first brought back by whole turns.
    geometry::FitResult fit = geometry::FitResult::Fits;
    if (const auto shifted = fittedByShift(t, &fit))
        t = *shifted;
    // The precision step below is only for a text that fits; otherwise t keeps whatever the shift
    // gave.
    if (fit != geometry::FitResult::Fits)
        return;
    QSizeF precision(-1, -1);
    // A snapped point is left exactly where it was snapped, not rounded to the storage precision.
    if (!item.storagePrecision(precision) || isSnapped())
        return;
    const geometry::GeometryPtr itemGeometry = item.geometry();
    const cs::CoordSystemPtr itemCs = itemGeometry ? itemGeometry->coordSystem() : t.coordSystem();
    geometry::TransformPtr fix;
    const auto grid = item.storeGrid();
    // The grid is used only if both steps come out non-negative; otherwise the coordinates are
    // rounded to the precision.
    const QSizeF step = grid ? geometry::snapGrid(precision, grid->gridScale()) : QSizeF(-1, -1);
    if (grid && step.width() >= 0 && step.height() >= 0)
        fix = std::make_shared<geometry::SnapGridTransform>(grid, itemCs);
    else
        fix = std::make_shared<geometry::RoundTransform>(precision, itemCs);
    try {
        // Storage precision belongs to the item's coordinate system, so a text in another one is
        // converted there, fixed and converted back, in that order.
        if (!cs::CoordSystem::testEqual(t.coordSystem(), itemCs))
            fix = std::make_shared<geometry::CombinedTransform>(std::vector<geometry::TransformPtr>{
                geometry::coordTransform(t.coordSystem(), itemCs), fix,
                geometry::coordTransform(itemCs, t.coordSystem())});
    } catch (const geometry::TransformError &) {
        // Without a conversion the text keeps its unrounded position, with the shift above still
        // applied.
        return;
    }
    QPointF start = t.startPoint();
    // QPointF compares fuzzily.
    if (fix->mapPoint(start) && start != t.startPoint()) {
        t.setStartPoint(start, Rule);
        if (const auto shifted = fittedByShift(t))
            t = *shifted;
    }
}

// Fits the text to its style before the drag is applied, the same order as in paintEventImpl;
// swapping the two in one place would make preview and result differ. The item itself is not
// written here.
std::shared_ptr<TextImpl> TextItemEditor::updateTextGeometry(TextImpl t, const TorvelTextStyleData &data,
                                                             Qt::KeyboardModifiers modifiers) const
{
    if (const std::unique_ptr<TextImpl> fitted = t.fitToStyle(data))
        t = *fitted;
    if (m_started)
        changeText(t, modifiers);
    return std::make_shared<TextImpl>(t);
}

void TextItemEditor::killDelayTimer()
{
    // Zero means that no timer is running, so repeated calls do nothing.
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void TextItemEditor::paintEventImpl(QPainter *painter, QPaintEvent *)
{
    const auto current = text();
    if (!painter || !current || !hasEditableVisibleItems())
        return;
    {
        // Lives in its own block so that it is gone before the restore below.
        render::InverseColorPainterModifier modifier(*painter);
        const TorvelTextStyleData data = styleData();
        TextImpl t = initialText(*current, data);
        TextImpl d = deviceText(t);
        const QPointF marker = rotationMarker(d);
        painter->drawEllipse(touchRect(marker));

        modifier.setPen(0, Qt::DashLine);
        modifier.setBrush(Qt::NoBrush);
        QPolygonF outline(d.toVector());
        modifier.drawPolygon(outline);
        // A closed outline repeats its first corner, which would otherwise get two squares.
        if (outline.size() > 1 && outline.front() == outline.back())
            outline.removeLast();
        for (const QPointF &corner : outline)
            painter->drawRect(touchRect(corner));

        if (m_started) {
            if (const std::unique_ptr<TextImpl> fitted = t.fitToStyle(data))
                t = *fitted;
            // A paint event carries no modifiers, so the keyboard is asked for them.
            const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
            changeText(t, modifiers);
            d = deviceText(t);
            modifier.setPen(0, Qt::DashLine);
            modifier.setBrush(Qt::NoBrush);
            bool ok = false;
            // Alt previews the glyphs themselves. If they cannot be placed in the box, ok stays
            // false and the outline is drawn instead.
            if (modifiers & Qt::AltModifier) {
                const auto glyph = data.render(render::TextRenderer::textLines(t.text()), 72);
                const QTransform place = d.makeTransform(glyph.boundingRect, &ok);
                if (ok) {
                    // Combined with the transform already set; the final restore undoes it.
                    painter->setWorldTransform(place, true);
                    modifier.drawPath(glyph.path);
                }
            }
            if (!ok)
                modifier.drawPolygon(QPolygonF(d.toVector()));
        }
    }
    // The modifier saves the painter and leaves the state saved.
    painter->restore();
}

} // namespace norvia
