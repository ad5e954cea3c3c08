#pragma once
// The symbol picker's models of font, 3.0 and picture symbols, and the
// extensions that list their collections and fill them.

#include <norvia/gui/DecorationStyleModelExtension.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/stylemodels/TorvelPointStyleModel.h>

namespace norvia {

class FontSymbolStyleModel : public TorvelPointStyleModel
{
    Q_OBJECT
public:
    using TorvelPointStyleModel::TorvelPointStyleModel;

    // The same character in the same installed family.
    QModelIndex indexFromItem(const render::StylePtr &style) const override;
    // The blank symbol shows as the letter N.
    QPixmap pixmapAt(const QModelIndex &index) const override;
};

class Torvel3SymbolStyleModel : public TorvelPointStyleModel
{
    Q_OBJECT
public:
    using TorvelPointStyleModel::TorvelPointStyleModel;

    // The same symbol number.
    QModelIndex indexFromItem(const render::StylePtr &style) const override;
};

class PictureSymbolStyleModel : public TorvelPointStyleModel
{
    Q_OBJECT
public:
    using TorvelPointStyleModel::TorvelPointStyleModel;

    // The same file name, as written.
    QModelIndex indexFromItem(const render::StylePtr &style) const override;
};

// Collections are the symbol fonts, named by family. Attributes:
// "rotation", "outline", "shadow", "bold".
class FontSymbolStyleModelExtension
    : public gui::DecorationStyleModelExtensionTemplate<FontSymbolStyle, FontSymbolStyleModel>
{
public:
    explicit FontSymbolStyleModelExtension(QObject *parent = nullptr);

    // Without a symbol font the model keeps its rows.
    void loadModelData(gui::DecorationStyleModel *model, const QString &collection) const override;
    QStringList availableCollections() const override;
    QString collectionForStyle(const render::StylePtr &style) const override;
};

// One collection-less list: every symbol of the set.
class Torvel3SymbolStyleModelExtension
    : public gui::DecorationStyleModelExtensionTemplate<Torvel3SymbolStyle, Torvel3SymbolStyleModel>
{
public:
    using DecorationStyleModelExtensionTemplate::DecorationStyleModelExtensionTemplate;

    void loadModelData(gui::DecorationStyleModel *model, const QString &collection) const override;
};

// Collections are the picture folders. Attributes: "showBackground",
// "applyColor", "showActualSize".
class PictureSymbolStyleModelExtension
    : public gui::DecorationStyleModelExtensionTemplate<PictureSymbolStyle, PictureSymbolStyleModel>
{
public:
    explicit PictureSymbolStyleModelExtension(QObject *parent = nullptr);

    // Without any picture folder the model keeps its rows.
    void loadModelData(gui::DecorationStyleModel *model, const QString &collection) const override;
    QStringList availableCollections() const override;
    QString collectionForStyle(const render::StylePtr &style) const override;
};

} // namespace norvia
