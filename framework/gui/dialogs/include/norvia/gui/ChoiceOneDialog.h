#pragma once
// A list dialog: the user picks one (or, in multi-selection, several) of
// the offered texts. exec() asks the dialog answerer when one is set.

#include <QDialog>
#include <QAbstractItemView>
#include <QList>
#include <QStringList>

class QListWidget;
class QLabel;

namespace norvia::gui {

class ChoiceOneDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChoiceOneDialog(const QString &title, const QString &text = QString(), QWidget *parent = nullptr);
    ~ChoiceOneDialog() override;

    void setSelectionMode(QAbstractItemView::SelectionMode mode);
    void addItems(const QStringList &items);
    void selectCurrentIndex(int row);
    // The chosen rows, in list order; empty after Cancel.
    QList<int> resultRows() const { return m_result; }
    QStringList resultListItems() const;

    int exec() override;

private:
    QListWidget *m_list;
    QLabel *m_label;
    QStringList m_items;
    QList<int> m_result;
};

} // namespace norvia::gui
