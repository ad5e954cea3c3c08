/*
 * Edits a polygon style by joining a line page for the outline and a fill page for the area, with
 * a preview of hexagons drawn in the combined style. setStyle_impl hands the two parts to the
 * pages; when a page reports a change, its part is read back into m_style and styleChanged goes
 * out. The preview caches its hexagons and rebuilds them when its size changes.
 */
#include <norvia/tabgui/PolygonStyleWidget.h>

#include "ui_PolygonStyleWidget.h"

#include <norvia/ServiceLocator.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/render/Context.h>
#include <norvia/tabgui/FillStyleWidget.h>
#include <norvia/tabgui/LineStylePreview.h>
#include <norvia/tabgui/LineStyleWidget.h>

#include <QCoreApplication>
#include <QPainter>
#include <QSignalBlocker>

#include <cmath>

namespace norvia {

namespace {

// A hexagon is 2 * 38 = 76 wide on a grid of 80, so neighbours in a row stay about 4 apart and
// their outlines do not meet.
const int HexRadius = 38;
const int HexGrid = 80;

} // namespace

PolygonStylePreview::PolygonStylePreview(QWidget *parent)
    : QFrame(parent)
    , m_settings(lookUpSettings())
{
}

PolygonStylePreview::~PolygonStylePreview() = default;

QPolygonF PolygonStylePreview::createHex(int x, int y, int r) const
{
    QPolygonF hex;
    for (int degrees = 0; degrees < 360; degrees += 60) {
        // 57.3, not 180/pi: the shapes users know are drawn with it.
        const double a = degrees / 57.3;
        // With r = 38 the first vertex is at (x + 38, y) and the second at about (x + 19, y +
        // 32.9).
        hex << QPointF(x + r * std::cos(a), y + r * std::sin(a));
    }
    // Repeating the first vertex closes the ring, which makes seven points for six corners.
    hex << hex.first();
    return hex;
}

QList<QPolygonF> PolygonStylePreview::generateHexMap() const
{
    QList<QPolygonF> map;
    // Centres run from 0 to one and a half times the widget's size. At 200 x 100 that is x = 0,
    // 80, 160, 240 and y = 0, 80, so eight hexagons. Even a widget of size zero gets one, at the
    // origin.
    const int maxX = int(1.5 * width());
    const int maxY = int(1.5 * height());
    for (int y = 0; y <= maxY; y += HexGrid) {
        for (int x = 0; x <= maxX; x += HexGrid)
            map.append(createHex(x, y, HexRadius));
    }
    return map;
}

void PolygonStylePreview::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The number of hexagons depends on the widget's size, so the cached map must be rebuilt here.
    m_hexMap = generateHexMap();
}

void PolygonStylePreview::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const QRectF rect(0, 0, width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Both rectangles are the widget's own, so a hexagon's coordinates are at the scale of widget
    // pixels.
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect, render::ViewportImpl::FlipY));
    painter.fillRect(rect, previewBackground(m_settings));
    if (!m_style) {
        drawNoPreview(painter, rect.toRect());
        return;
    }
    // Covers a paint that comes before any resize event has filled the map.
    if (m_hexMap.isEmpty())
        m_hexMap = generateHexMap();
    for (const QPolygonF &hex : qAsConst(m_hexMap)) {
        // A style lacking its outline or its area leaves just the background; the return ends the
        // whole paint, not one hexagon.
        if (!m_style->areaStyle() || !m_style->peripheryStyle())
            return;
        m_style->draw(std::make_shared<geometry::PolygonImpl>(nullptr, hex), ctx);
    }
}

