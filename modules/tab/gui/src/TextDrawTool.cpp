/*
 * Lets the user type a text straight onto the map and hands it over as a geometry with its style.
 * A left click starts a text at the snapped point, key presses rebuild its string and box, and a
 * further click, a plain Enter, loss of focus or a coming change of the editable layer commits it.
 * m_inProcess marks typing under way: without it nothing is painted and keys are not taken, and
 * every way of ending clears it first. The outer tool passes events and painting to its subtool
 * and puts each created text into the editable layer.
 */
#include <norvia/tabgui/TextDrawTool.h>

#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/gui/DrawingTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/Context.h>
#include <norvia/render/Map.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/TextRenderer.h>
#include <norvia/render/Viewport.h>
#include <norvia/style/OverrideTorvelTextStyle.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace norvia::gui {

namespace {

constexpr int CaretPeriod = 600;
constexpr double MinFontSize = 6;
constexpr double MaxFontSize = 96;

// How much taller a degree of latitude is than a degree of longitude there.
double latLongOrdinateFactor(double latitude)
{
    // The factor is 1 at the equator and 2 at latitude 60; close to the poles, where the cosine
    // reaches zero, a large fixed value avoids the division.
    const double c = std::cos(latitude * M_PI / 180.0);
    return c > 1e-9 ? 1.0 / c : 1e9;
}

bool onlyControlCharacters(const QString &text)
{
    // An empty string passes as control characters only, so a key that yields no text, such as
    // Shift alone, adds nothing.
    for (const QChar c : text)
        if (!c.isNull() && c.category() != QChar::Other_Control)
            return false;
    return true;
}

} // namespace

TextSubtool::TextSubtool(render::StyleService *service, ItemView *view)
    : Tool(view)
    , m_view(view)
    , m_styleService(service)
    , m_textStyle(std::make_shared<OverrideTorvelTextStyle>())
{
    m_caretTimer.setInterval(CaretPeriod);
    if (!view)
        return;
    connect(&m_caretTimer, &QTimer::timeout, this, [this] {
        m_caretShown = !m_caretShown;
        repaint();
    });
    if (auto *map = qobject_cast<MapView *>(view)) {
        connect(map, &MapView::viewportChanged, this, &TextSubtool::onViewportChange);
        connect(map, &MapView::coordSystemChanged, this, &TextSubtool::sl_reMap);
        if (render::Map *content = map->map()) {
            connect(content, &render::Map::editableLayerChanged, this, &TextSubtool::sl_layerEditChanged);
            connect(content, &render::Map::editableLayerChanging, this, &TextSubtool::sl_layerEditChanging);
        }
    }
    // The filter lets the subtool see the view's ShortcutOverride and FocusOut events, which
    // eventFilter() acts on.
    view->installEventFilter(this);
    m_mapCS = mapCS();
}

TextSubtool::~TextSubtool()
{
    // Emits textCreated() from the destructor, so whoever receives it must still be alive at this
    // point.
    if (m_inProcess)
        applyChanges();
}

cs::CoordSystemPtr TextSubtool::mapCS() const
{
    const render::Viewport *vp = viewport();
    return vp ? vp->coordSystem() : nullptr;
}

const render::Viewport *TextSubtool::viewport() const
{
    return m_view ? m_view->viewport() : nullptr;
}

void TextSubtool::repaint()
{
    if (m_view)
        m_view->update();
}

void TextSubtool::beginProcess(const QPointF &point)
{
    m_inProcess = true;
    remake(QString(), point);
    repaint();
}

void TextSubtool::stopTyping()
{
    m_inProcess = false;
    m_caretTimer.stop();
    repaint();
}

void TextSubtool::breakProcess()
{
    stopTyping();
}

void TextSubtool::resetStyles()
{
    // A new style object for each text: the former one was handed out with textCreated(), and
    // changing it here would change a text already created.
    m_textStyle = std::make_shared<OverrideTorvelTextStyle>();
    if (m_styleService)
        if (const auto collection = m_styleService->newObjectStyle())
            if (const auto text = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(collection->style(QStringLiteral("Text"))))
                m_textStyle->setData(text->data());
    TorvelTextStyleData &data = m_textStyle->data();
    data.setFontSize(std::clamp(data.fontSize(), MinFontSize, MaxFontSize));
}

