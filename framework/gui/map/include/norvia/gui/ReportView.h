#pragma once
// A report window: the report's page painted as the print paints it (off
// the GUI thread, the last finished picture shown meanwhile), its items
// added by the view's commands (its context menu: a frame of a map window's
// map, chosen when several are open, that map's legend, a text, a picture), selected with a click, moved and resized
// with the mouse (the lower right corner resizes) and removed with Delete.

#include <norvia/gui/ItemView.h>
#include <norvia/render/Report.h>

#include <QHash>
#include <QImage>
#include <QPointer>

class QAction;

namespace norvia::render {
class LegendItemGroup;
}

namespace norvia::gui {

class MapView;
class MapViewManager;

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
    // The view's command by id ("AddMapToReport", "AddLegendToReport", ...).
    QAction *command(const QString &id) const;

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

    int selectedItem() const { return m_selected; }
    void setSelectedItem(int index);
    // Screen pixels per page millimetre; setScale100 shows the page at its real size.
    double zoom() const { return m_zoom; }
    void setScale100();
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

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void addCommands();
    void updateCommands();
    QList<MapView *> framableMapViews() const;
    // The map view the add commands frame; null when none or cancelled.
    MapView *chooseMapView();
    int itemAt(const QPointF &page) const;
    QRectF newItemRect(double heightShare) const;
    void fillLegend(MapView *view);
    void resizeToPage();
    int add(const render::ReportItem &item);

    QPointer<render::Report> m_report;
    QPointer<MapViewManager> m_mapViews;
    QHash<QString, QAction *> m_commands;
    QHash<MapView *, QPointer<render::LegendItemGroup>> m_legends;
    QList<QPointer<MapView>> m_attached;
    double m_zoom = 1.0;
    int m_selected = -1;
    // A drag: what it moves or resizes and from where.
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_dragFrom;
    QRectF m_dragRect;
    // The page's picture: the last finished and the pass that is on.
    QImage m_page;
    quint64 m_painted = 0;
    quint64 m_requested = 0;
    bool m_painting = false;
    QPointer<QObject> m_self;
};

} // namespace norvia::gui
