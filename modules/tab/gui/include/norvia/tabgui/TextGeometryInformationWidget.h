#pragma once
// The information pane of a text object: its characters, its text style,
// the start point and the angle. Edits become a new text geometry, a new
// style and a transform for the item properties dialog.
//
// "Changed" is judged against what init_impl() showed: the angle at the
// precision its box shows (an untouched angle counts as unchanged and
// keeps its exact value), the start point, the characters with their
// natural size under the current style, and the scale a new bounding box
// gave. With the direction flag false (the map's y axis runs down the
// screen) angles are shown and taken with the opposite sign.

#include <norvia/gui/GeometryInformation.h>
#include <norvia/style/TorvelTextStyleData.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QPointF>
#include <QSizeF>

#include <memory>

namespace Ui {
class TextGeometryInformationWidget;
}

namespace norvia {

class TextGeometryInformationWidget : public gui::TypedGeometryInformation<geometry::TextImpl>
{
    Q_OBJECT
public:
    explicit TextGeometryInformationWidget(QWidget *parent = nullptr);
    ~TextGeometryInformationWidget() override;

    QString text() const;
    bool textChanged() const;
    QSizeF scaleText(const QSizeF &newSize, const QSizeF &oldSize) const;
    // A new text built from the pane; null without a text geometry.
    std::unique_ptr<geometry::TextImpl> transformedText() const;
    double takeDirectionIntoAccount(double angle) const;

    bool geometryIsChanged() const override;
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const override;
    geometry::GeometryPtr transformedGeometry() override;
    render::StylePtr style() const override;
    void setGeometryStyle(render::StylePtr style) override;
    QWidget *formExtension() const override;
    void setBoundingBox(const QRectF &rect, gui::SizeRules rules) override;
    void setDirection(gui::MapToScreenTransform direction) override;
    QVariant flags(gui::RoleFlags role) const override;

    const TorvelTextStyleData &styleData() const { return m_styleData; }
    double initialAngle() const { return m_initialAngle; }
    QSizeF initialTextSize() const { return m_initialTextSize; }

public slots:
    void showTextStyleDialog();
    void onTextChanged();

protected:
    void onEditableChanged() override;
    void init_impl() override;
    void onUnitChanged() override;

private:
    // The angle box differs from the initial angle as the box shows it.
    bool angleChanged() const;
    // The initial angle while the box is untouched, else the typed one.
    double shownAngle() const;
    double scaleSizeFactor() const;

    std::unique_ptr<Ui::TextGeometryInformationWidget> m_ui;
    double m_initialAngle = 0;
    QPointF m_initialStart;
    QSizeF m_initialTextSize{-1, -1};
    QString m_initialText;
    TorvelTextStyleData m_styleData;
    bool m_direction = false;
};

} // namespace norvia
