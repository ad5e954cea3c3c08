/*
 * Exports a data object through the main window logic and reduces both variants, with and without
 * opening the result, to one success flag.
 */
#include <norvia/app/MainDataObjectExporter.h>

#include <norvia/app/MainWindowImpl.h>

#include <norvia/gui/ExportFileAction.h>

namespace norvia {

MainDataObjectExporter::MainDataObjectExporter(MainWindowImpl *impl, gui::ExportFileAction *action)
    : m_impl(impl), m_action(action)
{
}

bool MainDataObjectExporter::exportDataObject(const std::shared_ptr<dp::DataObject> &object, bool openResult)
{
    if (!m_impl || !m_action)
        return false;
    if (openResult)
        return m_impl->execExportDataObject(m_action, object);
    // This variant returns a value that is empty on failure.
    return !m_impl->execExportDataObjectWithoutOpen(m_action, object).isEmpty();
}

} // namespace norvia