void TextSubtool::remake(const QString &text, QPointF point)
{
    // The order matters: setText() measures with the style and needs m_text, and m_text needs the
    // current coordinate system.
    m_caretTimer.stop();
    resetStyles();
    m_mapCS = mapCS();
    m_text = std::make_shared<geometry::TextImpl>(m_mapCS);
    m_text->setStartPoint(point, geometry::TextImpl::TransformInnerCallout);
    setText(text);
    m_caretShown = true;
    m_caretTimer.start(CaretPeriod);
}

void TextSubtool::setText(const QString &text)
{
    if (!m_text)
        return;
    // The characters are stored even if there is no viewport to measure the box with;
    // onViewportChange() measures again later.
    m_text->setText(text);
    const TorvelTextStyleData &data = m_textStyle->data();
    TorvelTextStyleData::TextGlyph glyph = data.render(render::TextRenderer::textLines(text), 72);
    TorvelTextStyleData::scale(glyph, data.fontSize(), 72);
    QRectF box = glyph.boundingRect;
    const render::Viewport *vp = viewport();
    if (!vp)
        return;
    if (m_mapCS && m_mapCS->isLatLong()) {
        const QRectF scene = vp->sceneRect();
        // Squeezes the box by the factor at the middle latitude of the visible scene: at latitude
        // 60 a box 40 high becomes 20 high.
        box.setHeight(box.height() / latLongOrdinateFactor(scene.top() + scene.height() / 2));
    }
    // Only the size of the mapped rectangle is used, so it does not matter that it lies at the
    // device origin.
    const QRectF inScene = vp->mapToScene(QRectF(QPointF(0, 0), box.size()));
    const double w = inScene.width();
    const double h = inScene.height();
    const QPointF s = m_text->startPoint();
    // The start point is kept at x and at y + height of the box: start (10, 20) with w = 4 and h =
    // 3 gives a rectangle from (10, 17) to (14, 20).
    m_text->setBoundingRect(QRectF(s.x(), s.y() - h, w, h), 0);
}

bool TextSubtool::hasText() const
{
    return m_text && !m_text->text().isEmpty();
}

void TextSubtool::applyChanges()
{
    // Cleared before the signal goes out: if a slot causes a loss of focus or a layer change,
    // finishTyping() returns at once and the text is not created twice.
    m_inProcess = false;
    m_caretTimer.stop();
    if (!m_view)
        return;
    // Insert only while the view has somewhere to put the text.
    auto *map = qobject_cast<MapView *>(m_view.data());
    const bool hasLayer = !map || (map->map() && map->map()->editableLayer());
    if (hasText() && hasLayer) {
        std::shared_ptr<geometry::TextImpl> fitted(m_text->fitToStyle(m_textStyle->data()));
        if (fitted)
            emit textCreated(fitted, m_textStyle);
    }
    repaint();
}

void TextSubtool::finishTyping()
{
    if (!m_inProcess)
        return;
    // An empty text is dropped, any other is committed. Calls after the end of typing do nothing,
    // so several events may report the same end.
    if (hasText())
        applyChanges();
    else
        stopTyping();
}

void TextSubtool::paintEvent(QPaintEvent *, QPainter *painter)
{
    const render::Viewport *vp = viewport();
    // m_text outlives the typing, so m_inProcess is what hides a text that was committed or
    // cancelled.
    if (painter && vp && m_text && m_textStyle && m_inProcess)
        paintOnViewport(painter, vp);
}

void TextSubtool::paintOnViewport(QPainter *painter, const render::Viewport *vp)
{
    if (!m_text->text().isEmpty()) {
        const render::Context ctx(painter, vp);
        m_textStyle->draw(m_text, ctx);
    }
    if (!m_caretShown)
        return;
    static const QPen caretPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A bar at the end of the last line, as tall as one line.
    const int lines = std::max(1, int(render::TextRenderer::textLines(m_text->text()).size()));
    const QPointF bottom = vp->mapToDevice(m_text->bottomRight());
    const QPointF top = vp->mapToDevice(m_text->topRight());
    painter->save();
    painter->setPen(caretPen);
    // The right edge of the box spans all lines, so its share for one line is taken: with three
    // lines and an edge of 60 pixels the caret is 20 pixels tall.
    painter->drawLine(QLineF(bottom, bottom + (top - bottom) / lines));
    painter->restore();
}

