/*
 * Lets the user edit the list of sub-patterns through a table. Buttons and keys act on the
 * selected row by calling the model, and the model's signals come back to the slots here, which
 * emit patternChanged() and, where rows have changed, refresh the buttons. The button handlers
 * therefore emit nothing themselves. The page, the model and the style widget hold the same
 * borrowed pattern pointer, which setPattern() changes in all three. Model resets are not
 * connected, so showing another pattern is not announced.
 */
#include "TorvelStrokePatternWidget.h"

#include "PatternDelegate.h"
#include "StrokePatternDialog.h"
#include "ui_TorvelStrokePatternWidget.h"

#include <norvia/gui/CheckBoxDelegate.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/style/TorvelStrokePattern.h>

#include <QHeaderView>
#include <QKeyEvent>

TorvelStrokePatternWidget::TorvelStrokePatternWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TorvelStrokePatternWidget>())
{
    m_ui->setupUi(this);
    m_ui->tvSubPatterns->setModel(&m_model);

    connect(&m_model, &QAbstractItemModel::dataChanged, this, &TorvelStrokePatternWidget::onDataChanged);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &TorvelStrokePatternWidget::onLayoutChanged);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &TorvelStrokePatternWidget::onRowsInsertedOrRemoved);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &TorvelStrokePatternWidget::onRowsInsertedOrRemoved);
    // A move is handled like an insertion or removal: the buttons depend on the row's position,
    // and the drawing order has changed.
    connect(&m_model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &from, int start, int end) { onRowsInsertedOrRemoved(from, start, end); });
    // The view gets its selection model from setModel(), so this connection has to come after it.
    connect(m_ui->tvSubPatterns->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TorvelStrokePatternWidget::onSelectionChanged);
    connect(this, &TorvelStrokePatternWidget::patternChanged, m_ui->styleWidget,
            &TorvelStrokeStyleWidget::onPatternChanged);

    // The view does not take ownership of delegates; the parent given here deletes them.
    m_ui->tvSubPatterns->setItemDelegateForColumn(TorvelPatternModel::StyleColumn, new PatternDelegate(this));
    m_ui->tvSubPatterns->setItemDelegateForColumn(TorvelPatternModel::VisibilityColumn,
                                                  new norvia::gui::CheckBoxDelegate(this));
    m_ui->tvSubPatterns->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    updateButtons();
    setEnabled(false);
}

TorvelStrokePatternWidget::~TorvelStrokePatternWidget() = default;

void TorvelStrokePatternWidget::setPattern(norvia::TorvelStrokePattern *pattern)
{
    m_pattern = pattern;
    // The reset clears the view's selection without a selectionChanged(), which is why the buttons
    // are refreshed explicitly below.
    m_model.setPattern(pattern);
    m_ui->styleWidget->setPattern(pattern);
    setEnabled(pattern != nullptr);
    updateButtons();
}

void TorvelStrokePatternWidget::appendSubPatterns(const norvia::TorvelStrokePattern &read)
{
    if (!m_pattern)
        return;
    // This goes past the model, so no rowsInserted() is emitted and nothing is announced.
    for (const auto &sub : read.subPatterns())
        m_pattern->addSubPattern(sub);
    // The pointer is the same as before; setting it again resets the table, which then shows the
    // added rows.
    m_model.setPattern(m_pattern);
    m_ui->styleWidget->setPattern(m_pattern);
    updateButtons();
}

int TorvelStrokePatternWidget::selectedRow() const
{
    // One selected row can give an index for each column; the first is enough to find the row.
    const QModelIndexList selected = m_ui->tvSubPatterns->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TorvelStrokePatternWidget::updateButtons()
{
    const int row = selectedRow();
    const bool any = row >= 0;
    m_ui->pbUp->setEnabled(any && row != 0);
    // With three rows, row 2 gives 2 + 1 = 3, the row count, so the last row cannot go down.
    m_ui->pbDown->setEnabled(any && row + 1 != m_model.rowCount());
    m_ui->pbDelete->setEnabled(any);
    m_ui->pbEdit->setEnabled(any);
    m_ui->pbCopy->setEnabled(any);
    m_ui->styleWidget->update();
}

void TorvelStrokePatternWidget::on_pbNew_clicked()
{
    // The insertion reaches onRowsInsertedOrRemoved(), which emits patternChanged(). Another emit
    // here would announce the change twice.
    m_model.appendNewSubPattern();
    updateButtons();
}

void TorvelStrokePatternWidget::on_pbUp_clicked()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_model.moveUp(row);
    // The selection follows the moved row, so a row that has just reached the top must switch the
    // Up button off.
    updateButtons();
}

void TorvelStrokePatternWidget::on_pbDown_clicked()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_model.moveDown(row);
    updateButtons();
}

void TorvelStrokePatternWidget::on_pbDelete_clicked()
{
    const int row = selectedRow();
    // The Delete key comes here too, even while the button is disabled, so a missing selection has
    // to be caught.
    if (row < 0)
        return;
    m_model.removeRows(row, 1);
    updateButtons();
}

void TorvelStrokePatternWidget::on_pbCopy_clicked()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_model.copySubPattern(row);
    updateButtons();
}

void TorvelStrokePatternWidget::on_pbEdit_clicked()
{
    const int row = selectedRow();
    // The style cell hands out a raw pointer. It is used only to make the copy, before the dialog
    // runs.
    const auto *shown = row < 0 ? nullptr
                                : m_model.index(row, TorvelPatternModel::StyleColumn).data(Qt::UserRole).value<norvia::StrokePattern *>();
    if (!shown)
        return;
    StrokePatternDialog dialog(this);
    // The dialog works on a copy: a cancelled edit leaves the row as it was.
    dialog.setPattern(std::make_shared<norvia::StrokePattern>(*shown));
    if (norvia::gui::execDialog(dialog) != QDialog::Accepted)
        return;
    if (const auto edited = dialog.pattern()) {
        // The row gets the edited object and the old one is not modified, which matters for
        // sub-patterns shared through appendSubPatterns().
        m_model.replaceSubPattern(row, edited);
        updateButtons();
    }
}

void TorvelStrokePatternWidget::on_tvSubPatterns_doubleClicked(const QModelIndex &index)
{
    // Double clicks in the visibility column are left to the check box.
    if (index.column() == TorvelPatternModel::StyleColumn)
        on_pbEdit_clicked();
}

void TorvelStrokePatternWidget::onDataChanged(const QModelIndex &, const QModelIndex &)
{
    // Neither the rows nor the selection have changed, so the buttons can stay as they are.
    emit patternChanged();
}

void TorvelStrokePatternWidget::onRowsInsertedOrRemoved(const QModelIndex &, int, int)
{
    updateButtons();
    emit patternChanged();
}

void TorvelStrokePatternWidget::onLayoutChanged()
{
    updateButtons();
    emit patternChanged();
}

void TorvelStrokePatternWidget::onSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    updateButtons();
}

void TorvelStrokePatternWidget::on_nextPageButton_clicked()
{
    emit changePageRequested();
}

// Keys that match neither shortcut go to the base class, which lets a parent widget handle them.
void TorvelStrokePatternWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Back))
        emit changePageRequested();
    else if (event->matches(QKeySequence::Delete))
        on_pbDelete_clicked();
    else
        QWidget::keyPressEvent(event);
}
