/*
 * A list dialog that remembers the chosen rows after exec() and gives back their texts. The item
 * texts are kept both in the widget and in m_items, and the rows in m_result index the latter. One
 * row can be chosen by default; setSelectionMode() can allow several. The rows come from the
 * dialog answerer if it replies, otherwise from the list's selection.
 */
#include <norvia/gui/ChoiceOneDialog.h>

#include <norvia/gui/DialogAnswerer.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace norvia::gui {

ChoiceOneDialog::ChoiceOneDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_label(new QLabel(text, this))
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    // An empty label is hidden so that it takes no space in the layout.
    m_label->setVisible(!text.isEmpty());
    layout->addWidget(m_label);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
}

ChoiceOneDialog::~ChoiceOneDialog() = default;

void ChoiceOneDialog::setSelectionMode(QAbstractItemView::SelectionMode mode)
{
    m_list->setSelectionMode(mode);
}

void ChoiceOneDialog::addItems(const QStringList &items)
{
    // Both copies grow together and in the same order, since rows selected in the widget are
    // looked up in m_items.
    m_items += items;
    m_list->addItems(items);
}

void ChoiceOneDialog::selectCurrentIndex(int row)
{
    m_list->setCurrentRow(row);
}

QStringList ChoiceOneDialog::resultListItems() const
{
    QStringList result;
    for (int row : m_result)
        result.append(m_items.value(row));
    return result;
}

int ChoiceOneDialog::exec()
{
    // Cleared first, so a cancelled run does not leave the rows of an earlier one.
    m_result.clear();
    DialogRequest request;
    request.kind = DialogRequest::List;
    request.title = windowTitle();
    request.text = m_label->text();
    request.items = m_items;
    if (const auto answer = askDialogAnswerer(request)) {
        // Rows out of range and repeats are dropped and the answered order is kept. With five
        // items, 7, 2, 2, 0 becomes 2, 0, and single selection then cuts it to 2. Nothing left
        // counts as Rejected.
        for (int row : answer->rows)
            if (row >= 0 && row < m_items.size() && !m_result.contains(row))
                m_result.append(row);
        if (m_list->selectionMode() == QAbstractItemView::SingleSelection && m_result.size() > 1)
            m_result = m_result.mid(0, 1);
        const int code = m_result.isEmpty() ? QDialog::Rejected : QDialog::Accepted;
        setResult(code);
        return code;
    }
    const int code = QDialog::exec();
    // OK without a selection still returns Accepted, with an empty result.
    if (code == QDialog::Accepted) {
        for (const QModelIndex &index : m_list->selectionModel()->selectedRows())
            m_result.append(index.row());
        // Sorted into list order, whatever order the rows were clicked in.
        std::sort(m_result.begin(), m_result.end());
    }
    return code;
}

} // namespace norvia::gui
