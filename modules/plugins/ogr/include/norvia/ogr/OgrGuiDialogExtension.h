#pragma once
// What the open dialog shows when the OGR provider answers that a definition
// lacks settings: the file settings page in a modal dialog. KML and KMZ files
// always take UTF-8 and show nothing.

#include <norvia/ogr/OgrExport.h>

#include <norvia/gui/JsonGuiDialogExtension.h>

namespace norvia {

class NORVIA_OGR_EXPORT OgrGuiDialogExtension : public gui::JsonGuiDialogExtension
{
    Q_OBJECT
public:
    using gui::JsonGuiDialogExtension::JsonGuiDialogExtension;

    // Definitions to be opened with the OGR provider.
    bool canAccept(const dp::JsonDefinition &definition) const override;
    // 1 when the definition may now be opened, 0 when not (cancelled).
    int showModal(dp::JsonDefinition &definition, Gui *gui, QWidget *parent) override;
};

} // namespace norvia
