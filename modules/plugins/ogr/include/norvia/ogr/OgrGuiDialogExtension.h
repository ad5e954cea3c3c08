#pragma once
// What the open dialog shows when the OGR provider answers that a definition
// lacks settings: the file settings page in a modal dialog. KML and KMZ files
// always take UTF-8 and show nothing.

#include <norvia/ogr/OgrExport.h>

#include <norvia/plugin/Extension.h>

class QWidget;

namespace norvia {

class Gui;

namespace dp {
class JsonDefinition;
}

class NORVIA_OGR_EXPORT OgrGuiDialogExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;

    // Definitions to be opened with the OGR provider.
    bool canAccept(const dp::JsonDefinition &definition) const;
    // 1 when the definition may now be opened, 0 when not (cancelled).
    int showModal(dp::JsonDefinition &definition, Gui *gui, QWidget *parent);
};

} // namespace norvia
