#pragma once
// Saving what is open into a workspace document and rebuilding it, through
// contexts the application supplies. The writer and the reader know only
// the contexts; the contexts live for one save or one load.
//
// The reader opens nothing before the whole document has been checked (the
// document's own load does that). A source that cannot be opened is a load
// error naming its file; what shows only that source is left out and the
// rest loads. Problems are handed to the context and reported once, at the
// end of the load.

#include <norvia/gui/mxp/Workspace.h>

#include <norvia/dp/DataObject.h>
#include <norvia/dp/Json.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>

#include <memory>

namespace norvia {
class Gui;
namespace dp {
class DataCatalog;
class Table;
} // namespace dp
namespace render {
class CosmeticLayer;
class Layer;
class Map;
class Report;
struct ReportItem;
} // namespace render
} // namespace norvia

namespace norvia::gui::mxp {
class MxpOpenerRegistry;
}

namespace norvia::gui {

class LegendView;
class MapView;
class ReportView;

using WindowParameters = mxp::WindowParameters;

// Rounds to the nearest whole number, halves upward.
int roundHalfUp(double value);
// The sub-window rectangle of the parameters, corners included; null when
// the width or the height is not positive (the window keeps its geometry).
QRect windowGeometry(const WindowParameters &parameters);

struct LoadMessage
{
    // Kind of the warning that a data object of the workspace is already open.
    static constexpr qint32 AlreadyOpen = 1;
    QString text;
    qint32 kind = 0;
};

// What the end of a load shows: notifications, or one error box.
struct LoadReport
{
    QStringList notifications;
    bool hasBox = false;
    QString boxText;
    QString boxDetail;
};
// Two or more "already open" warnings become one, ahead of the others.
LoadReport composeLoadReport(const QList<LoadMessage> &errors, QList<LoadMessage> warnings);

class WorkspaceSaveContext
{
public:
    virtual ~WorkspaceSaveContext();

    virtual void startSaving() {}
    virtual void emitWarning(const QString &text);
    virtual void emitError(const QString &text);
    virtual void finishSaving() {}

    virtual dp::DataCatalog *catalog() const = 0;
    // The document sub-windows in the window area's order.
    virtual QList<QWidget *> windows() const = 0;
    // The view inside a sub-window.
    virtual QWidget *content(QWidget *window) const = 0;
    virtual QWidget *activeWindow() const = 0;
    // Empty for tables that are no query.
    virtual QString queryText(const dp::Table &table) const;
    virtual QString queryDialectId(const dp::Table &table) const;
    virtual WindowParameters windowParameters(QWidget *window) const { return windowParametersDefault(window); }
    // The providers' workspace openers; null when none describes objects.
    virtual const mxp::MxpOpenerRegistry *openers() const { return nullptr; }

    // The sub-window's place and state as it is now.
    static WindowParameters windowParametersDefault(QWidget *window);

    QStringList warnings;
};

class WorkspaceSaver : public QObject
{
    Q_OBJECT
public:
    WorkspaceSaver(const QString &name, WorkspaceSaveContext &context, QObject *parent = nullptr);
    ~WorkspaceSaver() override;

    std::unique_ptr<mxp::Workspace> save();

signals:
    void warning(const QString &text);

protected:
    // One item of a report window; false leaves it out. Kinds: a view's item
    // (MapFrame, its map resolved by the writer), Geometry, Raster, Text.
    virtual bool reportItemToMxp(const render::ReportItem &item, const ReportView &view, mxp::ReportItem &result);
    QString nextId() { return QString::number(m_nextId++); }
    void warn(const QString &text);

private:
    QString sourceId(const dp::DataObjectPtr &object);
    // Fills the source from the opener that takes the object; false when none does.
    bool describeByOpener(const dp::DataObjectPtr &object, mxp::Source &source);
    void saveMap(MapView &view, mxp::Window &window);
    void saveReport(const ReportView &view, mxp::Window &window);
    mxp::Layer cosmeticLayer(const render::CosmeticLayer &layer) const;
    // Legend windows and map frames name their map views until all maps are saved.
    void resolveMapReferences();

    QString m_name;
    WorkspaceSaveContext &m_context;
    std::unique_ptr<mxp::Workspace> m_document;
    QList<dp::DataObject *> m_objects;
    QHash<QString, QString> m_mapIdOfView;
    int m_nextId = 1;
};

class WorkspaceLoadContext
{
public:
    virtual ~WorkspaceLoadContext();

    virtual dp::DataCatalog *catalog() const = 0;
    // The opened object, or null; throws err::OperationAborted when the user
    // gives up a missing file.
    virtual dp::DataObjectPtr openSourceFile(const QString &path, const QString &providerId) = 0;
    virtual dp::DataObjectPtr openQuery(const QString &query, const QString &dialectId);
    virtual dp::DataObjectPtr openJson(const QString &definition);
    // What a workspace opener made of a stored definition; its file may have moved.
    virtual dp::DataObjectPtr openSourceJson(const dp::JsonDefinition &definition);
    virtual const mxp::MxpOpenerRegistry *openers() const { return nullptr; }

    virtual void clearMessages() = 0;
    virtual void addWarning(const LoadMessage &message) = 0;
    virtual void addError(const LoadMessage &message) = 0;
    virtual void reportMessages() = 0;

    // The view the table is shown in, or null.
    virtual QWidget *showTable(const dp::DataObjectPtr &object) = 0;
    virtual render::Layer *createLayer(const dp::DataObjectPtr &object) = 0;
    virtual MapView *createMapView(render::Map *map) = 0;
    virtual void addMapView(MapView *view) = 0;
    virtual void setWindowTitle(QWidget *view, const QString &title) = 0;
    virtual void setWindowParameters(QWidget *view, const WindowParameters &parameters, bool activate) = 0;
    // The window made for the report (the window then owns it), or null
    // where reports are not shown; likewise a legend of a map view.
    virtual ReportView *showReport(render::Report *report);
    virtual LegendView *showLegend(MapView *mapView);
};

class WorkspaceLoader : public QObject
{
    Q_OBJECT
public:
    WorkspaceLoader(const QString &name, WorkspaceLoadContext &context, QObject *parent = nullptr);
    ~WorkspaceLoader() override;

    void load(const mxp::Workspace &document);

signals:
    void progressOpenSources(const QString &name, int value, int maximum);

private:
    void openSources(const mxp::Workspace &document);
    // The open definition a provider's opener makes of a stored one; empty
    // (and warned) when no loaded extension takes it. A TAB-file entry that
    // no opener takes names its file in `tabFile` instead: it opens as the
    // program opens that TAB file.
    QJsonObject definitionJson(const mxp::Source &source, QString &tabFile);
    void loadMapWindow(const mxp::Workspace &document, const mxp::Window &window);
    void loadTableWindow(const mxp::Window &window);
    void loadLegendWindow(const mxp::Window &window);
    void loadReportWindow(const mxp::Window &window);
    // Items go in once every map window is made: map frames name their views.
    void fillReports();
    render::Layer *cosmeticLayer(const mxp::Layer &layer);
    void place(QWidget *view, const mxp::Window &window);

    QString m_name;
    WorkspaceLoadContext &m_context;
    QHash<QString, dp::DataObjectPtr> m_opened;
    QHash<QString, QPointer<MapView>> m_mapViews;
    QList<QPair<QPointer<ReportView>, const mxp::Window *>> m_reports;
    QPointer<QWidget> m_active;
    WindowParameters m_activeParameters;
};

} // namespace norvia::gui
