#pragma once
// The structure dialog of OGR tables: the generic schema dialog with a form
// made in code and the table's own driver (shapefile names are checked in
// the table's code page). A layer keeps the geometry it has, so the choice
// between data with geometry and data only is not offered.

#include <norvia/ogr/OgrExport.h>

#include <norvia/gui/DialogInterface.h>
#include <norvia/gui/TableSchemaDialogImpl.h>

namespace norvia {

class OgrSchemaSpec;

class NORVIA_OGR_EXPORT OgrTableSchemaDialog : public gui::TableSchemaDialogImpl
{
    Q_OBJECT
public:
    OgrTableSchemaDialog(QWidget *parent, gui::TableSchemaDialogInvoker *invoker);
    ~OgrTableSchemaDialog() override;

    using gui::TableSchemaDialogImpl::hasModified;

public slots:
    void accept() override;
};

// Shows the dialog for an OGR schema request.
class NORVIA_OGR_EXPORT OgrTableSpecDialogModel : public gui::DialogInterface
{
public:
    using SpecType = OgrSchemaSpec;

    bool showModal(utils::HandlerAcceptor &spec, Gui *gui, QWidget *parent,
                   gui::TableSchemaDialogInvoker *invoker) const override;
};

} // namespace norvia
