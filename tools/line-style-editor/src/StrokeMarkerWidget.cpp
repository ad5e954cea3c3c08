/*
 * Edits one marker of the shared pattern in place. setMarkerType enables the marker of the chosen
 * kind and passes it to setMarker or setContinuousMarker, which remember it and let showMarker
 * fill the controls. Edits flow the other way: table changes reach applyPath through the model's
 * signals, the other controls write straight to the marker, and each edit ends in dataChanged.
 * Filling must stay quiet, or loading a pattern would count as an edit. The on_<object>_<signal>
 * slots are connected by name in setupUi, before there is a marker, so the handlers check for
 * null.
 */
#include "StrokeMarkerWidget.h"

#include "IntervalDialogs.h"
#include "ui_StrokeMarkerWidget.h"

#include <norvia/gui/DialogAnswerer.h>

#include <QSignalBlocker>

using norvia::StrokePattern;

StrokeMarkerWidget::StrokeMarkerWidget(QWidget *parent)
    : PatternWidgetBase(parent), m_ui(std::make_unique<Ui::StrokeMarkerWidget>())
{
    registerPatternTypeMetaType();
    m_ui->setupUi(this);
    // Each item carries its element kind as data, which on_pbAdd_clicked reads; line-to comes
    // first and so is the default.
    m_ui->cbType->addItem(pathElementTypeName(QPainterPath::LineToElement), int(QPainterPath::LineToElement));
    m_ui->cbType->addItem(pathElementTypeName(QPainterPath::MoveToElement), int(QPainterPath::MoveToElement));
    m_ui->cbType->setCurrentIndex(0);
    m_ui->tvPath->setItemDelegateForColumn(0, new PathElementTypeDelegate(m_ui->tvPath));
    m_ui->tvPath->setModel(&m_pathModel);

    // These signals all lead to applyPath, so the marker's path follows the table. modelReset is
    // not connected: a reset does not write the path back.
    connect(&m_pathModel, &QAbstractItemModel::dataChanged, this, &StrokeMarkerWidget::onPathDataChanged);
    connect(&m_pathModel, &QAbstractItemModel::layoutChanged, this, &StrokeMarkerWidget::onPathChanged);
    connect(&m_pathModel, &QAbstractItemModel::rowsInserted, this, &StrokeMarkerWidget::onRowsInsertedOrRemoved);
    connect(&m_pathModel, &QAbstractItemModel::rowsRemoved, this, &StrokeMarkerWidget::onRowsInsertedOrRemoved);
    connect(&m_pathModel, &QAbstractItemModel::rowsMoved, this, &StrokeMarkerWidget::onPathChanged);
    // Has to follow setModel, which gives the view a new selection model.
    connect(m_ui->tvPath->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &StrokeMarkerWidget::onSelectionChanged);
    connect(m_ui->baseAttributes, &BaseAttributesWidget::dataChanged, this, &PatternWidgetBase::dataChanged);
    connect(m_ui->dsbVertivalOffset, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &StrokeMarkerWidget::verticalOffsetChanged);
    connect(m_ui->pbIntervalPattern, &QPushButton::clicked, this, &StrokeMarkerWidget::changeIntervalPattern);

    updateButtons();
    initMarkerTypes();
    m_ui->preview->hide();
    m_ui->preview_label->hide();
}

StrokeMarkerWidget::~StrokeMarkerWidget() = default;

void StrokeMarkerWidget::initMarkerTypes()
{
    // The positions must match the order in which the loop below adds the items, since
    // selectMarkerType uses them as combo box indexes.
    m_indexOfType = {{StrokePattern::BeginMarkerType, 0}, {StrokePattern::EndMarkerType, 1},
                     {StrokePattern::ContinuousMarkerType, 2}};
    for (const StrokePattern::PatternType type :
         {StrokePattern::BeginMarkerType, StrokePattern::EndMarkerType, StrokePattern::ContinuousMarkerType})
        m_ui->markerType_cb->addItem(QIcon(), norvia::stringFromPatternType(type),
                                     QVariant::fromValue(StrokePattern::PatternTypes(type)));
    // Connected after the items are added, because adding the first one already changes the
    // current index.
    connect(m_ui->markerType_cb, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        const QVariant item = m_ui->markerType_cb->itemData(index);
        const auto type = item.canConvert<StrokePattern::PatternTypes>() ? item.value<StrokePattern::PatternTypes>()
                                                                          : StrokePattern::PatternTypes();
        const auto shown = pattern();
        // When selectMarkerType moves the box to the type the pattern already reports, this check
        // keeps the change from being applied again and announced as an edit.
        if (shown && type != shown->type()) {
            setMarkerType(shown, type);
            emit dataChanged();
        }
    });
}

