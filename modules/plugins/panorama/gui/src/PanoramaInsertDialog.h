#pragma once
// The choice of where features go in a kit map: its layers, each with the
// classifier kinds that take the features' localizations (equal names
// offered once), in a tree; a layer without such a kind is not offered.

#include "PanoramaFeatures.h"

#include <QBitArray>

class QTreeWidget;

namespace norvia::gui {

class PanoramaInsertTree
{
public:
    // `layers` as PanoramaInterface::listLayers gives them; `localizations`
    // six flags (0 line, 1 area, 2 point, 3 text, 4 vector, 5 mixed).
    PanoramaInsertTree(const QList<QVariant> &layers, const QBitArray &localizations);
    ~PanoramaInsertTree();
    PanoramaInsertTree(const PanoramaInsertTree &) = delete;
    PanoramaInsertTree &operator=(const PanoramaInsertTree &) = delete;

    // Null when no layer is left to offer.
    QTreeWidget *tree() const { return m_tree; }
    // The modal dialog "Выбор слоя и оформления" over the tree: the chosen
    // layer and kind (0 for a layer chosen alone), invalid when cancelled or
    // nothing is offered.
    QVariant choose(QWidget *parent);

private:
    QTreeWidget *m_tree = nullptr;
};

} // namespace norvia::gui
