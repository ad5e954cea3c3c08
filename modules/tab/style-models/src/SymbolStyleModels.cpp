/*
 * Supplies the rows of symbol pickers for font, Torvel3 and picture styles. An extension loads a
 * collection by asking SymbolPickerCollections for styles and swapping them into the model; for
 * font and picture styles it also lists the collections and names the one a style belongs to. The
 * models map a given style back to its row by comparing only what identifies the symbol, so a
 * different size or colour does not prevent a match. The font and picture extensions also publish
 * attributes, built from getter and setter pairs.
 */
#include <norvia/stylemodels/SymbolStyleModels.h>

#include <norvia/style/SymbolFontCatalogue.h>
#include <norvia/style/SymbolPickerCollections.h>

namespace norvia {

namespace {

// T is deduced from both member pointers, so the getter must return exactly the type the setter
// takes; a value getter paired with a const reference setter does not compile.
template <class S, class T>
gui::DecorationStyleAttributePtr attribute(const char *name, T (S::*getter)() const, void (S::*setter)(T))
{
    return std::make_shared<gui::DecorationStyleAttributeTmpl<S, T>>(
        QString::fromLatin1(name), [getter](const S &style) { return (style.*getter)(); },
        [setter](S &style, const T &value) { (style.*setter)(value); });
}

template <class StyleT>
void replaceRows(gui::DecorationStyleModel *model, const QList<std::shared_ptr<StyleT>> &styles)
{
    // Without this the new styles would be added after the old rows instead of replacing them.
    model->clear();
    // A QList of derived pointers does not convert to one of base pointers, so the list is
    // rebuilt; the pointers are converted and the styles stay shared.
    model->appendRows(QList<render::StylePtr>(styles.begin(), styles.end()));
}

} // namespace

QModelIndex FontSymbolStyleModel::indexFromItem(const render::StylePtr &style) const
{
    return findRow<FontSymbolStyle>(style, [](const FontSymbolStyle &a, const FontSymbolStyle &b) {
        // Both parts are needed, as the same character code can be a different glyph in another
        // font family.
        return a.symbol() == b.symbol() && a.font().family() == b.font().family();
    });
}

QPixmap FontSymbolStyleModel::pixmapAt(const QModelIndex &index) const
{
    return SymbolPickerCollections::fontSymbolPreview(styleAtIndex(index), pixmapSize());
}

QModelIndex Torvel3SymbolStyleModel::indexFromItem(const render::StylePtr &style) const
{
    return findRow<Torvel3SymbolStyle>(style, [](const Torvel3SymbolStyle &a, const Torvel3SymbolStyle &b) {
        return a.symbol() == b.symbol();
    });
}

QModelIndex PictureSymbolStyleModel::indexFromItem(const render::StylePtr &style) const
{
    return findRow<PictureSymbolStyle>(style, [](const PictureSymbolStyle &a, const PictureSymbolStyle &b) {
        return a.filename() == b.filename();
    });
}

FontSymbolStyleModelExtension::FontSymbolStyleModelExtension(QObject *parent)
    : DecorationStyleModelExtensionTemplate(parent)
{
    m_attributes = {attribute("rotation", &FontSymbolStyle::rotation, &FontSymbolStyle::setRotation),
                    attribute("outline", &FontSymbolStyle::outline, &FontSymbolStyle::setOutline),
                    attribute("shadow", &FontSymbolStyle::shadow, &FontSymbolStyle::setShadow),
                    attribute("bold", &FontSymbolStyle::bold, &FontSymbolStyle::setBold)};
}

void FontSymbolStyleModelExtension::loadModelData(gui::DecorationStyleModel *model, const QString &collection) const
{
    // Every font gives at least the blank entry, so nothing means no font.
    const auto styles = SymbolPickerCollections::fontSymbolStyles(collection);
    // An empty result leaves the model's current rows in place.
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

PictureSymbolStyleModelExtension::PictureSymbolStyleModelExtension(QObject *parent)
    : DecorationStyleModelExtensionTemplate(parent)
{
    m_attributes = {attribute("showBackground", &PictureSymbolStyle::showBackground, &PictureSymbolStyle::setShowBackGround),
                    attribute("applyColor", &PictureSymbolStyle::applyColor, &PictureSymbolStyle::setApplyColor),
                    attribute("showActualSize", &PictureSymbolStyle::showActualSize,
                              &PictureSymbolStyle::setShowActualSize)};
}

void PictureSymbolStyleModelExtension::loadModelData(gui::DecorationStyleModel *model, const QString &collection) const
{
    // The rows are left alone only when no name is given and no collection exists. A named
    // collection that yields no pictures still empties the model, unlike the font version.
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
