/*
 * Fills the symbol pickers and finds the row that stands for a given style. Each of the three
 * symbol kinds pairs a model, which looks up rows, with an extension, which loads a collection
 * from SymbolPickerCollections into the model. Loading replaces the rows, so indexes taken earlier
 * must not be used afterwards.
 */
#include <norvia/style/SymbolStyleModels.h>

#include <norvia/style/SymbolFontCatalogue.h>
#include <norvia/style/SymbolPickerCollections.h>

namespace norvia {

namespace {

// The first row holding a style of the wanted kind that matches it.
template <class StyleT, class Same>
QModelIndex findRow(const gui::DecorationStyleModel &model, const render::StylePtr &style, Same same)
{
    // The cast gives null for a null style as well as for another kind, and both return an invalid
    // index.
    const auto *wanted = dynamic_cast<const StyleT *>(style.get());
    if (!wanted)
        return QModelIndex();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const auto *candidate = dynamic_cast<const StyleT *>(model.styleAtIndex(index).get());
        if (candidate && same(*candidate, *wanted))
            return index;
    }
    return QModelIndex();
}

template <class StyleT>
void replaceRows(gui::DecorationStyleModel *model, const QList<std::shared_ptr<StyleT>> &styles)
{
    // Without clearing first, the new collection would be added below the old one.
    model->clear();
    // QList does not convert between element types, so the iterator range turns each pointer into
    // a StylePtr.
    model->appendRows(QList<render::StylePtr>(styles.begin(), styles.end()));
}

} // namespace

QModelIndex FontSymbolStyleModel::indexFromItem(const render::StylePtr &style) const
{
    return findRow<FontSymbolStyle>(*this, style, [](const FontSymbolStyle &a, const FontSymbolStyle &b) {
        // Only character and family count, so a style with another size, colour or rotation still
        // finds its row.
        return a.symbol() == b.symbol() && a.font().family() == b.font().family();
    });
}

QPixmap FontSymbolStyleModel::pixmapAt(const QModelIndex &index) const
{
    return SymbolPickerCollections::fontSymbolPreview(styleAtIndex(index), pixmapSize());
}

QModelIndex Torvel3SymbolStyleModel::indexFromItem(const render::StylePtr &style) const
{
    return findRow<Torvel3SymbolStyle>(*this, style, [](const Torvel3SymbolStyle &a, const Torvel3SymbolStyle &b) {
        return a.symbol() == b.symbol();
    });
}

QModelIndex PictureSymbolStyleModel::indexFromItem(const render::StylePtr &style) const
{
    return findRow<PictureSymbolStyle>(*this, style, [](const PictureSymbolStyle &a, const PictureSymbolStyle &b) {
        return a.filename() == b.filename();
    });
}

void FontSymbolStyleModelExtension::loadModelData(gui::DecorationStyleModel *model, const QString &collection) const
{
    // Every font gives at least the blank entry, so nothing means no font.
    const auto styles = SymbolPickerCollections::fontSymbolStyles(collection);
    // The old rows stay when no font is found.
    if (!styles.isEmpty())
        replaceRows(model, styles);
}

QStringList FontSymbolStyleModelExtension::availableCollections() const
{
    return symbolFontFamilies();
}

QString FontSymbolStyleModelExtension::collectionForStyle(const render::StylePtr &style) const
{
    return SymbolPickerCollections::fontSymbolCollection(style);
}

void Torvel3SymbolStyleModelExtension::loadModelData(gui::DecorationStyleModel *model, const QString &) const
{
    replaceRows(model, SymbolPickerCollections::symbol3Styles());
}

void PictureSymbolStyleModelExtension::loadModelData(gui::DecorationStyleModel *model, const QString &collection) const
{
    // An empty name is still loaded when collections exist; only with none at all do the old rows
    // stay.
    if (collection.isEmpty() && availableCollections().isEmpty())
        return;
    replaceRows(model, SymbolPickerCollections::pictureStyles(collection, model->pixmapSize()));
}

QStringList PictureSymbolStyleModelExtension::availableCollections() const
{
    return SymbolPickerCollections::pictureCollections();
}

QString PictureSymbolStyleModelExtension::collectionForStyle(const render::StylePtr &style) const
{
    return SymbolPickerCollections::pictureCollection(style);
}

} // namespace norvia
