#pragma once
// The exporter the close-request arbiter asks before a data object that
// would be lost goes: it exports through the main window's export action.

#include <norvia/gui/CloseRequestArbiter.h>

#include <QPointer>

class MainWindowImpl;

namespace norvia::gui {
class ExportFileAction;
}

namespace norvia {

class MainDataObjectExporter : public gui::DataObjectExporter
{
public:
    MainDataObjectExporter(MainWindowImpl *impl, gui::ExportFileAction *action);

    // With openResult: exports and offers to open what was written;
    // otherwise true when the export wrote a file.
    bool exportDataObject(const std::shared_ptr<dp::DataObject> &object, bool openResult) override;

private:
    QPointer<MainWindowImpl> m_impl;
    QPointer<gui::ExportFileAction> m_action;
};

} // namespace norvia
