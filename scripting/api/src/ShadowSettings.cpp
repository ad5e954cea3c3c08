/*
 * Lets scripts read and write application settings, choosing the backend by key. Ordinary keys
 * live in the Gui's typed settings, while the pen, brush and symbol catalogues are read from and
 * written to the style catalogue service. Both getters fetch from the settings first and then pass
 * through adjusted(), so even a catalogue key needs an initialized Gui to be read.
 */
#include <norvia/python/core/ShadowSettings.h>

#include <norvia/Gui.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/render/StyleCatalogService.h>

#include <stdexcept>

namespace norvia::python::core {

namespace {

TypedSettings &store()
{
    QReadLocker lock(&serviceLocator.lock());
    // The cast means that a core running without a GUI also counts as not initialized.
    auto *gui = dynamic_cast<Gui *>(serviceLocator.get<Core>());
    if (!gui || !gui->settings())
        throw std::runtime_error("vantro is not initialized.");
    return *gui->settings();
}

render::StyleCatalogService &styles()
{
    QReadLocker lock(&serviceLocator.lock());
    auto *service = serviceLocator.get<render::StyleCatalogService>();
    if (!service)
        throw std::runtime_error("Service of style is not initialized.");
    return *service;
}

// The value as scripts see it: a bool for the node mode, the service's
// folders for the catalogues.
QVariant adjusted(ShadowSettings::Key key, const QVariant &stored, bool asDefault)
{
    switch (key) {
    case DefaultSettingsList::NodesUpdateMode:
        // Stored as a number: 0 reads as false, anything else, such as 1 or 2, as true.
        return QVariant(stored.toInt() != 0);
    case DefaultSettingsList::PenCatalog:
        // For catalogues the stored value is dropped, and the flag picks the service's default
        // folder or its current one.
        return asDefault ? styles().defaultPenDir() : styles().penCatalog();
    case DefaultSettingsList::BrushCatalog:
        return asDefault ? styles().defaultBrushDir() : styles().brushCatalog();
    case DefaultSettingsList::SymbolCatalog:
        return asDefault ? styles().defaultSymbolDir() : styles().symbolCatalog();
    default:
        return stored;
    }
}

} // namespace

QVariant ShadowSettings::value(Key key)
{
    return adjusted(key, store().value(key), false);
}

QVariant ShadowSettings::defaultValue(Key key)
{
    return adjusted(key, store().defaultValue(key), true);
}

void ShadowSettings::setValue(Key key, const QVariant &value)
{
    switch (key) {
    // These keys can be read but not set, so scripts cannot move the default folders.
    case DefaultSettingsList::PenCatalogDefault:
    case DefaultSettingsList::BrushCatalogDefault:
    case DefaultSettingsList::SymbolCatalogDefault:
        throw std::runtime_error("Parameter is readonly");
    case DefaultSettingsList::PenCatalog:
        styles().setPenCatalog(value.toString());
        return;
    case DefaultSettingsList::BrushCatalog:
        styles().setBrushCatalog(value.toString());
        return;
    case DefaultSettingsList::SymbolCatalog:
        styles().setSymbolCatalog(value.toString());
        return;
    default:
        // The node mode is stored here just as it was passed; a bool works, since true converts
        // back to 1 on reading.
        store().setValue(key, value);
    }
}

} // namespace norvia::python::core