void StrokeMarkerWidget::updateFromPattern()
{
    setMarkerType(pattern(), pattern()->type());
}

// Makes the given kind the only enabled part of the pattern: everything is switched off first,
// then one marker on. This runs when a pattern is loaded as well as when the user picks a kind. A
// type without the marker bit, such as the line type, leaves the pattern untouched.
void StrokeMarkerWidget::setMarkerType(const std::shared_ptr<StrokePattern> &shown, StrokePattern::PatternTypes type)
{
    if (!shown || !(type & StrokePattern::MarkerType))
        return;
    norvia::disableAll(*shown);
    switch (int(type)) {
    case StrokePattern::BeginMarkerType:
        shown->beginMarker->enabled = true;
        setMarker(shown->beginMarker);
        break;
    case StrokePattern::EndMarkerType:
        shown->endMarker->enabled = true;
        setMarker(shown->endMarker);
        break;
    case StrokePattern::ContinuousMarkerType:
        shown->continuousMarker->enabled = true;
        setContinuousMarker(shown->continuousMarker);
        break;
    default: break;
    }
    selectMarkerType(type);
}

void StrokeMarkerWidget::selectMarkerType(StrokePattern::PatternTypes type)
{
    // A type missing from the table selects entry 0, the begin marker.
    m_ui->markerType_cb->setCurrentIndex(m_indexOfType.value(int(type), 0));
}

void StrokeMarkerWidget::setMarker(std::shared_ptr<norvia::Marker> marker)
{
    m_marker = std::move(marker);
    // These four controls apply to continuous markers only; setContinuousMarker shows them again.
    for (QWidget *control : {static_cast<QWidget *>(m_ui->cbBend), static_cast<QWidget *>(m_ui->pbIntervalPattern),
                             static_cast<QWidget *>(m_ui->lblOffset), static_cast<QWidget *>(m_ui->dsbDashOffset)})
        control->hide();
    showMarker(m_marker);
}

void StrokeMarkerWidget::setContinuousMarker(std::shared_ptr<norvia::ContinuousMarker> marker)
{
    m_continuousMarker = std::move(marker);
    // Both pointers refer to the same object, so the shared handlers for path and fill work on a
    // continuous marker without a case of their own.
    m_marker = m_continuousMarker;
    showMarker(m_marker);
    for (QWidget *control : {static_cast<QWidget *>(m_ui->cbBend), static_cast<QWidget *>(m_ui->pbIntervalPattern),
                             static_cast<QWidget *>(m_ui->lblOffset), static_cast<QWidget *>(m_ui->dsbDashOffset)})
        control->show();
    if (m_continuousMarker) {
        // Blocked so that filling the controls does not run their handlers, which would write the
        // values back and emit dataChanged.
        const QSignalBlocker bend(m_ui->cbBend);
        const QSignalBlocker offset(m_ui->dsbDashOffset);
        m_ui->cbBend->setChecked(m_continuousMarker->bend);
        m_ui->dsbDashOffset->setValue(m_continuousMarker->dashOffset);
    }
}

// Needs a pattern on the page, and m_marker already set to this marker: should filling the table
// trigger applyPath, the path then goes to the new marker and not to the one shown before. A null
// marker disables the whole page.
void StrokeMarkerWidget::showMarker(const std::shared_ptr<norvia::Marker> &marker)
{
    if (marker) {
        // verticalOffsetChanged writes to the pattern's current attribute, so it has to be the
        // marker on show.
        pattern()->setCurrentAttr(marker);
        // Filled quietly: showing a marker must not write the controls' values
        // (clamped by their ranges) back into it.
        const QSignalBlocker fill(m_ui->cbFill);
        const QSignalBlocker offset(m_ui->dsbVertivalOffset);
        m_ui->cbFill->setChecked(marker->path.fillRule() == Qt::WindingFill);
        m_pathModel.setPath(marker->path);
        m_ui->baseAttributes->setAttributes(marker.get());
        m_ui->dsbVertivalOffset->setValue(marker->offset);
        m_ui->preview->setMarker(marker);
    }
    setEnabled(marker != nullptr);
    updateButtons();
}

