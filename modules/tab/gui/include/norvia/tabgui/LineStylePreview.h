#pragma once
// The sample frame of the line page: the map's background crossed by both
// diagonals drawn with the pen, so the crossroad setting shows.

#include <norvia/render/LineStringStyle.h>

#include <QFrame>

#include <memory>

namespace norvia {

class TypedSettings;

class LineStylePreview : public QFrame
{
    Q_OBJECT
public:
    // Settings are looked up once, here; without them the ground is an invalid colour.
    explicit LineStylePreview(QWidget *parent = nullptr);
    ~LineStylePreview() override;

    // Does not repaint.
    void setStyle(std::shared_ptr<render::LineStringStyle> style) { m_style = std::move(style); }
    const std::shared_ptr<render::LineStringStyle> &style() const { return m_style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<render::LineStringStyle> m_style;
    TypedSettings *m_settings;
};

// The ground of style previews: the map's background colour setting.
QColor previewBackground(const TypedSettings *settings);
// "NO PREVIEW" in inverse colours, centred in the rectangle.
void drawNoPreview(QPainter &painter, const QRect &rect);
// The settings of this process, looked up under the locator's read lock.
TypedSettings *lookUpSettings();

} // namespace norvia
