#pragma once
// The picker models of the TAB family's styles.

#include <norvia/gui/DecorationStyleModel.h>

namespace norvia {

class TorvelStyleModel : public gui::DecorationStyleModel
{
    Q_OBJECT
public:
    using gui::DecorationStyleModel::DecorationStyleModel;
};

// Point styles, each drawn at the centre of a white cell and shrunk to the
// cell where it is larger.
class TorvelPointStyleModel : public TorvelStyleModel
{
    Q_OBJECT
public:
    using TorvelStyleModel::TorvelStyleModel;

    // Null for a row that holds no point style.
    QPixmap pixmapAt(const QModelIndex &index) const override;
};

} // namespace norvia