PolygonStyleWidget::PolygonStyleWidget(QWidget *parent)
    : StyleWidgetTemplate(parent)
    , m_ui(std::make_unique<Ui::PolygonStyleWidget>())
{
    m_ui->setupUi(this);
    // Runs before the two connects, so nothing the sub-pages emit while loading this first style
    // comes back as an edit.
    setStyle_impl(std::make_shared<TorvelPolygonStyle>(), false);
    connect(m_ui->lineStyleWidget, &gui::StyleWidget::styleChanged, this, &PolygonStyleWidget::lineStyleChanged);
    connect(m_ui->fillStyleWidget, &gui::StyleWidget::styleChanged, this, &PolygonStyleWidget::fillStyleChanged);
    m_ui->polygonStylePreview->setStyle(m_style);
    m_ui->lineStyleWidget->setPreviewVisible(false);
    {
        const QReadLocker locker(&serviceLocator.lock());
        if (auto *help = serviceLocator.get<gui::HelpManager>())
            help->enableFor(this, QStringLiteral("PolygonStyleWidget"));
    }
    emit styleChanged();
}

PolygonStyleWidget::~PolygonStyleWidget() = default;

QString PolygonStyleWidget::widgetName() const
{
    return QCoreApplication::translate("PolygonStyleWidget", "Настройка стиля полигона");
}

QIcon PolygonStyleWidget::widgetIcon() const
{
    return QIcon::fromTheme(QStringLiteral("style_polygon_edit"));
}

void PolygonStyleWidget::setProperties(const QVariantMap &properties)
{
    m_ui->lineStyleWidget->setProperties(properties);
    m_ui->fillStyleWidget->setProperties(properties);
}

void PolygonStyleWidget::setLinePatternManager(TorvelPatternManager *manager)
{
    m_ui->lineStyleWidget->setPatternManager(manager);
}

void PolygonStyleWidget::setFillPatternManager(TorvelFillStyleManager *manager)
{
    m_ui->fillStyleWidget->setPatternManager(manager);
}

// Null or a style of another kind fails the cast: m_style becomes null, and the two change slots
// then do nothing until a polygon style is set.
void PolygonStyleWidget::setStyle_impl(render::StylePtr style, bool readOnly)
{
    auto typed = std::dynamic_pointer_cast<TorvelPolygonStyle>(style);
    if (!typed) {
        m_style.reset();
        logWrongStyle();
        return;
    }
    m_style = std::move(typed);
    {
        // While the parts are handed over, the pages must not report back, or lineStyleChanged and
        // fillStyleChanged would treat the load as an edit.
        const QSignalBlocker lineBlocker(m_ui->lineStyleWidget);
        const QSignalBlocker fillBlocker(m_ui->fillStyleWidget);
        m_ui->lineStyleWidget->setStyle(m_style->peripheryStyle(), readOnly);
        m_ui->fillStyleWidget->setStyle(m_style->areaStyle(), readOnly);
    }
    // The preview needs the new style too; m_style is a new object here, not a change to the old
    // one.
    m_ui->polygonStylePreview->setStyle(m_style);
    setEnabled(!readOnly);
    updateWidgetData(readOnly);
    emit styleChanged();
}

void PolygonStyleWidget::updateWidgetData(bool readOnly)
{
    // A sub-page left without a style (a part of another kind) has nothing to load.
    if (m_ui->lineStyleWidget->style())
        m_ui->lineStyleWidget->updateWidgetData(readOnly);
    if (m_ui->fillStyleWidget->style())
        m_ui->fillStyleWidget->updateWidgetData(readOnly);
}

void PolygonStyleWidget::lineStyleChanged()
{
    if (!m_style)
        return;
    // The page may have replaced its style object, so the part is fetched again on each change. If
    // the page holds no line style the cast gives null, and a polygon without an outline is not
    // drawn in the preview.
    m_style->setPeripheryStyle(std::dynamic_pointer_cast<render::LineStringStyle>(m_ui->lineStyleWidget->style()));
    emit styleChanged();
}

void PolygonStyleWidget::fillStyleChanged()
{
    if (!m_style)
        return;
    // As with the outline, a failed cast stores a null area.
    m_style->setAreaStyle(std::dynamic_pointer_cast<render::PolygonFillStyle>(m_ui->fillStyleWidget->style()));
    emit styleChanged();
}

} // namespace norvia
