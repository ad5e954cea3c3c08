/*
 * Provides two table dialogs, one for dash and gap pairs and one for single intervals, on a shared
 * base that sets up the form and finds the selected row. Each dialog works on a model set from
 * outside, so setModel() has to come before values are loaded. The buttons change the model, and
 * the getters read the result from it.
 */
#include "IntervalDialogs.h"

#include "EditorResources.h"
#include "ui_IntervalDialogBase.h"

#include <QHeaderView>

IntervalDialogBase::IntervalDialogBase(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DashPatternDialog>())
{
    // The resources must be registered before setupUi(), which may load icons from them.
    registerEditorResources();
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

IntervalDialogBase::~IntervalDialogBase() = default;

int IntervalDialogBase::selectedRow() const
{
    // A table view has no selection model until it is given a model; that case counts as no
    // selection, -1.
    const QItemSelectionModel *selection = m_ui->tableView->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows(0) : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

DashPatternDialog::DashPatternDialog(QWidget *parent) : IntervalDialogBase(parent)
{
    connect(m_ui->addButton, &QPushButton::clicked, this, [this] { addRow(); });
    connect(m_ui->removeButton, &QPushButton::clicked, this, [this] { removeRow(); });
    m_ui->tableView->horizontalHeader()->setStretchLastSection(true);
    setWindowTitle(QDialog::tr("Шаблон пунктира"));
}

void DashPatternDialog::setModel(DashPatternModel *model)
{
    m_model = model;
    m_ui->tableView->setModel(model);
}

void DashPatternDialog::setDashPattern(const QVector<double> &pattern)
{
    // Without a model the pattern is dropped, not kept for later.
    if (!m_model)
        return;
    QVector<DashPatternModel::DashPair> pairs;
    // The flat list alternates dash and gap, and an odd last dash gets NoGap: 4, 2, 1 becomes (4,
    // 2) and (1, NoGap).
    for (int i = 0; i < pattern.size(); i += 2)
        pairs.append({pattern.at(i), i + 1 < pattern.size() ? pattern.at(i + 1) : DashPatternModel::NoGap});
    m_model->setDashPairs(pairs);
}

QVector<double> DashPatternDialog::dashPattern() const
{
    QVector<double> pattern;
    if (!m_model)
        return pattern;
    for (const auto &pair : m_model->dashPairs()) {
        pattern.append(pair.first);
        // A gap that is NaN stands for no gap and is left out, so the flat list may have an odd
        // length.
        if (!std::isnan(pair.second))
            pattern.append(pair.second);
    }
    return pattern;
}

void DashPatternDialog::addRow()
{
    if (m_model)
        m_model->appendDashPair({0, 0});
}

void DashPatternDialog::removeRow()
{
    const int row = selectedRow();
    // With no row selected the button does nothing.
    if (m_model && row >= 0)
        m_model->removeDashPair(m_model->index(row, 0));
}

MarkerIntervalDialog::MarkerIntervalDialog(QWidget *parent) : IntervalDialogBase(parent)
{
    m_ui->tableView->horizontalHeader()->setStretchLastSection(true);
    connect(m_ui->addButton, &QPushButton::clicked, this, [this] { addRow(); });
    connect(m_ui->removeButton, &QPushButton::clicked, this, [this] { removeRow(); });
    setWindowTitle(QDialog::tr("Задание промежутков"));
}

void MarkerIntervalDialog::setModel(IntervalModel *model)
{
    m_model = model;
    m_ui->tableView->setModel(model);
}

void MarkerIntervalDialog::setIntervals(const QVector<double> &values)
{
    if (m_model)
        m_model->appendIntervals(values);
}

QVector<double> MarkerIntervalDialog::intervals() const
{
    // Without a model the result is an empty list.
    return m_model ? m_model->intervals() : QVector<double>();
}

void MarkerIntervalDialog::addRow()
{
    // A new row starts at 0 for the user to fill in.
    if (m_model)
        m_model->appendIntervals({0});
}

void MarkerIntervalDialog::removeRow()
{
    const int row = selectedRow();
    if (m_model && row >= 0)
        m_model->removeInterval(m_model->index(row, 0));
}
