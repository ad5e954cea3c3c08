#pragma once
// The brush of the TAB family: pattern number, foreground and background
// colour. Pattern 1 fills nothing, 2 fills solid in the foreground colour,
// any other number repeats the manager's picture of that number tinted
// with the two colours.

#include <norvia/mimap/ToolBlock.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/PolygonFillStyle.h>
#include <norvia/render/StyleExtension.h>

#include <QDir>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPixmap>

#include <functional>
#include <mutex>
#include <optional>

namespace norvia {

// Pattern pictures by number. Drawing threads read the table while the GUI
// thread reloads the brush catalogue, so pictures are kept as QImage and
// every access takes the lock.
class TorvelFillStyleManager
{
public:
    TorvelFillStyleManager() = default;
    TorvelFillStyleManager(const TorvelFillStyleManager &) = delete;
    TorvelFillStyleManager &operator=(const TorvelFillStyleManager &) = delete;

    static TorvelFillStyleManager &instance();

    // A null pixmap when there is none (GUI thread only).
    QPixmap fillStyle(int number) const;
    // The same picture for any thread; null when there is none.
    QImage fillImage(int number) const;
    // A file that does not read is stored as a null picture.
    void addFillStyle(int number, const QString &path);
    // Adds the folder's "pat<number>.xpm" files; other entries stay.
    void loadFillStyles(const QDir &folder);
    // The folder's pictures become the whole table in one step, so drawing
    // never meets the table emptied halfway through a reload. They are read
    // at the first look-up after it: solid and empty fills, most of what a
    // start draws, need no picture.
    void reloadFillStyles(const QDir &folder);
    void clear();
    // Sorted ascending.
    QList<int> idList() const;

private:
    using Table = QHash<int, QImage>;
    static Table readFolder(const QDir &folder);
    // Under the lock: the table of the folder a reload named, read now.
    const Table &pictures() const;

    mutable std::mutex m_mutex;
    mutable Table m_pictures;
    mutable std::optional<QDir> m_pending;
};

class TorvelFillStyle : public render::PolygonFillStyle
{
public:
    static constexpr int NoFill = 1;
    static constexpr int SolidFill = 2;

    // White on transparent, pattern 1.
    TorvelFillStyle();
    explicit TorvelFillStyle(TorvelFillStyleManager *manager);
    TorvelFillStyle(int pattern, const QColor &color, const QColor &bgColor);
    TorvelFillStyle(const QColor &color, const QColor &bgColor, int pattern, TorvelFillStyleManager *manager);
    explicit TorvelFillStyle(const mimap::TABBrushDef &brush);
    TorvelFillStyle(const TorvelFillStyle &other);
    TorvelFillStyle &operator=(const TorvelFillStyle &) = delete;
    ~TorvelFillStyle() override;

    QString class_id() const override;
    TorvelFillStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override;
    QColor bgColor() const override { return m_bgColor; }
    void setBgColor(const QColor &color) override;
    int fillStyle() const { return m_pattern; }
    void setFillStyle(int pattern);
    TorvelFillStyleManager *manager() const { return m_manager; }

    bool isVisible() const override;
    mimap::TABBrushDef mitabStyle() const;
    // BRUSH(fc:#rrggbb[,bc:#rrggbb],id:"torvel-brush-<pattern>").
    QString toOgrString() const override;
    // The tinted picture at its own size; null for pattern 1 or a missing
    // picture (GUI thread only).
    QPixmap createTexture() const;
    void drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const render::Context &ctx) const override;
    void drawDevicePolygon(const render::DeviceShape &shape, int part, const render::Context &ctx) const override;

protected:
    bool isEqual_impl(const render::Style *other) const override;

private:
    void clearTexture();
    void connectSettings();
    double physicalDpi() const;
    QImage texture(const QImage &picture) const;
    // The brush a polygon in the system fills with, made in `made` unless
    // it is the thread's own; null: none fills. `exteriorBounds()` is asked
    // only where a pattern is anchored to them.
    template <class Bounds>
    const QBrush *brushFor(const cs::CoordSystemPtr &system, const Bounds &exteriorBounds, const render::Context &ctx,
                           std::optional<QBrush> &made) const;

    TorvelFillStyleManager *m_manager;
    QColor m_color;
    QColor m_bgColor;
    int m_pattern;
    std::function<double()> m_dpiSource;
    QMetaObject::Connection m_settingsConnection;

    // Filled while drawing, possibly on several threads at once.
    mutable std::mutex m_cacheMutex;
    mutable QImage m_texture;
    mutable double m_physicalDpi = 0.0;
    mutable bool m_physicalDpiValid = false;
};

class TorvelFillStyleExtension
    : public render::StyleExtensionTemplateBase<TorvelFillStyle, render::PolygonalGeometryClass, true>
{
    Q_OBJECT
public:
    TorvelFillStyleExtension();
    static QString translation();
};

} // namespace norvia
