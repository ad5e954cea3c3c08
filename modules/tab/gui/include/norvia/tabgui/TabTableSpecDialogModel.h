#pragma once
// The dialog the framework shows for a TAB schema request: it edits the
// request's schema in place and checks the result with the request's driver.

#include <norvia/gui/DialogInterface.h>

namespace norvia {

class TabSchemaSpec;

class TabTableSpecDialogModel : public gui::DialogInterface
{
public:
    using SpecType = TabSchemaSpec;

    ~TabTableSpecDialogModel() override;

    // False and nothing shown for a request of another kind.
    bool showModal(utils::HandlerAcceptor &spec, Gui *gui, QWidget *parent,
                   gui::TableSchemaDialogInvoker *invoker) const override;
    // True when the caller is to go on with `spec`: the dialog was accepted
    // with a change (the spec holds the edited schema), or there is no gui.
    // Throws std::logic_error (the driver's messages joined by "; ") when it
    // would go on with a schema the driver refuses.
    bool showModal(TabSchemaSpec &spec, Gui *gui, QWidget *parent, gui::TableSchemaDialogInvoker *invoker) const;
};

} // namespace norvia
