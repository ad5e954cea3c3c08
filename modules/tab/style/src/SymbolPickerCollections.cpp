/*
 * Supplies a symbol picker with its collections, the styles in each and small previews. Font
 * collections are font families, picture collections are folders of the picture style path, and
 * the numbered symbols form one list from Torvel3SymbolManager. For fonts and pictures an empty
 * collection name means the first one available, and the reverse lookups tell which collection a
 * given style came from.
 */
#include <norvia/style/SymbolPickerCollections.h>

#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/SymbolFontCatalogue.h>
#include <norvia/style/Torvel3SymbolStyle.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Context.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace norvia {

namespace {

// Translated once, at load: a translator installed later does not rename
// the collection that styles were filed under.
const QString RootCollectionName = QObject::tr("Растровые символы");

constexpr int Symbol3PointSize = 24;
constexpr int CellMargin = 5;

// With the root "/s", the folder "/s/Road" becomes "Road": mid(3) drops the root and its
// separator. The root itself leaves an empty name and gets the translated one, while a folder
// outside the root keeps its full path.
QString collectionName(const QString &path)
{
    const QString root = PictureSymbolStyle::sPictureSymbolStylePath.rootPath();
    QString name = path;
    if (!root.isEmpty() && path.startsWith(root))
        name = path.mid(root.size() + 1);
    return name.isEmpty() ? SymbolPickerCollections::rootCollectionName() : name;
}

} // namespace

QString SymbolPickerCollections::rootCollectionName()
{
    return RootCollectionName;
}

QList<std::shared_ptr<FontSymbolStyle>> SymbolPickerCollections::fontSymbolStyles(const QString &collection)
{
    QString family = collection;
    if (family.isEmpty()) {
        const QStringList families = symbolFontFamilies();
        if (families.isEmpty())
            return {};
        family = families.first();
    }
    QFont font;
    // fromString() takes a bare family name as well as a full font description, so both work as a
    // collection name.
    font.fromString(family);
    QList<std::shared_ptr<FontSymbolStyle>> styles;
    // The blank symbol comes first, so a font without symbol codes still gives a list of one
    // entry.
    styles.append(std::make_shared<FontSymbolStyle>(font, QChar(FontSymbolStyle::BlankSymbol), Qt::black, 0, false));
    for (const uint code : symbolCodesInFont(font))
        styles.append(std::make_shared<FontSymbolStyle>(font, QChar(char16_t(code)), Qt::black, 0, false));
    return styles;
}

QPixmap SymbolPickerCollections::fontSymbolPreview(const render::StylePtr &style, const QSize &cell)
{
    // The preview changes the symbol, font and size, so it works on a clone and leaves the
    // caller's style alone. A null style or one of another type gives a null pixmap.
    const std::unique_ptr<render::Style> copy(style ? style->clone() : nullptr);
    auto *font = dynamic_cast<FontSymbolStyle *>(copy.get());
    if (!font)
        return QPixmap();
    QPixmap pixmap(cell);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    const QRectF rect(0, 0, cell.width(), cell.height());
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect), render::defaultScreenPhysicalDpi());
    // A blank symbol would leave the cell empty, so the letter N in the painter's font stands for
    // it.
    if (font->symbol() == QChar(FontSymbolStyle::BlankSymbol)) {
        font->setFont(painter.font());
        font->setSymbol(QLatin1Char('N'));
    }
    // The size is only ever reduced: a symbol higher than the shorter side of the cell is set to
    // that side, and a smaller one keeps its size.
    const int side = qMin(cell.width(), cell.height());
    if (font->unitSize().toDeviceUnits(std::round(ctx.dpi())).height() > side)
        font->setUnitSize(render::UnitSize(render::Unit::pixel(), side));
    font->draw(std::make_shared<geometry::PointImpl>(nullptr, cell.width() / 2.0, cell.height() / 2.0), ctx);
    return pixmap;
}

