#pragma once
// Plug-ins register the dialogs that edit a new object's creation request
// (a table schema of their storage, ...) through these extensions; the
// registry asks the dialog of a request's kind.

#include <norvia/gui/DialogInterface.h>
#include <norvia/plugin/Extension.h>
#include <norvia/utils/AnyHandler.h>

#include <QObject>

namespace norvia::gui {

// What a creation-request dialog is shown with.
struct SpecDialogArguments
{
    Gui *gui = nullptr;
    QWidget *parent = nullptr;
    TableSchemaDialogInvoker *invoker = nullptr;
};

class DataObjectSpecDialogExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    ~DataObjectSpecDialogExtension() override;

    // Adds the extension's handlers; each answers a bool: go on with the request.
    virtual void registerHandlers(utils::AnyHandlerDispatcher &dispatcher) const = 0;
};

// The dialog D (a DialogInterface) for creation requests of type S.
template <class D, class S = typename D::SpecType>
class DataObjectSpecDialogExtensionImpl : public DataObjectSpecDialogExtension
{
public:
    using DataObjectSpecDialogExtension::DataObjectSpecDialogExtension;

    void registerHandlers(utils::AnyHandlerDispatcher &dispatcher) const override
    {
        dispatcher.addHandler(utils::AnyHandler::of<S>([](S &spec, const std::any &arguments) {
            const auto *args = std::any_cast<SpecDialogArguments>(&arguments);
            const SpecDialogArguments none;
            const SpecDialogArguments &use = args ? *args : none;
            return D().showModal(spec, use.gui, use.parent, use.invoker);
        }));
    }
};

class DataObjectSpecDialogRegistry : public QObject
{
    Q_OBJECT
public:
    explicit DataObjectSpecDialogRegistry(QObject *parent = nullptr);
    ~DataObjectSpecDialogRegistry() override;

    void registerExtension(DataObjectSpecDialogExtension *extension);
    const utils::AnyHandlerDispatcher &dispatcher() const { return m_dispatcher; }
    // The dialog of the request's kind; true when the caller is to go
    // on. A kind without a dialog goes on unchanged.
    bool showModal(utils::HandlerAcceptor &spec, const SpecDialogArguments &arguments) const;

private:
    utils::AnyHandlerDispatcher m_dispatcher;
};

} // namespace norvia::gui
