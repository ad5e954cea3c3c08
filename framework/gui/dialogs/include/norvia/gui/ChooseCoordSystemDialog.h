#pragma once
// The choice of a coordinate system from the catalogue of the process-wide
// coordinate-system factory: its categories, each with its named systems.
// The container widget opens on the catalogue entry of the system it is
// given and is what the dialog shows; OK takes only an entry, not a
// category. exec() asks the dialog answerer.

#include <norvia/gui/AnsweredDialog.h>

#include <norvia/geometry/CoordSystemFwd.h>

class QDialogButtonBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace norvia::gui {

class ChooseCoordSystemContainerWidget : public QWidget
{
    Q_OBJECT
public:
    // An entry's category and entry indices in the catalogue.
    static constexpr int CategoryRole = Qt::UserRole + 1;
    static constexpr int EntryRole = Qt::UserRole + 2;

    explicit ChooseCoordSystemContainerWidget(const cs::CoordSystemPtr &initial, QWidget *parent = nullptr);
    ~ChooseCoordSystemContainerWidget() override;

    // A copy of the current entry's system; the initial system while no entry is current.
    cs::CoordSystemPtr chosenCoordSystem() const;
    // Whether the current row is an entry that builds a system.
    bool hasChoice() const;

signals:
    void choiceChanged(bool hasChoice);
    // An entry was double-clicked.
    void entryActivated();

private:
    cs::CoordSystemPtr entrySystem(const QTreeWidgetItem *item) const;

    cs::CoordSystemPtr m_initial;
    QTreeWidget *m_tree;
};

class ChooseCoordSystemDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    static constexpr int CategoryRole = ChooseCoordSystemContainerWidget::CategoryRole;
    static constexpr int EntryRole = ChooseCoordSystemContainerWidget::EntryRole;

    explicit ChooseCoordSystemDialog(const cs::CoordSystemPtr &initial, QWidget *parent = nullptr);
    ~ChooseCoordSystemDialog() override;

    cs::CoordSystemPtr chosenCoordSystem() const { return m_chooser->chosenCoordSystem(); }

private:
    ChooseCoordSystemContainerWidget *m_chooser;
    QDialogButtonBox *m_buttons;
};

} // namespace norvia::gui
