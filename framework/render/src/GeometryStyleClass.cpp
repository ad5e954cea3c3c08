/*
 * Sorts geometries into style classes and supplies default styles for them. GeometryStyleManager
 * is a shared instance that holds an ordered list of classes and a list of style extensions, both
 * under one lock. A geometry belongs to the first class in the list that accepts it, so order
 * decides where several would. defaultStyle asks the extensions first and then falls back to the
 * built-in styles.
 */
#include <norvia/render/GeometryStyleClass.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/StyleExtension.h>

#include <QCoreApplication>

#include <mutex>

namespace norvia::render {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("norvia::render::GeometryStyleClass", text);
}

} // namespace

GeometryStyleClass::~GeometryStyleClass() = default;

// The ids serve as keys: registerClass replaces a class by its id, and defaultStyle and the
// extensions are matched by it.
const char *const PointGeometryClass::Id = "Point";
const char *const LinearGeometryClass::Id = "Linear";
const char *const PolygonalGeometryClass::Id = "Polygonal";
const char *const TextGeometryClass::Id = "Text";
const char *const MultiGeometryClass::Id = "MultiGeometry";

QString PointGeometryClass::id() const { return QString::fromLatin1(Id); }
QString PointGeometryClass::name() const { return translated(QT_TRANSLATE_NOOP("norvia::render::GeometryStyleClass", "Точечные объекты")); }
// A multi-point counts as a point here, so it gets a point style and not a collection style.
bool PointGeometryClass::accepts(const geometry::Geometry &g) const
{
    return dynamic_cast<const geometry::PointImpl *>(&g) || dynamic_cast<const geometry::MultiPointImpl *>(&g);
}

QString LinearGeometryClass::id() const { return QString::fromLatin1(Id); }
QString LinearGeometryClass::name() const { return translated(QT_TRANSLATE_NOOP("norvia::render::GeometryStyleClass", "Линейные объекты")); }
bool LinearGeometryClass::accepts(const geometry::Geometry &g) const
{
    return dynamic_cast<const geometry::Curve *>(&g) || dynamic_cast<const geometry::MultiLineStringImpl *>(&g);
}

QString PolygonalGeometryClass::id() const { return QString::fromLatin1(Id); }
QString PolygonalGeometryClass::name() const { return translated(QT_TRANSLATE_NOOP("norvia::render::GeometryStyleClass", "Площадные объекты")); }
bool PolygonalGeometryClass::accepts(const geometry::Geometry &g) const
{
    return dynamic_cast<const geometry::Surface *>(&g) || dynamic_cast<const geometry::MultiPolygonImpl *>(&g);
}

QString TextGeometryClass::id() const { return QString::fromLatin1(Id); }
QString TextGeometryClass::name() const { return translated(QT_TRANSLATE_NOOP("norvia::render::GeometryStyleClass", "Текстовые объекты")); }
bool TextGeometryClass::accepts(const geometry::Geometry &g) const
{
    // Text is recognised by the geometry's class id, which has to equal the id of this style
    // class.
    return g.class_id() == QLatin1String(Id);
}

QString MultiGeometryClass::id() const { return QString::fromLatin1(Id); }
QString MultiGeometryClass::name() const { return translated(QT_TRANSLATE_NOOP("norvia::render::GeometryStyleClass", "Коллекции объектов")); }
bool MultiGeometryClass::accepts(const geometry::Geometry &g) const
{
    return g.isCollection();
}

// The order is the precedence. The multi-geometry class accepts whatever calls itself a
// collection, so it stands last: before the others it could take multi-points, multi-lines and
// multi-polygons from their own classes.
GeometryStyleManager::GeometryStyleManager()
    : m_classes{std::make_shared<TextGeometryClass>(), std::make_shared<PointGeometryClass>(),
                std::make_shared<LinearGeometryClass>(), std::make_shared<PolygonalGeometryClass>(),
                std::make_shared<MultiGeometryClass>()}
{
}

GeometryStyleManager &GeometryStyleManager::instance()
{
    static GeometryStyleManager manager;
    return manager;
}

// A class with a known id takes the place of the old one and keeps its precedence. A new id goes
// to the end, behind the multi-geometry class, and so gets just the geometries that no earlier
// class accepts.
void GeometryStyleManager::registerClass(const GeometryStyleClassPtr &cls)
{
    if (!cls)
        return;
    std::unique_lock lock(m_lock);
    for (auto &known : m_classes)
        if (known->id() == cls->id()) {
            known = cls;
            return;
        }
    m_classes.append(cls);
}

// The list is returned by value, so the caller can walk it without the lock while other classes
// are registered.
QList<GeometryStyleClassPtr> GeometryStyleManager::classes() const
{
    std::shared_lock lock(m_lock);
    return m_classes;
}

GeometryStyleClassPtr GeometryStyleManager::geometryStyleClass(const QString &id) const
{
    std::shared_lock lock(m_lock);
    for (const auto &cls : m_classes)
        if (cls->id() == id)
            return cls;
    return nullptr;
}

GeometryStyleClassPtr GeometryStyleManager::geometryStyleClass(const geometry::Geometry &geometry) const
{
    std::shared_lock lock(m_lock);
    // accepts() runs with the lock held, so an implementation must not register classes or
    // extensions: that would wait for the lock its own thread holds.
    for (const auto &cls : m_classes)
        if (cls->accepts(geometry))
            return cls;
    return nullptr;
}

void GeometryStyleManager::registerStyleExtension(StyleExtension *extension)
{
    if (!extension)
        return;
    std::unique_lock lock(m_lock);
    m_extensions.append(extension);
}

// The result follows the order of registration, which decides the extension that defaultStyle
// uses.
QList<StyleExtension *> GeometryStyleManager::styleExtensions(const QString &classId) const
{
    std::shared_lock lock(m_lock);
    QList<StyleExtension *> result;
    for (const auto &extension : m_extensions)
        if (extension && extension->geometryClassName() == classId)
            result.append(extension.data());
    return result;
}

// Takes no lock itself: the lookups it calls lock for themselves. That lets it call itself and run
// an extension's code without holding the lock. Text without an extension, and an unknown id, give
// null.
StylePtr GeometryStyleManager::defaultStyle(const QString &classId) const
{
    const auto extensions = styleExtensions(classId);
    if (!extensions.isEmpty())
        return extensions.first()->createDefaultStyle();
    if (classId == QLatin1String(PointGeometryClass::Id))
        return std::make_shared<PointStyleImpl>();
    if (classId == QLatin1String(LinearGeometryClass::Id))
        return std::make_shared<LineStringStyleImpl>();
    if (classId == QLatin1String(PolygonalGeometryClass::Id))
        return std::make_shared<PolygonStyleImpl>();
    if (classId == QLatin1String(MultiGeometryClass::Id)) {
        auto collection = std::make_shared<CollectionStyle>();
        // The inner styles come from the same function, so an extension registered for lines also
        // sets the line style inside a default collection.
        for (const char *id : {PointGeometryClass::Id, LinearGeometryClass::Id, PolygonalGeometryClass::Id})
            collection->setStyle(geometryStyleClass(QString::fromLatin1(id)), defaultStyle(QString::fromLatin1(id)));
        return collection;
    }
    return nullptr;
}

} // namespace norvia::render
