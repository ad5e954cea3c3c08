#pragma once
// Choice dialogs beside the list dialog: a two-list chooser (entries move
// from the offered list into the chosen one) inside a data dialog, and a
// grid dialog that lets the user pick one row of a model. Both ask the
// dialog answerer (kind List) when one is set.

#include <QDialog>
#include <QList>
#include <QString>

class QAbstractItemModel;
class QListWidget;
class QListWidgetItem;
class QTableView;
class QVBoxLayout;

namespace norvia::gui {

class ChoiceTwoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ChoiceTwoWidget(QWidget *parent = nullptr);
    ~ChoiceTwoWidget() override;

    // The offered entries (the widget takes them over), in this order.
    void setSourceItems(const QList<QListWidgetItem *> &items);
    void selectSourceRow(int row);
    QStringList sourceTexts() const;
    // The chosen entries in the order they were chosen; they stay the widget's.
    QList<QListWidgetItem *> chosenItems() const;
    // Moves the offered entries of these rows (in this order) to the chosen list.
    void choose(const QList<int> &sourceRows);

private:
    void moveSelected(QListWidget *from, QListWidget *to);

    QListWidget *m_source;
    QListWidget *m_chosen;
};

// A dialog around one content widget with Ok and Cancel; its geometry is
// kept under the state key.
class DataDialog : public QDialog
{
    Q_OBJECT
public:
    DataDialog(QWidget *content, const QString &stateKey, QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }
    QWidget *content() const { return m_content; }

private:
    QVBoxLayout *m_layout;
    QWidget *m_content;
};

// Runs the dialog of a two-list chooser; Accepted when something was chosen.
int execChoiceTwo(DataDialog &dialog, ChoiceTwoWidget &chooser);

class DataGridDisplayDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DataGridDisplayDialog(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    // The chosen row (first column's texts offered); -1 when cancelled.
    int execSelect(int currentRow = 0);

private:
    QTableView *m_view;
};

} // namespace norvia::gui
