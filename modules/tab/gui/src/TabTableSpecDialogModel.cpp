/*
 * Lets a table schema be edited in a modal dialog and then has the schema's driver check it, so
 * that a result of true means a spec the driver found no errors in.
 */
#include <norvia/tabgui/TabTableSpecDialogModel.h>

#include <norvia/tabgui/TorvelTableSchemaDialog.h>
#include <norvia/tab/provider/TabSchemaDriver.h>

#include <stdexcept>

namespace norvia {

TabTableSpecDialogModel::~TabTableSpecDialogModel() = default;

bool TabTableSpecDialogModel::showModal(utils::HandlerAcceptor &spec, Gui *gui, QWidget *parent,
                                        gui::TableSchemaDialogInvoker *invoker) const
{
    auto *tab = dynamic_cast<TabSchemaSpec *>(&spec);
    return tab && showModal(*tab, gui, parent, invoker);
}

bool TabTableSpecDialogModel::showModal(TabSchemaSpec &spec, Gui *gui, QWidget *parent,
                                        gui::TableSchemaDialogInvoker *invoker) const
{
    bool result = true;
    // Without a gui there is no dialog: the schema is checked as it stands and the result stays
    // true.
    if (gui) {
        TorvelTableSchemaDialog dialog(parent, invoker);
        dialog.setTableSchemaDriver(spec.driver());
        dialog.setSchema(dp::TableSchema(spec.schema()));
        if (dialog.exec() == QDialog::Accepted && dialog.hasModified())
            spec.setSchema(dialog.schema());
        else
            result = false;
    }
    const QStringList errors = spec.driver()->schemaErrors(spec.schema());
    // A dialog cancelled or accepted unmodified gives false, and errors in the old schema are then
    // not thrown.
    if (!errors.isEmpty() && result)
        throw std::logic_error(errors.join(QStringLiteral("; ")).toStdString());
    return result;
}

} // namespace norvia
