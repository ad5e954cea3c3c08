#pragma once
// A provider's settings dialog for the JSON definitions it answers need
// settings before they open (a code page, a coordinate system): the opener
// shows it, and opens the definition as the dialog left it.

#include <norvia/plugin/Extension.h>

class QWidget;

namespace norvia {

class Gui;

namespace dp {
class JsonDefinition;
}

namespace gui {

class JsonGuiDialogExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    ~JsonGuiDialogExtension() override;

    virtual bool canAccept(const dp::JsonDefinition &definition) const = 0;
    // 1 when the definition may now be opened, 0 when not (cancelled).
    virtual int showModal(dp::JsonDefinition &definition, Gui *gui, QWidget *parent) = 0;
};

} // namespace gui
} // namespace norvia
