#pragma once
// The sample frame of the point symbol pages: the map's background with
// the page's own style drawn at the centre, so edits in place show at the
// next repaint.

#include <norvia/render/PointStyle.h>

#include <QFrame>

#include <memory>

namespace norvia {

class TypedSettings;

class SymbolPreview : public QFrame
{
    Q_OBJECT
public:
    // Settings are looked up once, here; without them the ground is an invalid colour.
    explicit SymbolPreview(QWidget *parent = nullptr);
    ~SymbolPreview() override;

    // Kept, not copied; does not repaint.
    void setStyle(const std::shared_ptr<render::PointStyle> &style) { m_style = style; }
    const std::shared_ptr<render::PointStyle> &style() const { return m_style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<render::PointStyle> m_style;
    TypedSettings *m_settings;
};

} // namespace norvia
