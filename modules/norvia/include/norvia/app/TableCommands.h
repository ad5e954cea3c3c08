#pragma once
// The table window's commands over its table's columns, each one step of the
// table's history: "ColumnUpdate" sets a column, of all rows or the selected
// ones, to a value or to another column's values, refusing the whole change
// when one value does not fit the field; "CreatePointObjects" gives each row
// a point from two numeric columns read in a chosen coordinate system and
// counts the rows it skipped (no number, or a point the table's system
// cannot take).

#include <norvia/dp/Feature.h>
#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/render/Style.h>

#include <QObject>
#include <QPointer>

#include <memory>

namespace norvia::dp {
class SelectionManager;
class TransactionalTable;
} // namespace norvia::dp

namespace norvia::gui {
class ActionManager;
class WidgetManagerService;
} // namespace norvia::gui

namespace norvia {

class TableCommands : public QObject
{
    Q_OBJECT
public:
    TableCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets, dp::SelectionManager *selection,
                  QWidget *window);

    // What a column takes: `fromColumn`'s values when named, else `value`
    // (text is read as a number in the interface's language for a number field).
    struct ColumnSource
    {
        QVariant value;
        QString fromColumn;
    };
    // Sets the column of the rows (all when `ids` is empty) in one step.
    // Throws std::invalid_argument naming the row and the value that does
    // not fit; nothing changes then.
    static void updateColumn(dp::TransactionalTable &table, const QList<dp::FeatureId> &ids, const QString &column,
                             const ColumnSource &source);

    struct PointsMade
    {
        int made = 0;
        int skipped = 0;
    };
    // Each row's geometry becomes the point (x, y) of the columns read in
    // `system` (null: the table's), carried into the table's system, with
    // `style`; one step. Throws std::invalid_argument when the table holds
    // no geometry or no points.
    static PointsMade createPoints(dp::TransactionalTable &table, const QString &xColumn, const QString &yColumn,
                                   const cs::CoordSystemPtr &system, const render::StylePtr &style);

    // The table window's commands with their dialogs.
    void columnUpdate();
    void createPointObjects();

private:
    std::shared_ptr<dp::TransactionalTable> activeTable() const;
    QList<dp::FeatureId> chosenIds(const dp::TransactionalTable &table) const;
    void updateActions();

    gui::ActionManager &m_actions;
    QPointer<gui::WidgetManagerService> m_widgets;
    QPointer<dp::SelectionManager> m_selection;
    QPointer<QWidget> m_window;
};

} // namespace norvia
