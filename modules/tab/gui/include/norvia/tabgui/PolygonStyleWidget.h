#pragma once
// The editor page of the family's area style: a line page for the outline
// beside a fill page for the area, over a field of hexagons painted with
// the whole style. The page keeps the clone setStyle() handed it and gives
// each sub-page its part (which clones again); a sub-page's change is
// written back into the page's style.

#include <norvia/gui/StyleWidget.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include <QFrame>
#include <QList>
#include <QPolygonF>

#include <memory>

namespace Ui {
class PolygonStyleWidget;
}

namespace norvia {

class TorvelFillStyleManager;
class TorvelPatternManager;
class TypedSettings;

class PolygonStylePreview : public QFrame
{
    Q_OBJECT
public:
    // Settings are looked up once, here; without them the ground is an invalid colour.
    explicit PolygonStylePreview(QWidget *parent = nullptr);
    ~PolygonStylePreview() override;

    // Does not repaint.
    void setStyle(std::shared_ptr<TorvelPolygonStyle> style) { m_style = std::move(style); }
    const std::shared_ptr<TorvelPolygonStyle> &style() const { return m_style; }

    // Closed: 7 points from the angle 0 on.
    QPolygonF createHex(int x, int y, int r) const;
    // Hexagons of radius 38 on an 80-pixel grid reaching past the widget by half.
    QList<QPolygonF> generateHexMap() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<TorvelPolygonStyle> m_style;
    QList<QPolygonF> m_hexMap;
    TypedSettings *m_settings;
};

class PolygonStyleWidget : public gui::StyleWidgetTemplate<TorvelPolygonStyle>
{
    Q_OBJECT
public:
    explicit PolygonStyleWidget(QWidget *parent = nullptr);
    ~PolygonStyleWidget() override;

    QString widgetName() const override;
    QIcon widgetIcon() const override;
    // Both sub-pages get the properties.
    void setProperties(const QVariantMap &properties) override;

    void setLinePatternManager(TorvelPatternManager *manager);
    void setFillPatternManager(TorvelFillStyleManager *manager);

protected:
    void setStyle_impl(render::StylePtr style, bool readOnly) override;
    void updateWidgetData(bool readOnly) override;

private slots:
    void lineStyleChanged();
    void fillStyleChanged();

private:
    std::unique_ptr<Ui::PolygonStyleWidget> m_ui;
};

} // namespace norvia
