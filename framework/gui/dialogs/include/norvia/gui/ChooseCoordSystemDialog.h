#pragma once
// The choice of a coordinate system from the catalogue of the process-wide
// coordinate-system factory: its categories, each with its named systems.
// The dialog opens on the catalogue entry of the system it is given; OK
// takes only an entry, not a category. exec() asks the dialog answerer.

#include <norvia/gui/AnsweredDialog.h>

#include <norvia/geometry/CoordSystemFwd.h>

class QDialogButtonBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace norvia::gui {

class ChooseCoordSystemDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    // An entry's category and entry indices in the catalogue.
    static constexpr int CategoryRole = Qt::UserRole + 1;
    static constexpr int EntryRole = Qt::UserRole + 2;

    explicit ChooseCoordSystemDialog(const cs::CoordSystemPtr &initial, QWidget *parent = nullptr);
    ~ChooseCoordSystemDialog() override;

    // A copy of the current entry's system; the initial system while no entry is current.
    cs::CoordSystemPtr chosenCoordSystem() const;

private:
    void onCurrentChanged(QTreeWidgetItem *item);
    cs::CoordSystemPtr entrySystem(const QTreeWidgetItem *item) const;

    cs::CoordSystemPtr m_initial;
    QTreeWidget *m_tree;
    QDialogButtonBox *m_buttons;
};

} // namespace norvia::gui
