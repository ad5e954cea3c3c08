#pragma once
// A report window: the report's pages painted as the print paints them (off
// the GUI thread, the last finished picture shown meanwhile), its items
// added by the view's commands (its context menu: a frame of a map window's
// map, chosen when several are open, that map's legend, a text, a picture, a
// table, a scale bar), selected with a click (Shift adds; a group's member
// selects the group), moved and resized with the mouse (the lower right
// corner resizes) and removed with Delete. On the screen only: rulers, from
// which guidelines are dragged, the guidelines, the grid and the items'
// sizes. Items snap to the grid and the guidelines. Every change is one step
// of the report's edit history.

#include <norvia/gui/ItemView.h>
#include <norvia/render/Report.h>
#include <norvia/render/ReportLayout.h>

#include <QHash>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QPrinter;

namespace norvia::render {
class LegendItemGroup;
}
namespace norvia::dp {
class DataCatalog;
class Table;
} // namespace norvia::dp

namespace norvia::gui {

class MapView;
class MapViewManager;

// What copyPrinterProperties carries: the page (size, orientation,
// margins) and the output (printer, file, format, resolution, colours, copies).
enum PrinterProperty { PrinterPage = 0x1, PrinterOutput = 0x2 };
void copyPrinterProperties(const QPrinter *from, QPrinter *to, int properties);

class ReportView : public ItemView
{
    Q_OBJECT
public:
    explicit ReportView(render::Report *report, QWidget *parent = nullptr);
    ~ReportView() override;

    static QString defaultNameText();
    QString defaultName() const override { return defaultNameText(); }
    render::Report *report() const { return m_report; }
    // The item id under which a report shows a view ("view:<id>").
    static QString itemIdOf(const ItemView *view);
    // Whether the report shows the view inside the window (or the view itself).
    bool isDepends(const QWidget *windowOrView) const;

    // The map view whose map the add commands frame: the manager's current one.
    void setMapViewManager(MapViewManager *manager);
    // The open tables a table item chooses from.
    void setDataCatalog(dp::DataCatalog *catalog);
    // The view's command by id ("AddMapToReport", "AddLegendToReport", ...).
    QAction *command(const QString &id) const;
    QStringList commandIds() const;
    // The commands' ids, texts and icons in their order, with no view made.
    static QList<ViewCommandText> commandTexts();

    // A frame of the view's map at the view's present centre and scale; an
    // empty rectangle puts it on the page's upper part. The item's index.
    int addMapFrame(MapView *view, const QRectF &rect = {});
    // A legend of the view's map: its legends' items, else its visible layers.
    int addLegend(MapView *view, const QRectF &rect = {});
    int addText(const QString &text, const QRectF &rect = {}, const QFont &font = QFont());
    int addPicture(const QImage &picture, const QRectF &rect = {});
    // The other view's page and items, showing the same maps and legends of
    // the same maps (legends of this view's own).
    void copyFrom(const ReportView &other);
    // Frames and legends of the view follow its drawing (a loaded report's too).
    void attachMapView(MapView *view);
    // The legend group shown for the view's map, made on first use.
    render::LegendItemGroup *legendOf(MapView *view);

    // A table's attribute table, its first two columns unless named.
    int addTable(const std::shared_ptr<dp::Table> &table, const QStringList &columns = {}, const QRectF &rect = {});
    // A scale bar under the map frame (the selected one when -1).
    int addScaleBar(int frameIndex = -1);

    // The first selected item's index, -1 for none.
    int selectedItem() const;
    // Selects the item with its whole group.
    void setSelectedItem(int index);
    QList<int> selectedKeys() const { return m_keys; }
    void setSelectedKeys(const QList<int> &keys);
    // The selected items that are no groups, in the report's order.
    QList<int> selectedIndexes() const;

    // Guidelines (page millimetres; Vertical: x positions).
    void addGuideline(Qt::Orientation orientation, double position);
    void replaceGuideline(Qt::Orientation orientation, int index, double position);
    void clearGuidelines();
    bool removeSelectedGuideline();
    void setSelectedGuideline(Qt::Orientation orientation, int index);
    // The chosen guideline's position in that orientation, if one is chosen.
    std::optional<double> selectedGuideline(Qt::Orientation orientation) const;
    bool showMesh() const { return m_showMesh; }
    void setShowMesh(bool on);
    bool snapToMesh() const { return m_snapMesh; }
    void setSnapToMesh(bool on);
    bool snapToGuidelines() const { return m_snapGuides; }
    void setSnapToGuidelines(bool on);
    // The grid's spacing in the report's unit.
    double meshSize() const { return m_meshSize; }
    void setMeshSize(double size);
    bool showElementRectangles() const { return m_showSizes; }
    void setShowElementRectangles(bool on);

