#pragma once
// In-place editors of coordinates. CoordinateEditImpl carries what they
// share: actions offered beside the fields or in a drop-down menu, and
// finish(), which ends the edit (the tree then takes the value).
// PointEdit edits one point as two coordinates.

#include <QPointF>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;

namespace norvia::gui {

class CoordinateLineEdit;

class CoordinateEditImpl : public QWidget
{
    Q_OBJECT
public:
    enum ActionPosition {
        LeadingPosition = 0,  // a button before the fields
        TrailingPosition = 1, // a button after the fields
        MenuPosition = 2,     // an entry of the drop-down menu after the fields
    };

    explicit CoordinateEditImpl(QWidget *parent = nullptr);
    ~CoordinateEditImpl() override;

    using QWidget::addAction;
    void addAction(QAction *action, ActionPosition position);
    // The actions of the drop-down menu, in the order they were added.
    QList<QAction *> menuActions() const;

public slots:
    void finish();

signals:
    void editingFinished();

protected:
    // Where subclasses put their fields.
    QHBoxLayout *fieldLayout() const { return m_fields; }

private:
    QHBoxLayout *m_layout;
    QHBoxLayout *m_fields;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
};

class PointEdit : public CoordinateEditImpl
{
    Q_OBJECT
public:
    explicit PointEdit(QWidget *parent = nullptr);
    ~PointEdit() override;

    QPointF value() const;
    void setValue(const QPointF &point);
    void setDecimals(int decimals);
    void setDegreeAsDDMMSS(bool dms);

    CoordinateLineEdit *xEdit() const { return m_x; }
    CoordinateLineEdit *yEdit() const { return m_y; }

private:
    CoordinateLineEdit *m_x;
    CoordinateLineEdit *m_y;
};

} // namespace norvia::gui