bool TextSubtool::keyPressEvent(QKeyEvent *event)
{
    // Outside typing the key is left to others; during typing each key is accepted, even one that
    // changes nothing.
    if (!m_inProcess)
        return false;
    if (event->key() == Qt::Key_Escape) {
        stopTyping();
    } else if (m_text && m_textStyle) {
        QString copy = m_text->text();
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (event->matches(QKeySequence::Paste)) {
            copy += QApplication::clipboard()->text();
        } else if (event->key() == Qt::Key_Backspace) {
            // Removes one QChar, and chopping an empty string leaves it empty.
            copy.chop(1);
        } else if (enter) {
            if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                copy += QLatin1Char('\n');
            else
                applyChanges();
        } else if (!onlyControlCharacters(event->text())) {
            // Delete gives U+007F, and such keys would put invisible characters into the file.
            copy += event->text();
        }
        // A plain Enter has just committed the text and cleared m_inProcess; the handed-out
        // geometry must not be written to again.
        if (m_inProcess)
            setText(copy);
    }
    event->accept();
    repaint();
    return true;
}

bool TextSubtool::mousePressEvent(QMouseEvent *)
{
    // The press is claimed during typing, but the text is committed and the next one started on
    // release.
    return m_inProcess;
}

bool TextSubtool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return m_inProcess;
    // The old text has to be committed first, because beginProcess() replaces m_text and the
    // style.
    if (m_inProcess)
        applyChanges();
    const render::Viewport *vp = viewport();
    if (!vp)
        return true;
    beginProcess(m_snap.snap(m_view, vp->mapToScene(QPointF(event->pos()))));
    return true;
}

bool TextSubtool::eventFilter(QObject *watched, QEvent *event)
{
    // Accepting ShortcutOverride makes Qt deliver the key as an ordinary key press, so a letter
    // that is also a shortcut gets typed.
    if (m_inProcess && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (watched == m_view && event->type() == QEvent::FocusOut)
        sl_lostFocus();
    return QObject::eventFilter(watched, event);
}

void TextSubtool::sl_reMap()
{
    const cs::CoordSystemPtr former = m_mapCS;
    const cs::CoordSystemPtr current = mapCS();
    m_mapCS = current;
    if (!m_inProcess || !m_text)
        return;
    QPointF point = m_text->startPoint();
    // Without both systems the point stays as it is.
    if (former && current && !cs::CoordSystem::testEqual(former, current)) {
        QPointF converted;
        if (!cs::CoordTransform(former, current).forward(point, converted) || !std::isfinite(converted.x())
            || !std::isfinite(converted.y())) {
            // The text cannot follow: it goes in where it was typed, in its own system.
            finishTyping();
            return;
        }
        point = converted;
    }
    // Rebuilding keeps the characters and measures the box again in the new system, but takes a
    // fresh style from the service.
    remake(m_text->text(), point);
}

void TextSubtool::sl_layerEditChanged()
{
    if (m_inProcess && m_text && m_text->text().isEmpty())
        stopTyping();
}

void TextSubtool::sl_layerEditChanging(render::Layer *)
{
    finishTyping();
}

void TextSubtool::sl_lostFocus()
{
    finishTyping();
}

void TextSubtool::onViewportChange()
{
    if (!m_inProcess || !m_text)
        return;
    // The box comes from a size on the device, so after a zoom the same characters cover a
    // different part of the scene.
    setText(m_text->text());
    repaint();
}

TextDrawTool::TextDrawTool(ItemView *view, render::StyleService *styleService)
    : Tool(view)
    , m_subtool(std::make_unique<TextSubtool>(styleService, view))
{
    // With no QObject parent the unique_ptr is the sole owner, and the destructor decides when the
    // subtool goes.
    m_subtool->setParent(nullptr);
    connect(m_subtool.get(), &TextSubtool::textCreated, this, &TextDrawTool::textCreated);
    // A typed text goes into the map's editable layer with the style it was typed in.
    connect(m_subtool.get(), &TextSubtool::textCreated, this,
            [this](const geometry::GeometryPtr &text, const render::StylePtr &style) {
                insertIntoEditableLayer(qobject_cast<MapView *>(this->view()), text, style, nullptr);
            });
    if (view)
        view->setCursor(Qt::CrossCursor);
}

TextDrawTool::~TextDrawTool()
{
    // The subtool commits as it goes: while this tool can still pass the text on.
    m_subtool.reset();
}

bool TextDrawTool::handleEvent(QWidget *widget, QEvent *event)
{
    // The subtool is asked first; the base tool gets only the events it did not take.
    return (m_subtool && m_subtool->handleEvent(widget, event)) || Tool::handleEvent(widget, event);
}

void TextDrawTool::paintEvent(QPaintEvent *event, QPainter *painter)
{
    if (m_subtool)
        m_subtool->paintEvent(event, painter);
}

} // namespace norvia::gui
