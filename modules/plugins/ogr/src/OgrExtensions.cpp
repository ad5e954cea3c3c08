/*
 * Fills the caller's list with the plugin's newly allocated extensions, handed over as raw
 * pointers; the list must not be null.
 */
#include <norvia/ogr/OgrExtensions.h>

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrGuiDialogExtension.h>
#include <norvia/ogr/OgrMxpOpenerExtension.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTabFileExtension.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/OgrTableLayer.h>
#include <norvia/ogr/ShapefileEngineExtension.h>

#include <norvia/render/LayerExtension.h>

void norvia_extensions(norvia::plugin::ExtensionList *out)
{
    using namespace norvia;
    // Runs before the first extension is constructed, so extension code can count on the types
    // being registered.
    registerOgrTypes();
    out->append(new OgrDataProviderExtension);
    out->append(new render::TableLayerExtensionTemplate<OgrTable, OgrTableLayer>);
    out->append(new OgrTabFileExtension);
    out->append(new OgrGuiDialogExtension);
    out->append(new OgrMxpOpenerExtension);
    out->append(new ShapefileEngineExtension);
}