QString SymbolPickerCollections::fontSymbolCollection(const render::StylePtr &style)
{
    const auto *font = dynamic_cast<const FontSymbolStyle *>(style.get());
    return font ? font->font().family() : QString();
}

QList<std::shared_ptr<Torvel3SymbolStyle>> SymbolPickerCollections::symbol3Styles()
{
    const Torvel3SymbolManager &manager = Torvel3SymbolManager::instance();
    QList<std::shared_ptr<Torvel3SymbolStyle>> styles;
    // firstSymbol() is one below the lowest number loaded: with pictures 40 to 42 the list holds
    // 39, 40, 41 and 42. Numbers without a picture get a style too, which draws nothing.
    for (int number = manager.firstSymbol(); number <= manager.lastSymbol(); ++number)
        styles.append(std::make_shared<Torvel3SymbolStyle>(Symbol3PointSize, number, Qt::red));
    return styles;
}

QStringList SymbolPickerCollections::pictureCollections()
{
    QStringList paths = PictureSymbolStyle::sPictureSymbolStylePath.pathList();
    paths.removeDuplicates();
    QStringList names;
    for (const QString &path : paths)
        names.append(collectionName(path));
    return names;
}

QString SymbolPickerCollections::pictureCollection(const render::StylePtr &style)
{
    const auto *picture = dynamic_cast<const PictureSymbolStyle *>(style.get());
    if (!picture)
        return QString();
    // The folders are tried in the order of the path list, so a file name found in two of them is
    // reported under the earlier one.
    for (const QString &path : PictureSymbolStyle::sPictureSymbolStylePath.pathList())
        if (QFileInfo::exists(QDir(path).absoluteFilePath(picture->filename())))
            return collectionName(path);
    return QString();
}

QList<std::shared_ptr<PictureSymbolStyle>> SymbolPickerCollections::pictureStyles(const QString &collection,
                                                                                  const QSize &cell)
{
    QString name = collection;
    if (name.isEmpty()) {
        const QStringList names = pictureCollections();
        if (names.isEmpty())
            return {};
        name = names.first();
    }
    // The name is matched through collectionName(), the same function that made it in
    // pictureCollections(). An unknown name gives an empty list.
    for (const QString &path : PictureSymbolStyle::sPictureSymbolStylePath.pathList())
        if (collectionName(path) == name)
            return pictureStylesInFolder(path, cell, PictureSymbolStylePath::defaultFilter(), QDir::Name);
    return {};
}

QSizeF SymbolPickerCollections::pictureSampleSize(const QString &file, const QSize &cell)
{
    // The header only: decoding every picture of a folder is slow.
    const QSize size = QImageReader(file).size();
    if (!size.isValid() || size.isEmpty())
        return QSizeF(0, 0);
    // A 64x32 picture in a 32x32 cell is fitted to 32x16 and then reduced by the margin to 27x11.
    // Small pictures are enlarged in the same way. A 100x4 picture is fitted to 32x1, and its
    // height of -4 after the margin is raised to 0.
    const QSize fitted = size.scaled(cell, Qt::KeepAspectRatio) - QSize(CellMargin, CellMargin);
    return QSizeF(qMax(fitted.width(), 0), qMax(fitted.height(), 0));
}

QList<std::shared_ptr<PictureSymbolStyle>> SymbolPickerCollections::pictureStylesInFolder(const QString &folder,
                                                                                          const QSize &cell,
                                                                                          const QStringList &filters,
                                                                                          QDir::SortFlags sort)
{
    const QDir dir(folder);
    QList<std::shared_ptr<PictureSymbolStyle>> styles;
    // entryList() gives bare file names, so each one is joined to the folder before it is stored
    // or measured.
    for (const QString &file : dir.entryList(filters, QDir::Files, sort)) {
        auto style = std::make_shared<PictureSymbolStyle>();
        style->setFilename(dir.filePath(file));
        style->setUnitSize(render::UnitSize(render::Unit::pixel(), pictureSampleSize(dir.filePath(file), cell)));
        styles.append(style);
    }
    return styles;
}

} // namespace norvia
