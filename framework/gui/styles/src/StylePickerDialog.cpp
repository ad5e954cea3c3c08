/*
 * Pops up a list of style samples and reports the one picked. setModel hands the sample size to
 * arrange, which the line picker extends for a single column and the fill picker for a wrapped
 * grid. A click or activation goes to choose, which emits styleSelected and closes the dialog as
 * accepted.
 */
#include <norvia/gui/StylePickerDialog.h>

#include <norvia/gui/DecorationStyleModel.h>

#include <QListView>
#include <QVBoxLayout>

namespace norvia::gui {

namespace {
constexpr int Spacing = 4;
constexpr int VisibleSamples = 8;
} // namespace

StylePickerDialog::StylePickerDialog(QWidget *parent)
    : AnsweredDialog(parent, Qt::Popup)
    , m_view(new QListView(this))
{
    setWindowTitle(tr("Выбор стиля"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setUniformItemSizes(true);
    m_view->setSpacing(Spacing);
    connect(m_view, &QListView::clicked, this, &StylePickerDialog::choose);
    connect(m_view, &QListView::activated, this, &StylePickerDialog::choose);
}

StylePickerDialog::~StylePickerDialog() = default;

void StylePickerDialog::setModel(QAbstractItemModel *model)
{
    m_view->setModel(model);
    // Fallback for a model that is not a DecorationStyleModel and so cannot tell its sample size.
    QSize size(32, 32);
    if (auto *styles = qobject_cast<DecorationStyleModel *>(model))
        size = styles->pixmapSize();
    arrange(size);
}

QAbstractItemModel *StylePickerDialog::model() const
{
    return m_view->model();
}

void StylePickerDialog::setCurrentIndex(const QModelIndex &index)
{
    // An invalid index or one from another model counts as no choice and clears the current one.
    // The view has no selection model until a model is set, hence the second test.
    if (index.isValid() && index.model() == m_view->model()) {
        m_view->setCurrentIndex(index);
        m_view->scrollTo(index);
    } else if (m_view->selectionModel()) {
        m_view->selectionModel()->clear();
    }
}

QModelIndex StylePickerDialog::currentIndex() const
{
    return m_view->currentIndex();
}

void StylePickerDialog::arrange(const QSize &pixmapSize)
{
    m_view->setIconSize(pixmapSize);
}

void StylePickerDialog::choose(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Emitted before accept(), so receivers learn the index before the dialog finishes.
    emit styleSelected(index);
    accept();
}

LineStylePickerDialog::LineStylePickerDialog(QWidget *parent)
    : StylePickerDialog(parent)
{
    view()->setViewMode(QListView::ListMode);
}

void LineStylePickerDialog::arrange(const QSize &pixmapSize)
{
    StylePickerDialog::arrange(pixmapSize);
    // Spacing is counted on both sides of a sample. For 32 by 32 samples a row is 32 + 8 = 40
    // high, and the dialog becomes 68 wide and 320 high, room for eight rows.
    const int rowHeight = pixmapSize.height() + 2 * Spacing;
    resize(pixmapSize.width() + 4 * Spacing + 20, rowHeight * VisibleSamples);
}

FillStylePickerDialog::FillStylePickerDialog(QWidget *parent)
    : StylePickerDialog(parent)
{
    view()->setViewMode(QListView::IconMode);
    // Static keeps the user from dragging samples about, and Adjust lays the grid out again when
    // the view is resized.
    view()->setMovement(QListView::Static);
    view()->setResizeMode(QListView::Adjust);
    view()->setWrapping(true);
}

void FillStylePickerDialog::arrange(const QSize &pixmapSize)
{
    StylePickerDialog::arrange(pixmapSize);
    // For 32 by 32 samples a cell is 40 by 40 and the dialog 340 by 168: eight columns and, after
    // the halving, four rows, plus a small margin.
    const QSize cell = pixmapSize + QSize(2 * Spacing, 2 * Spacing);
    view()->setGridSize(cell);
    resize(cell.width() * VisibleSamples + 20, cell.height() * VisibleSamples / 2 + 8);
}

} // namespace norvia::gui