    // The layout commands on the selection, each one step of the history.
    void align(render::AlignEdge edge);
    void distribute(Qt::Orientation axis);
    void reorder(render::OrderMove move);
    void groupSelected();
    void ungroupSelected();
    void fitPages();
    void setFillOnPages(bool on);
    bool fillOnPages() const;
    // The selected item resized to its content, its top-left corner kept.
    void calcElementSize();
    // Shows every page in the window.
    void showAllPages();
    // The selected frame shows its whole map.
    void showAllMap();
    // The frames drawn again and the tables' rows read again.
    void refreshReport();
    // The setup after the user's choices; one step.
    void applySetup(const render::ReportSetup &setup, const QString &name);
    // An item's new state; one step.
    void applyItem(int index, const render::ReportItem &item);
    // The rows of a table item read again (off the GUI thread).
    void reloadTable(int index);
    // A live map in place of the selected frame; ends with Escape or a click outside.
    bool activateSelected();
    MapView *activeMap() const;
    void deactivate();
    void undo();
    void redo();
    // Screen pixels per page millimetre; setScale100 shows the page at its real size.
    double zoom() const { return m_zoom; }
    void setScale100();
    // The page's size on the screen against its real size, as a share of
    // `whole` (100: percent); setScale takes percent (0 or less is refused).
    double scale(double whole = 100.0) const;
    void setScale(double percent);
    // The page boundaries and printable area, and the rulers, on the screen.
    bool showLayoutBorders() const { return m_showBorders; }
    void setShowLayoutBorders(bool on);
    bool showLayoutRuler() const { return m_showRuler; }
    void setShowLayoutRuler(bool on);
    // The view's own printer: its page follows the report's until a printer
    // is set; setPrinter takes the page and output of `printer` and gives
    // the report that page (one step of the history).
    QPrinter *printer() const;
    void setPrinter(const QPrinter &printer);
    // Where the page's point (millimetres) is in the widget, and back.
    QPointF toWidget(const QPointF &page) const;
    QPointF toPage(const QPointF &widget) const;
    // The picture shown last; waits for one that shows the report as it is.
    QImage waitForPage();

    // Shows the report's visibility changes.
    void updateVisibled();
    void clearActiveEditWidget();

public slots:
    // Removes the view's frames and legends; the page repaints.
    void onMapViewRemoved(norvia::gui::MapView *view);
    // Paints the page anew.
    void refresh();

signals:
    void currentWidgetChanged(QWidget *widget);
    void pagePainted();
    // The selection, the toggles or the history changed: commands may enable.
    void commandsChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void addCommands();
    void updateCommands();
    void readSettings();
    void writeSetting(int key, const QVariant &value);
    // One step of the history: the report as it is is remembered, then changed.
    void edit(const std::function<void(QList<render::ReportItem> &)> &change);
    void changeSelectedRects(const std::function<QList<QRectF>(const QList<QRectF> &)> &change);
    QRectF snapped(const QRectF &rect, bool resize) const;
    double snapValue(double value, const QList<double> &lines, bool &done) const;
    // The guideline near a point of the widget: its orientation and index.
    std::optional<std::pair<Qt::Orientation, int>> guidelineAt(const QPointF &widget) const;
    void paintRulers(QPainter &painter, const QRectF &sheet);
    void showItemDialog();
    void showReportDialog();
    void chooseTable();
    void syncBars();
    QList<MapView *> framableMapViews() const;
    // The map view the add commands frame; null when none or cancelled.
    MapView *chooseMapView();
    int itemAt(const QPointF &page) const;
    QRectF newItemRect(double heightShare) const;
    void fillLegend(MapView *view);
    void resizeToPage();
    // Screen pixels per millimetre at the page's real size.
    double screenMillimetreZoom() const;
    int add(const render::ReportItem &item);

    QPointer<render::Report> m_report;
    QPointer<MapViewManager> m_mapViews;
    QPointer<dp::DataCatalog> m_catalog;
    QList<int> m_keys;
    std::optional<std::pair<Qt::Orientation, int>> m_guide;
    bool m_showMesh = false;
    bool m_snapMesh = false;
    bool m_snapGuides = false;
    bool m_showSizes = false;
    bool m_showBorders = true;
    bool m_showRuler = true;
    mutable std::unique_ptr<QPrinter> m_printer;
    double m_meshSize = 10;
    // A guideline dragged out of a ruler: its orientation and where it is.
    std::optional<Qt::Orientation> m_newGuide;
    double m_newGuideAt = 0;
    bool m_remembered = false;
    int m_pressed = 0;
    QPointer<MapView> m_live;
    int m_liveKey = 0;
    QHash<QString, QAction *> m_commands;
    QStringList m_order;
    QHash<MapView *, QPointer<render::LegendItemGroup>> m_legends;
    QList<QPointer<MapView>> m_attached;
    double m_zoom = 1.0;
    // A drag: what it moves or resizes and from where.
    enum class Drag { None, Move, Resize, Guide, NewGuide } m_drag = Drag::None;
    QPointF m_dragFrom;
    QList<render::ReportItem> m_dragItems;
    // The page's picture: the last finished and the pass that is on.
    QImage m_page;
    quint64 m_painted = 0;
    quint64 m_requested = 0;
    bool m_painting = false;
    QPointer<QObject> m_self;
};

} // namespace norvia::gui
