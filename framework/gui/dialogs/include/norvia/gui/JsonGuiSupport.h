#pragma once
// Runs a driver's opening with the settings dialogs of the registered JSON
// dialog extensions: a definition its provider cannot open without settings
// first goes to the first dialog that accepts it.
//
// The extensions belong to the extension manager; one that is destroyed is
// forgotten (the list holds guarded pointers).

#include <norvia/dp/Json.h>

#include <QList>
#include <QPointer>

class QWidget;

namespace norvia {

class Gui;

namespace gui {

class JsonGuiDialogExtension;

class JsonGuiSupport
{
public:
    JsonGuiSupport(Gui *gui, QWidget *parent);
    ~JsonGuiSupport();

    void registerExtension(JsonGuiDialogExtension *extension);

    // The driver's result, or -2 when the user cancelled the settings
    // dialog. The definition is left as the dialog made it.
    int openWithGuiSupport(const dp::JsonDriverPtr &driver, dp::JsonDefinition &definition,
                           const dp::JsonDriver::OpeningContext &context);

private:
    // False when the provider needs settings and the user cancelled its dialog.
    bool askForSettings(const dp::JsonDriver &driver, dp::JsonDefinition &definition) const;

    Gui *m_gui;
    QPointer<QWidget> m_parent;
    QList<QPointer<JsonGuiDialogExtension>> m_extensions;
};

} // namespace gui
} // namespace norvia
