#pragma once
// What the symbol pickers show: the collections of each point style kind
// and the ready-made styles of one collection. The picker models fill
// their rows from these and find a style's collection again.

#include <norvia/render/Style.h>

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QSizeF>
#include <QStringList>

#include <memory>

namespace norvia {

class FontSymbolStyle;
class PictureSymbolStyle;
class Torvel3SymbolStyle;

class SymbolPickerCollections
{
    Q_DECLARE_TR_FUNCTIONS(SymbolPickerCollections)
public:
    // The blank symbol first, then every character of U+F021..U+F11F the
    // font has, black and upright. An empty collection is the first symbol
    // font; without one the list is empty.
    static QList<std::shared_ptr<FontSymbolStyle>> fontSymbolStyles(const QString &collection);
    // A picker cell showing a font symbol (the blank symbol as the letter N),
    // shrunk to the cell where it is larger; null for other styles.
    static QPixmap fontSymbolPreview(const render::StylePtr &style, const QSize &cell);
    // The installed family of a font symbol; empty for other styles.
    static QString fontSymbolCollection(const render::StylePtr &style);

    // Every symbol of the manager's range, red and 24 points.
    static QList<std::shared_ptr<Torvel3SymbolStyle>> symbol3Styles();

    // The picture folders named relative to the root; the root itself is
    // "Растровые символы".
    static QStringList pictureCollections();
    // The collection of the first folder that holds the style's file; empty when none does.
    static QString pictureCollection(const render::StylePtr &style);
    // The collection's pictures, each sized to fit the cell less 5 pixels.
    static QList<std::shared_ptr<PictureSymbolStyle>> pictureStyles(const QString &collection, const QSize &cell);
    // The same for the files of a folder that match the name patterns, in the listing's order.
    static QList<std::shared_ptr<PictureSymbolStyle>> pictureStylesInFolder(const QString &folder, const QSize &cell,
                                                                            const QStringList &filters,
                                                                            QDir::SortFlags sort);
    // A picture's size fitted into the cell less 5 pixels, in pixels; 0 x 0
    // for a file whose header does not read.
    static QSizeF pictureSampleSize(const QString &file, const QSize &cell);
    static QString rootCollectionName();
};

} // namespace norvia
