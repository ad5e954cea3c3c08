#pragma once
// A dialog around a data widget with OK and Cancel below it (Qt::Vertical)
// or beside it (Qt::Horizontal); OK is enabled while the widget's last
// `validated` said so (at first it is). Run it with execDialog.

#include <QDialog>

class QDialogButtonBox;

namespace norvia::gui {

class DataWidget;

class GenericDataDialog : public QDialog
{
    Q_OBJECT
public:
    // Takes the widget into the dialog.
    GenericDataDialog(DataWidget *widget, QWidget *parent, Qt::Orientation orientation);
    ~GenericDataDialog() override;

    DataWidget *dataWidget() const { return m_widget; }
    bool canAccept() const;

private:
    DataWidget *m_widget;
    QDialogButtonBox *m_buttons;
};

} // namespace norvia::gui
