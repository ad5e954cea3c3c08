// A switch of the style catalogues redraws the map layers whose styles may
// come from them (those that can be edited) and the report views.

#include "../support/WindowTestSupport.h"

#include <norvia/gui/MapView.h>
#include <norvia/gui/WindowSystem.h>

#include <norvia/ServiceLocator.h>
#include <norvia/render/Layer.h>
#include <norvia/render/Map.h>
#include <norvia/render/StyleCatalogService.h>

#include <QSignalSpy>
#include <QWriteLocker>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Registers a stub catalogue service, emits its change signal and counts the redraw requests of
// two layers that differ only in whether they can be edited. The service locator is shared by the
// process, so earlier registrations are taken out under the write lock and put back at the end.
// The stub must be registered before the window is made and stay alive until the window is gone.
class CatalogService : public render::StyleCatalogService
{
public:
    bool setBaseCatalog(const QDir &) override { return true; }
    void resetToDefault() override {}
    bool setPenCatalog(const QString &) override { return true; }
    bool setBrushCatalog(const QString &) override { return true; }
    bool setSymbolCatalog(const QString &) override { return true; }
    QString penCatalog(const QString &) const override { return {}; }
    QString brushCatalog(const QString &) const override { return {}; }
    QString symbolCatalog(const QString &) const override { return {}; }
    QString defaultPenDir() const override { return {}; }
    QString defaultBrushDir() const override { return {}; }
    QString defaultSymbolDir() const override { return {}; }
};

class EditableOrNotLayer : public render::Layer
{
public:
    explicit EditableOrNotLayer(bool editable) : m_editable(editable) {}
    Layer *clone() const override { return new EditableOrNotLayer(m_editable); }
    QString defaultName() const override { return QStringLiteral("layer"); }
    cs::CoordSystemPtr coordSystem() const override { return nullptr; }
    QRectF boundingRect() const override { return {}; }
    // Grants operation 2 and no other, so the expected redraw also depends on the window asking
    // about that operation.
    bool canBeEditable(int operation) const override { return m_editable && operation == 2; }

protected:
    void render_impl(const render::MapContext &) const override {}

private:
    bool m_editable;
};

} // namespace

TEST(MainWindowStyleCatalogTest, CatalogueSwitchRedrawsEditableLayers)
{
    CatalogService service;
    // Earlier tests of this process may have registered the TAB catalogues'
    // service (once per plug-in load); the window must find this one.
    QList<render::StyleCatalogService *> earlier;
    {
        QWriteLocker lock(&serviceLocator.lock());
        // `get` hands out one service at a time, so each one found is removed until none is left.
        // The lock is held until the stub is in, so no other holder of the lock sees the locator
        // without a service.
        while (auto *registered = serviceLocator.get<render::StyleCatalogService>()) {
            earlier.append(registered);
            serviceLocator.remove<render::StyleCatalogService>(registered);
        }
        serviceLocator.add<render::StyleCatalogService>(&service);
    }
    {
        // This inner scope destroys the window and the gui before the stub is unregistered below.
        AnsweredDialogs dialogs;
        Gui gui;
        gui.initialize();
        auto window = makeMainWindow(gui);
        auto *editable = new EditableOrNotLayer(true);
        auto *fixed = new EditableOrNotLayer(false);
        auto *map = new render::Map();
        map->addLayer(editable);
        map->addLayer(fixed);
        window->windowSystem()->addSubWindow(gui.createMapView(map));
        // The spies are attached after the view is added, so redraws caused by the set-up are not
        // counted.
        QSignalSpy editableRedraws(editable, &render::MapItem::redrawNeeded);
        QSignalSpy fixedRedraws(fixed, &render::MapItem::redrawNeeded);

        emit service.changed();
        // ASSERT stops the test here, because `first()` on an empty list in the next line would be
        // undefined.
        ASSERT_EQ(editableRedraws.size(), 1);
        EXPECT_EQ(editableRedraws.first().at(1).toInt(), 4);
        EXPECT_TRUE(fixedRedraws.isEmpty());
    }
    QWriteLocker lock(&serviceLocator.lock());
    serviceLocator.remove<render::StyleCatalogService>(&service);
    // Restores the services for later tests in the same process.
    for (auto *registered : earlier)
        serviceLocator.add<render::StyleCatalogService>(registered);
}
