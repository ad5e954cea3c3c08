#pragma once
// The picker models of the family's pens and brushes, and the extensions
// that fill them from the pen and brush catalogues. Neither has collections.

#include <norvia/gui/DecorationStyleModelExtension.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/stylemodels/TorvelPointStyleModel.h>

namespace norvia {

class TorvelPatternManager;

// A framed horizontal line per row, labelled with its pattern number.
class TorvelLineStyleModel : public TorvelStyleModel
{
    Q_OBJECT
public:
    using TorvelStyleModel::TorvelStyleModel;

    // The same pattern number; the crossroad flag does not count.
    QModelIndex indexFromItem(const render::StylePtr &style) const override;
    // Null for a row that holds no line style.
    QPixmap pixmapAt(const QModelIndex &index) const override;
};

// A framed filled cell per row, labelled with its fill number.
class TorvelFillStyleModel : public TorvelStyleModel
{
    Q_OBJECT
public:
    using TorvelStyleModel::TorvelStyleModel;

    // The same fill number.
    QModelIndex indexFromItem(const render::StylePtr &style) const override;
    // Null for a row that holds no fill style.
    QPixmap pixmapAt(const QModelIndex &index) const override;
};

// One row per pattern of the process-wide pen catalogue, 1 pixel wide; a
// pen with a fixed-colour line shows red, so that it stands out from the
// black ones that take the style's colour.
class TorvelLineStyleModelExtension
    : public gui::DecorationStyleModelExtensionTemplate<TorvelLineStyle, TorvelLineStyleModel>
{
public:
    using DecorationStyleModelExtensionTemplate::DecorationStyleModelExtensionTemplate;

    void loadModelData(gui::DecorationStyleModel *model, const QString &collection) const override;
    // The rows of that manager's patterns, in its number order.
    static QList<render::StylePtr> patternStyles(const TorvelPatternManager &manager);
};

// One row per picture of the process-wide brush catalogue, red on a
// transparent ground.
class TorvelFillStyleModelExtension
    : public gui::DecorationStyleModelExtensionTemplate<TorvelFillStyle, TorvelFillStyleModel>
{
public:
    using DecorationStyleModelExtensionTemplate::DecorationStyleModelExtensionTemplate;

    void loadModelData(gui::DecorationStyleModel *model, const QString &collection) const override;
    // The rows of that manager's pictures, in its number order.
    static QList<render::StylePtr> fillStyles(TorvelFillStyleManager &manager);
};

} // namespace norvia
