#pragma once
// The extent of a coordinate system: four fields (minimum and maximum of
// X and Y) in the system's unit. The entered rectangle counts only when
// each field holds a number and the maxima exceed the minima. A square
// widget keeps the extents equal: finishing an edit of one axis sets the
// other axis's maximum.

#include <norvia/cs/LinearUnit.h>

#include <QRectF>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace norvia::gui {

class BoundingRectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BoundingRectWidget(QWidget *parent = nullptr);
    ~BoundingRectWidget() override;

    void setRect(const QRectF &rect);
    // The unit the values are entered in; shown beside the fields.
    void setUnit(const cs::LinearUnit &unit);
    cs::LinearUnit unit() const { return m_unit; }
    // The unit's shown name; setting it alone keeps the unit.
    QString unitName() const;
    void setUnitName(const QString &name);
    bool isSquare() const { return m_square; }
    void setIsSquare(bool square);
    void setReadOnly(bool readOnly);

    // The entered rectangle; a null rectangle when it does not count.
    QRectF resultRect() const;
    // A rectangle that counts and whose width equals its height (up to
    // the last digits a decimal text keeps).
    bool resultIsValidSquared() const;

signals:
    void rectChanged();

private:
    // Makes the other axis as long as the edited one's.
    void keepSquare(const QLineEdit *edited);

    QLineEdit *m_xMin;
    QLineEdit *m_yMin;
    QLineEdit *m_xMax;
    QLineEdit *m_yMax;
    QLabel *m_unitLabel;
    cs::LinearUnit m_unit;
    bool m_square = false;
};

} // namespace norvia::gui
