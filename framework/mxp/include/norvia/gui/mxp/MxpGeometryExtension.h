#pragma once
// How workspaces store the geometry kinds that plug-ins add: an extension
// converts its kinds to workspace elements and back; the registry asks the
// extensions in the order they came and turns elements into document entries.

#include <norvia/gui/mxp/GeometryElements.h>

#include <norvia/geometry/Geometry.h>
#include <norvia/plugin/Extension.h>

#include <QList>

#include <memory>

namespace norvia::render {
class Style;
}
namespace norvia::plugin {
class ExtensionManager;
}

namespace norvia::gui::mxp {

class MxpGeometryExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit MxpGeometryExtension(QObject *parent = nullptr);
    ~MxpGeometryExtension() override;

    virtual QString name() const = 0;
    // Whether the extension converts geometries of that class id (exact case).
    virtual bool supportConvertByClassId(const QString &classId) const = 0;
    // A new element, its srsName left empty; null for a null geometry or
    // one of another kind.
    virtual GeometryElementUPtr convertToMxp(const std::shared_ptr<const geometry::Geometry> &geometry) const = 0;
    // A new geometry; null for a null element or one of another kind.
    virtual std::unique_ptr<geometry::Geometry> convertFromMxp(GeometryElement *element) const = 0;
    // With the style the feature is drawn in; by default the style is not used.
    virtual std::unique_ptr<geometry::Geometry> convertFromMxp(GeometryElement *element,
                                                               const std::shared_ptr<const render::Style> &style) const;
};

// The extensions of the running application, and the conversions through them.
class MxpGeometryExtensionRegistry : public QObject
{
    Q_OBJECT
public:
    explicit MxpGeometryExtensionRegistry(QObject *parent = nullptr);
    ~MxpGeometryExtensionRegistry() override;
    // The one offered through the service locator; null when none was made.
    static MxpGeometryExtensionRegistry *instance();

    void registerExtension(MxpGeometryExtension *extension);
    const QList<MxpGeometryExtension *> &extensions() const { return m_extensions; }
    // The first extension that supports the class id, or null.
    MxpGeometryExtension *extensionFor(const QString &classId) const;

    // The document entry of the geometry, with the geometry's coordinate
    // system as its srsName; nullopt when no extension converts its kind.
    std::optional<Geometry> toMxp(const geometry::Geometry &geometry) const;
    // The geometry of an element entry from the first extension that gives
    // one; null for an entry that is no element or that none converts.
    // Unreadable entries throw WorkspaceError.
    std::unique_ptr<geometry::Geometry> fromMxp(const Geometry &entry,
                                                const std::shared_ptr<const render::Style> &style = nullptr) const;

private:
    QList<MxpGeometryExtension *> m_extensions;
};

// The registry that takes every such extension the manager holds, now and
// later; made once per manager (a second call answers the same one) and
// offered through the service locator.
MxpGeometryExtensionRegistry *registerMxpGeometryExtensions(plugin::ExtensionManager &manager);

} // namespace norvia::gui::mxp
