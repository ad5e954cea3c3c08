#pragma once
// Geometry style classes: the kinds of geometry that a style is made for
// (points, lines, areas, texts, mixed collections), and the registry that
// tells which class a geometry belongs to. The registry is read by drawing
// threads and guarded by a lock.

#include <norvia/geometry/Geometry.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <shared_mutex>

namespace norvia::render {

class StyleExtension;
class Style;

class GeometryStyleClass
{
public:
    virtual ~GeometryStyleClass();
    // "Point", "Linear", "Polygonal", "Text", "MultiGeometry".
    virtual QString id() const = 0;
    // The display name.
    virtual QString name() const = 0;
    virtual bool accepts(const geometry::Geometry &geometry) const = 0;
};
using GeometryStyleClassPtr = std::shared_ptr<GeometryStyleClass>;

class PointGeometryClass : public GeometryStyleClass
{
public:
    static const char *const Id;
    QString id() const override;
    QString name() const override;
    bool accepts(const geometry::Geometry &geometry) const override;
};

class LinearGeometryClass : public GeometryStyleClass
{
public:
    static const char *const Id;
    QString id() const override;
    QString name() const override;
    bool accepts(const geometry::Geometry &geometry) const override;
};

class PolygonalGeometryClass : public GeometryStyleClass
{
public:
    static const char *const Id;
    QString id() const override;
    QString name() const override;
    bool accepts(const geometry::Geometry &geometry) const override;
};

// Geometries whose kind is "Text".
class TextGeometryClass : public GeometryStyleClass
{
public:
    static const char *const Id;
    QString id() const override;
    QString name() const override;
    bool accepts(const geometry::Geometry &geometry) const override;
};

// Collections of geometries of any kinds.
class MultiGeometryClass : public GeometryStyleClass
{
public:
    static const char *const Id;
    QString id() const override;
    QString name() const override;
    bool accepts(const geometry::Geometry &geometry) const override;
};

class GeometryStyleManager
{
public:
    // A manager that knows the five classes above, texts first.
    GeometryStyleManager();
    GeometryStyleManager(const GeometryStyleManager &) = delete;
    GeometryStyleManager &operator=(const GeometryStyleManager &) = delete;

    // The manager of the process.
    static GeometryStyleManager &instance();

    // Adds a class, or replaces the class of the same id in its place.
    void registerClass(const GeometryStyleClassPtr &cls);
    QList<GeometryStyleClassPtr> classes() const;
    // Null for an unknown id.
    GeometryStyleClassPtr geometryStyleClass(const QString &id) const;
    // The first class, in registration order, that accepts the geometry.
    GeometryStyleClassPtr geometryStyleClass(const geometry::Geometry &geometry) const;

    // Style extensions offer the styles of a geometry class; the extension
    // manager owns them.
    void registerStyleExtension(StyleExtension *extension);
    QList<StyleExtension *> styleExtensions(const QString &classId) const;
    // The default style of the first extension of the class, else the
    // framework's plain style of the class (null for texts).
    std::shared_ptr<Style> defaultStyle(const QString &classId) const;

private:
    mutable std::shared_mutex m_lock;
    QList<GeometryStyleClassPtr> m_classes;
    QList<QPointer<StyleExtension>> m_extensions;
};

} // namespace norvia::render
