/*
 * Shows a catalog's data objects as a list and keeps the choice in step both ways. The catalog's
 * updated signal rebuilds the rows, and a change of the selected rows is written back with
 * setSelection. The context menu's commands do no work themselves: they emit signals with the
 * chosen refs. The constructors do not call createActions(), so the menu stays empty until the
 * owner does.
 */
#include <norvia/gui/DataCatalogWidget.h>

#include <QAction>
#include <QVBoxLayout>

namespace norvia::gui {

DataCatalogListView::DataCatalogListView(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_catalog)
            m_catalog->setSelection(selectedRefs());
    });
}

void DataCatalogListView::setCatalog(dp::DataCatalogWithSelection *catalog)
{
    if (m_catalog)
        disconnect(m_catalog, nullptr, this, nullptr);
    m_catalog = catalog;
    if (m_catalog)
        connect(m_catalog, &dp::DataCatalog::updated, this, &DataCatalogListView::refresh);
    refresh();
}

QList<dp::DataObjectRefPtr> DataCatalogListView::selectedRefs() const
{
    QList<dp::DataObjectRefPtr> chosen;
    for (int row = 0; row < count(); ++row) {
        // Row n shows m_refs[n]: refresh() fills both in one order, and sorting or moving rows
        // would break the pairing.
        if (item(row)->isSelected())
            chosen.append(m_refs.value(row));
    }
    return chosen;
}

dp::DataObjectRefPtr DataCatalogListView::currentRef() const
{
    // With no current row currentRow() is -1, for which value() gives a null ref.
    return m_refs.value(currentRow());
}

void DataCatalogListView::refresh()
{
    // Clearing and selecting would otherwise emit itemSelectionChanged, and its handler would
    // overwrite the catalog's selection with a half-built one.
    const QSignalBlocker blocker(this);
    clear();
    m_refs = m_catalog ? m_catalog->allDataObjectRefs() : QList<dp::DataObjectRefPtr>();
    // The catalog's selection stays chosen: choosing an entry updates the catalog, which rebuilds the list.
    const QList<dp::DataObjectRefPtr> selected = m_catalog ? m_catalog->selection() : QList<dp::DataObjectRefPtr>();
    for (const auto &ref : m_refs) {
        addItem(ref->name());
        if (selected.contains(ref))
            item(count() - 1)->setSelected(true);
    }
}

void DataCatalogListView::createActions()
{
    const auto add = [this](const QString &text, auto handler) {
        auto *action = new QAction(text, this);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    add(tr("Показать как список"), [this] {
        if (auto ref = currentRef())
            emit showBrowser(ref);
    });
    add(tr("Структура таблицы"), [this] {
        if (auto ref = currentRef())
            emit showTableSchema(ref);
    });
    // Unlike the two commands above, which take the current row, this one and the next take the
    // whole selection.
    add(tr("Показать на карте"), [this] {
        if (const auto refs = selectedRefs(); !refs.isEmpty())
            emit showMapper(refs);
    });
    add(tr("Закрыть"), [this] {
        if (const auto refs = selectedRefs(); !refs.isEmpty())
            emit closing(refs);
    });
}

DataCatalogWidget::DataCatalogWidget(QWidget *parent) : QWidget(parent), m_list(new DataCatalogListView(this))
{
    setWindowTitle(tr("Открытые данные"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void DataCatalogWidget::setView(dp::DataCatalogWithSelection *catalog)
{
    m_list->setCatalog(catalog);
}

} // namespace norvia::gui
