/*
 * Offers a map's layers and their object kinds as a two-level tree and turns the user's pick into
 * a layer number and a code. The constructor fills the tree, and choose() puts it into a modal
 * dialog that takes ownership of it. One object therefore serves one dialog: a later choose()
 * finds no tree and returns an invalid value.
 */
#include "PanoramaInsertDialog.h"

#include <norvia/gui/DataWidget.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/GenericDataDialog.h>

#include <QGridLayout>
#include <QHeaderView>
#include <QTreeWidget>

namespace norvia::gui {

PanoramaInsertTree::PanoramaInsertTree(const QList<QVariant> &layers, const QBitArray &localizations)
{
    auto *tree = new QTreeWidget;
    tree->setHeaderLabels({QObject::tr("Наименование"), QObject::tr("Код Rsc")});
    tree->setRootIsDecorated(true);
    for (const QVariant &entry : layers) {
        const auto layer = entry.value<PanoramaLayerMetadataParam>();
        auto *item = new QTreeWidgetItem(tree, {QStringLiteral("%1. %2").arg(layer.index).arg(layer.name)});
        item->setData(0, Qt::UserRole, layer.index);
        // Names are unique within a layer only: of two kinds with the same name the first suitable
        // one is listed, and its code is the one chosen.
        QSet<QString> offered;
        for (const PanoramaClassifierObject &kind : layer.objects) {
            // A kind qualifies when it shares at least one set bit with the requested
            // localizations.
            if (offered.contains(kind.name) || !(kind.locals & localizations).count(true))
                continue;
            offered.insert(kind.name);
            auto *child = new QTreeWidgetItem(item, {kind.name, QString::number(kind.excode)});
            child->setData(0, Qt::UserRole, kind.excode);
            child->setData(1, Qt::UserRole, kind.name);
        }
        // Deleting the item also takes a layer with nothing to offer out of the tree.
        if (item->childCount() == 0)
            delete item;
    }
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
    tree->setMinimumSize(400, 500);
    if (tree->topLevelItemCount() == 0)
        delete tree;
    else
        m_tree = tree;
}

PanoramaInsertTree::~PanoramaInsertTree()
{
    // A tree no dialog took.
    delete m_tree;
}

QVariant PanoramaInsertTree::choose(QWidget *parent)
{
    if (!m_tree)
        return {};
    auto *data = new DataWidget(parent);
    auto *layout = new QGridLayout(data);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    GenericDataDialog dialog(data, parent, Qt::Vertical);
    dialog.setWindowTitle(QObject::tr("Выбор слоя и оформления"));
    QObject::connect(m_tree, &QTreeWidget::itemSelectionChanged, data,
                     [this, data] { emit data->validated(!m_tree->selectedItems().isEmpty()); });
    // A double click takes a kind; on a layer it does nothing.
    QObject::connect(m_tree, &QTreeWidget::itemDoubleClicked, &dialog, [this, &dialog] {
        const QList<QTreeWidgetItem *> chosen = m_tree->selectedItems();
        if (!chosen.isEmpty() && chosen.first()->parent())
            dialog.accept();
    });
    // Nothing is chosen at first, so the input counts as invalid until the selection changes.
    emit data->validated(false);
    const int result = execDialog(dialog);
    // Read while the dialog still exists, since the items die with its tree on return.
    const QList<QTreeWidgetItem *> chosen = m_tree->selectedItems();
    // The dialog owns the tree now.
    m_tree = nullptr;
    if (result != QDialog::Accepted || chosen.isEmpty())
        return {};
    PanoramaLayerParam param;
    // A kind with code 51 under layer 3 gives excode 51 and layerNum 3; picking the layer itself
    // sets only layerNum 3.
    if (QTreeWidgetItem *layer = chosen.first()->parent()) {
        param.excode = chosen.first()->data(0, Qt::UserRole).toInt();
        param.layerNum = layer->data(0, Qt::UserRole).toInt();
    } else {
        param.layerNum = chosen.first()->data(0, Qt::UserRole).toInt();
    }
    return QVariant::fromValue(param);
}

} // namespace norvia::gui
