/*
 * Dialogs for picking rows: a pair of lists between which items are moved, a frame with OK and
 * Cancel around any widget, and a table to pick one row from. Both execChoiceTwo() and
 * execSelect() first offer the item texts to the dialog answerer and open the window only without
 * an answer. Each path ends in the same form of result: a code that is Accepted only with
 * something chosen, or a row number with -1 for none.
 */
#include <norvia/gui/ChoiceDialogs.h>

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/WidgetStatePreserve.h>

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace norvia::gui {

ChoiceTwoWidget::ChoiceTwoWidget(QWidget *parent)
    : QWidget(parent), m_source(new QListWidget(this)), m_chosen(new QListWidget(this))
{
    m_source->setObjectName(QStringLiteral("sourceList"));
    m_chosen->setObjectName(QStringLiteral("chosenList"));
    m_source->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_chosen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *add = new QPushButton(QStringLiteral(">"), this);
    auto *remove = new QPushButton(QStringLiteral("<"), this);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_source);
    layout->addLayout(buttons);
    layout->addWidget(m_chosen);
    connect(add, &QPushButton::clicked, this, [this] { moveSelected(m_source, m_chosen); });
    connect(remove, &QPushButton::clicked, this, [this] { moveSelected(m_chosen, m_source); });
    connect(m_source, &QListWidget::itemDoubleClicked, this, [this] { moveSelected(m_source, m_chosen); });
}

ChoiceTwoWidget::~ChoiceTwoWidget() = default;

// The source list takes ownership of the items. They must not come from either list, because
// clear() deletes what the lists hold; pointers got earlier from chosenItems() die here too.
void ChoiceTwoWidget::setSourceItems(const QList<QListWidgetItem *> &items)
{
    m_source->clear();
    m_chosen->clear();
    for (QListWidgetItem *item : items)
        m_source->addItem(item);
}

void ChoiceTwoWidget::selectSourceRow(int row)
{
    m_source->setCurrentRow(row);
}

QStringList ChoiceTwoWidget::sourceTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_source->count(); ++row)
        texts.append(m_source->item(row)->text());
    return texts;
}

// The items stay owned by the chosen list, in the order in which they were added.
QList<QListWidgetItem *> ChoiceTwoWidget::chosenItems() const
{
    QList<QListWidgetItem *> items;
    for (int row = 0; row < m_chosen->count(); ++row)
        items.append(m_chosen->item(row));
    return items;
}

// Row numbers refer to the source list as it stands on entry. They are turned into item pointers
// first, because each removal shifts the rows below: after taking row 0 of three, the old row 2 is
// row 1. Rows out of range give no item and are skipped, repeated rows count once, and the given
// order is kept.
void ChoiceTwoWidget::choose(const QList<int> &sourceRows)
{
    QList<QListWidgetItem *> items;
    for (int row : sourceRows)
        if (QListWidgetItem *item = m_source->item(row))
            if (!items.contains(item))
                items.append(item);
    // takeItem() releases the item without deleting it and addItem() hands it to the other list,
    // so the row is looked up afresh for each one.
    for (QListWidgetItem *item : items)
        m_chosen->addItem(m_source->takeItem(m_source->row(item)));
}

void ChoiceTwoWidget::moveSelected(QListWidget *from, QListWidget *to)
{
    QList<int> rows;
    for (const QModelIndex &index : from->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model does not promise list order; sorting makes the moved items arrive as
    // they stood, so picking row 4 and then row 1 appends row 1 first.
    std::sort(rows.begin(), rows.end());
    QList<QListWidgetItem *> items;
    for (int row : rows)
        items.append(from->item(row));
    for (QListWidgetItem *item : items)
        to->addItem(from->takeItem(from->row(item)));
}

DataDialog::DataDialog(QWidget *content, const QString &stateKey, QWidget *parent)
    : QDialog(parent), m_layout(new QVBoxLayout(this)), m_content(content)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (content) {
        // The dialog becomes the content's parent and deletes it with itself. A null content
        // leaves just the buttons.
        content->setParent(this);
        m_layout->addWidget(content);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (!stateKey.isEmpty())
        new WidgetStatePreserve(this, stateKey);
}

// The chooser is expected to sit inside the dialog, which provides the title and the window;
// nothing here checks that.
int execChoiceTwo(DataDialog &dialog, ChoiceTwoWidget &chooser)
{
    DialogRequest request;
    request.kind = DialogRequest::List;
    request.title = dialog.windowTitle();
    request.items = chooser.sourceTexts();
    if (const auto answer = askDialogAnswerer(request)) {
        // The answered rows index the texts just sent and are added to whatever was already
        // chosen.
        chooser.choose(answer->rows);
        const int code = chooser.chosenItems().isEmpty() ? QDialog::Rejected : QDialog::Accepted;
        // The window was not run, so the result is set by hand to make result() agree with the
        // returned code.
        dialog.setResult(code);
        return code;
    }
    const int code = dialog.exec();
    // OK with an empty chosen list counts as Rejected, as in the answered case.
    return code == QDialog::Accepted && !chooser.chosenItems().isEmpty() ? QDialog::Accepted : QDialog::Rejected;
}

DataGridDisplayDialog::DataGridDisplayDialog(QWidget *parent) : QDialog(parent), m_view(new QTableView(this))
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_view, &QTableView::doubleClicked, this, &QDialog::accept);
}

// The view does not take ownership, so the model has to outlive its use here.
void DataGridDisplayDialog::setModel(QAbstractItemModel *model)
{
    m_view->setModel(model);
}

// Returns a row of the model, or -1 when there is no model, the user cancels, no row is current or
// the answer is out of range.
int DataGridDisplayDialog::execSelect(int currentRow)
{
    QAbstractItemModel *model = m_view->model();
    if (!model)
        return -1;
    DialogRequest request;
    request.kind = DialogRequest::List;
    request.title = windowTitle();
    for (int row = 0; row < model->rowCount(); ++row)
        request.items.append(model->index(row, 0).data().toString());
    if (const auto answer = askDialogAnswerer(request)) {
        // Only the first answered row counts: of three rows, the answer 2, 0 gives 2, while 5
        // gives -1.
        const int row = answer->rows.isEmpty() ? -1 : answer->rows.first();
        return row >= 0 && row < model->rowCount() ? row : -1;
    }
    m_view->setCurrentIndex(model->index(currentRow, 0));
    if (exec() != QDialog::Accepted)
        return -1;
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

} // namespace norvia::gui
