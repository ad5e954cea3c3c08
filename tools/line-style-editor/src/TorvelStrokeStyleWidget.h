#pragma once
// The preview of the whole composite pattern with its settings: a line
// width with its unit, a colour and a grid switch. The settings belong to
// the preview, not to the pattern.

#include <norvia/render/Units.h>

#include <QColor>
#include <QWidget>

#include <memory>

namespace norvia {
class TorvelStrokePattern;
}

namespace Ui {
class TorvelStrokeStyleWidget;
}

Q_DECLARE_METATYPE(norvia::render::Unit *)

class TorvelStrokeStyleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TorvelStrokeStyleWidget(QWidget *parent = nullptr);
    ~TorvelStrokeStyleWidget() override;

    // Not owned; null disables the widget. Does not repaint by itself.
    void setPattern(const norvia::TorvelStrokePattern *pattern);
    const norvia::TorvelStrokePattern *pattern() const { return m_pattern; }
    norvia::render::UnitValue previewWidth() const { return m_width; }
    QColor previewColor() const { return m_color; }
    // The grid box enabled and checked.
    bool showGrid() const;

signals:
    void propertiesChanged();

public slots:
    void onPatternChanged();

private slots:
    void on_cbUnit_currentIndexChanged(int index);
    void on_dsbWidth_valueChanged(double value);
    void on_pbColor_colorChanged(QColor color);

private:
    std::unique_ptr<Ui::TorvelStrokeStyleWidget> m_ui;
    const norvia::TorvelStrokePattern *m_pattern = nullptr;
    norvia::render::UnitValue m_width{norvia::render::Unit::pixel(), 1.0};
    QColor m_color = Qt::black;
};