void StrokeMarkerWidget::applyPath()
{
    if (!m_marker)
        return;
    // The rebuilt path keeps the marker's fill.
    const Qt::FillRule fill = m_marker->path.fillRule();
    // path() comes back with Qt's default odd-even rule, while the fill box is read from the
    // winding rule. Without restoring the rule, moving one point of a filled marker would turn its
    // fill off.
    m_marker->path = m_pathModel.path();
    m_marker->path.setFillRule(fill);
    emit dataChanged();
}

void StrokeMarkerWidget::onPathDataChanged(const QModelIndex &, const QModelIndex &)
{
    applyPath();
    updateButtons();
}

void StrokeMarkerWidget::onRowsInsertedOrRemoved(const QModelIndex &, int, int)
{
    applyPath();
    // Adding or removing rows can change which row is last, and with it whether the selected one
    // may move down.
    updateButtons();
}

void StrokeMarkerWidget::onPathChanged()
{
    applyPath();
    updateButtons();
}

int StrokeMarkerWidget::selectedRow() const
{
    const QModelIndexList selected = m_ui->tvPath->selectionModel()->selectedIndexes();
    // -1 stands for no selection; the button handlers and updateButtons rely on it. With several
    // cells selected, the first index decides.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void StrokeMarkerWidget::on_pbAdd_clicked()
{
    // Only the model is changed here; the marker follows through the model's signals.
    m_pathModel.appendElement(m_ui->cbType->currentData(Qt::UserRole).toInt(), m_ui->dsbX->value(),
                              m_ui->dsbY->value());
}

void StrokeMarkerWidget::on_pbMoveUp_clicked()
{
    const int row = selectedRow();
    if (row >= 0)
        m_pathModel.moveUp(row);
}

void StrokeMarkerWidget::on_pbMoveDown_clicked()
{
    const int row = selectedRow();
    if (row >= 0)
        m_pathModel.moveDown(row);
}

void StrokeMarkerWidget::on_pbDelete_clicked()
{
    const int row = selectedRow();
    if (row >= 0)
        m_pathModel.removeRows(row, 1, QModelIndex());
}

void StrokeMarkerWidget::onSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    updateButtons();
}

void StrokeMarkerWidget::updateButtons()
{
    const int row = selectedRow();
    // With three rows, row 0 can only move down, row 1 both ways and row 2 only up; with -1 all
    // three buttons are off.
    m_ui->pbMoveUp->setEnabled(row > 0);
    m_ui->pbMoveDown->setEnabled(row >= 0 && row != m_pathModel.rowCount() - 1);
    m_ui->pbDelete->setEnabled(row >= 0);
}

void StrokeMarkerWidget::on_cbFill_toggled(bool checked)
{
    if (!m_marker)
        return;
    m_marker->enableFill(checked);
    emit dataChanged();
}

void StrokeMarkerWidget::on_dsbDashOffset_valueChanged(double value)
{
    if (!m_continuousMarker)
        return;
    m_continuousMarker->dashOffset = value;
    emit dataChanged();
}

void StrokeMarkerWidget::on_cbBend_toggled(bool checked)
{
    if (!m_continuousMarker)
        return;
    m_continuousMarker->bend = checked;
    emit dataChanged();
}

void StrokeMarkerWidget::verticalOffsetChanged(double value)
{
    const auto shown = pattern();
    if (!shown || !shown->currentAttr())
        return;
    // Goes through the pattern's current attribute, not m_marker; showMarker makes them the same
    // object.
    shown->currentAttr()->offset = value;
    emit dataChanged();
}

void StrokeMarkerWidget::changeIntervalPattern()
{
    if (!m_continuousMarker)
        return;
    // The dialog edits the intervals in a temporary model, and the marker changes only on
    // acceptance. A cancelled run therefore leaves dashPattern alone and emits nothing.
    MarkerIntervalDialog dialog(this);
    auto *model = new IntervalModel(this);
    dialog.setModel(model);
    dialog.setIntervals(m_continuousMarker->dashPattern);
    const bool accepted = norvia::gui::execDialog(dialog) == QDialog::Accepted;
    // Read while the model is still attached, before it is detached and deleted.
    const QVector<double> intervals = dialog.intervals();
    // The model is made for this run only; the dialog does not own it.
    dialog.setModel(nullptr);
    delete model;
    if (!accepted)
        return;
    m_continuousMarker->dashPattern = intervals;
    emit dataChanged();
}
