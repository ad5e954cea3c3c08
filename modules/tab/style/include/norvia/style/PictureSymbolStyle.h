#pragma once
// Points drawn with a picture file (BMP, JPEG, PNG, XPM, GIF or SVG) named
// by its file name alone and found through the shared list of picture
// folders. The style can hide the picture's white background, paint its
// non-white pixels in one colour, and draw it at a size or at its own.

#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/StyleExtension.h>

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QStringList>

namespace norvia {

// The folders picture symbols are searched in, in the order they were added.
class PictureSymbolStylePath : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString rootPath() const { return m_root; }
    QStringList pathList() const { return m_paths; }

    // Sets the root and adds it, with all its sub-folders, to the shared list.
    void setRootImagesPath(const QString &path);
    // A path already listed changes nothing. A recursive walk does not
    // enter a folder it has been in already (through a link).
    void addPath(const QString &path, bool recursive);
    // The root stays.
    void clearPath();

    static QStringList defaultFilter();
    // The root folder's first picture by name; empty when there is none.
    QString defaultFilename() const;

signals:
    void pathAdded(const QString &path);

private:
    void addPath(const QString &path, bool recursive, QSet<QString> &visited);

    QString m_root;
    QStringList m_paths;
};

class PictureSymbolStyle : public render::PointStyle, public render::OgrStyle
{
public:
    static PictureSymbolStylePath sPictureSymbolStylePath;

    // 24 points, the root folder's first picture.
    PictureSymbolStyle();
    PictureSymbolStyle(const render::UnitSize &size, const QString &fileName);
    PictureSymbolStyle(const PictureSymbolStyle &other);

    QString class_id() const override;
    PictureSymbolStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    QString filename() const { return m_fileName; }
    // Keeps the file name only and looks the file up again.
    void setFilename(const QString &fileName);
    // The file found for the name: the current folder first, then the
    // folders of the shared list; empty when none holds it.
    QString filePath() const;
    QString fullFilename() const { return m_fullPath; }

    render::UnitSize unitSize() const override { return m_size; }
    void setUnitSize(const render::UnitSize &size) override { m_size = size; }
    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override { m_color = color; }
    bool showBackground() const { return m_showBackground; }
    void setShowBackGround(bool show) { m_showBackground = show; }
    bool applyColor() const { return m_applyColor; }
    void setApplyColor(bool apply) { m_applyColor = apply; }
    bool showActualSize() const { return m_showActualSize; }
    void setShowActualSize(bool actual) { m_showActualSize = actual; }
    void setCustomStyle(bool showBackground, bool applyColor);

    // The picture cache key: <file>/<size or "actual"><#colour><background><colour applied>.
    QString keyName(int size) const;
    // The background and colour rules applied to a picture (GUI thread).
    QPixmap generateImageWithCustomStyle(const QPixmap &source) const;
    // The same on an image, for any thread.
    QImage generateImageWithCustomStyle(const QImage &source) const;
    // SYMBOL(a:0,c:#rrggbb,s:<height>pt,id:"torvel-sym-35").
    QString toOgrString() const override;
    void drawPoint(QPointF point, const render::Context &ctx) const override;

protected:
    bool isEqual_impl(const render::Style *other) const override;

private:
    void initFullFilename();
    // The picture drawn at height h pixels (its own size for h 0); null when it does not load.
    QImage renderPicture(int h) const;

    render::UnitSize m_size;
    QString m_fileName;
    QString m_fullPath;
    QColor m_color;
    bool m_showBackground = false;
    bool m_applyColor = false;
    bool m_showActualSize = false;
};

class PictureSymbolStyleExtension
    : public render::StyleExtensionTemplateBase<PictureSymbolStyle, render::PointGeometryClass, true>
{
    Q_OBJECT
public:
    PictureSymbolStyleExtension();
};

} // namespace norvia
