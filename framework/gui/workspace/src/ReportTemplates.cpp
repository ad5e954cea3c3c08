/*
 * Saves the current report as a template file by running the workspace saver over that one window.
 * The action follows the current widget, asks for a path, then builds a context whose window list
 * holds just the report's window. The saver class overrides the item conversion, so that what
 * depends on a map is dropped or turned into a plain outline.
 */
#include <norvia/gui/ReportTemplates.h>

#include <norvia/Gui.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/MxpConverters.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/WindowSystem.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/Report.h>
#include <norvia/utils/Paths.h>

namespace norvia::gui {

ReportTemplateWorkspaceSaveContext::ReportTemplateWorkspaceSaveContext(ReportView *view, Gui *gui,
                                                                       IWindowSystem *windowSystem)
    : m_view(view), m_gui(gui), m_windowSystem(windowSystem)
{
}

QList<QWidget *> ReportTemplateWorkspaceSaveContext::windows() const
{
    // Without a view, a window system or a window for the view the list is empty, and the saver
    // then has no window to store.
    QWidget *window = m_view && m_windowSystem ? m_windowSystem->windowOf(m_view) : nullptr;
    return window ? QList<QWidget *>{window} : QList<QWidget *>();
}

QWidget *ReportTemplateWorkspaceSaveContext::content(QWidget *window) const
{
    return m_windowSystem ? m_windowSystem->getContent(window) : nullptr;
}

bool LayoutTemplateWorkspaceSaver::reportItemToMxp(const render::ReportItem &item, const ReportView &view,
                                                   mxp::ReportItem &result)
{
    // A scale bar measures a map, which a template does not carry.
    if (item.isScaleBar() || !WorkspaceSaver::reportItemToMxp(item, view, result))
        return false;
    // The test looks at the converted kind, so the base conversion has to run first and its
    // rectangle in frame is kept.
    if (result.kind == mxp::ReportItemKind::MapFrame) {
        // Without its map the frame keeps its place on the page.
        result.kind = mxp::ReportItemKind::Geometry;
        // resolveMapReferences replaces the ids of map frames and legends only; on a geometry item
        // the view's id would be written out unchanged.
        result.mapId.clear();
        result.style = {};
    }
    return true;
}

SaveReportTemplateAction::SaveReportTemplateAction(const QIcon &icon, Gui *gui, IWindowSystem *windowSystem,
                                                   QObject *parent)
    : QAction(icon, tr("Создать шаблон отчета"), parent), m_gui(gui), m_windowSystem(windowSystem)
{
    setObjectName(QStringLiteral("SaveReportTemplateAction"));
    setToolTip(tr("Создать шаблон на основе текущего отчета"));
    setEnabled(false);
    connect(this, &QAction::triggered, this, &SaveReportTemplateAction::on_triggered);
}

void SaveReportTemplateAction::onCurrentWidgetChanged(QWidget *view)
{
    // The cast gives null for any other kind of widget, which also disables the action.
    m_view = qobject_cast<ReportView *>(view);
    setEnabled(!m_view.isNull());
}

void SaveReportTemplateAction::on_triggered(bool)
{
    // The view is held by a guarded pointer and may have been destroyed since it became current.
    if (!m_view)
        return;
    TypedSettings *settings = m_gui ? m_gui->settings() : nullptr;
    const QString start = settings ? settings->value(DefaultSettingsList::LastSavePath).toString() : QString();
    QString path = getSaveFileName(m_view, tr("Сохранение шаблона отчета"), start,
                                   tr("Файлы шаблонов") + QStringLiteral(" (*.tmpl)"));
    if (path.isEmpty())
        return;
    if (settings)
        settings->setValue(DefaultSettingsList::LastSavePath, path);
    // The suffix is settled before the saver is made, so the workspace name and the written file
    // agree.
    path = utils::assignSuffix(path, QStringLiteral("tmpl"));
    ReportTemplateWorkspaceSaveContext context(m_view, m_gui, m_windowSystem);
    LayoutTemplateWorkspaceSaver saver(path, context);
    // The document returned by save() is a temporary that lives until saveFile() is done.
    saver.save()->saveFile(path);
}

} // namespace norvia::gui
