#pragma once
// A dialog registered for one kind of request: it edits the request in
// place and tells the caller whether to go on with it.

#include <norvia/utils/HandlerAcceptor.h>

class QWidget;

namespace norvia {
class Gui;
}

namespace norvia::gui {

class TableSchemaDialogInvoker;

class DialogInterface
{
public:
    virtual ~DialogInterface() = default;

    // False for a request of a kind the dialog does not serve (nothing shown),
    // or when the user gave up; without a gui nothing is shown.
    virtual bool showModal(utils::HandlerAcceptor &request, Gui *gui, QWidget *parent,
                           TableSchemaDialogInvoker *invoker) const = 0;
};

} // namespace norvia::gui
