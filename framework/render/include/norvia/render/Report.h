#pragma once
// A report: items placed on a sheet of pages (millimetres), each with an
// identifier, a rectangle and an optional frame. An item shows a view (its id
// is the view's item id), a geometry, a picture, a text, a legend, a scale bar
// of a map frame or a table's rows; a group item only holds its members
// (their parentId), and comes before them in the list. The report also keeps
// its guidelines and its page setup, and an edit history of all of it.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QMarginsF>

#include <memory>

namespace norvia::dp {
class Table;
}

namespace norvia::render {

class LegendItemGroup;
class Map;

// The unit a report's sizes are shown and entered in.
enum class ReportUnit { Millimetre, Centimetre, Inch, Point };
double millimetresPer(ReportUnit unit);
QString unitText(ReportUnit unit);

// A table item: the columns of a table's rows, and the rows read last.
struct ReportTable
{
    // The table's name, and the table the rows come from.
    QString source{};
    std::weak_ptr<dp::Table> object{};
    QStringList columns{};
    bool rowNumbers = false;
    int startNumber = 1;
    // The first row shown (from 0) and how many at most (-1 for all).
    int firstRow = 0;
    int rowCount = -1;
    // The rows read last, the columns' values as text.
    QList<QStringList> rows{};
};

struct ReportItem
{
    QString id;
    QRectF rect;
    bool frame = false;
    bool visible = true;
    // The item this one belongs to ("" for none).
    QString parentId{};
    // A geometry item: its shape in page millimetres, and its style.
    geometry::GeometryPtr geometry{};
    StylePtr style{};
    // A text item's text and font (its point size is on the page).
    QString text{};
    QFont font{};
    // A raster item's picture, and whether it keeps its ratio in the rectangle.
    QImage picture{};
    bool pictureKeepsRatio = true;
    // The frame's style; a plain line when none.
    StylePtr frameStyle{};
    // The fill under the item's content; none when null.
    StylePtr fillStyle{};
    // A map frame: the map drawn, at its own centre and scale (map units per
    // page millimetre), kept when the map window moves; a scale of 0 shows
    // the whole map.
    QPointer<Map> map{};
    QPointF mapCenter{};
    double mapScale = 0;
    // A legend item: the legend drawn.
    QPointer<LegendItemGroup> legend{};

    // A number that tells the report's items apart, given when added.
    int key = 0;
    // A group: only its members' container, drawn as nothing.
    bool group = false;
    // A scale bar: the key of the map frame it measures, and the distance
    // unit of its labels (its name, the text shown for it and its size in metres).
    int scaleBarOf = 0;
    QString barUnit{};
    QString barUnitText{};
    double barUnitMetres = 1000;
    // A table item (its source set).
    ReportTable table{};

    bool isMapFrame() const { return id.startsWith(QLatin1String("view:")); }
    bool isLegend() const { return id.startsWith(QLatin1String("legend:")); }
    bool isScaleBar() const { return scaleBarOf != 0; }
    bool isTable() const { return !table.source.isEmpty(); }
};

// The paper of one page, its margins, how many pages across and down the
// sheet has, the unit shown and whether the items fill the printable area.
struct ReportSetup
{
    QSizeF paper{210, 297};
    QMarginsF margins{10, 10, 10, 10};
    int across = 1;
    int down = 1;
    ReportUnit unit = ReportUnit::Millimetre;
    bool fill = false;
    bool operator==(const ReportSetup &o) const
    {
        return paper == o.paper && margins == o.margins && across == o.across && down == o.down && unit == o.unit
               && fill == o.fill;
    }
    bool operator!=(const ReportSetup &o) const { return !(*this == o); }
};

class Report : public QObject
{
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // One page's paper, A4 portrait unless set.
    QSizeF pageSize() const { return m_setup.paper; }
    void setPageSize(const QSizeF &size);
    const ReportSetup &setup() const { return m_setup; }
    // Keeps the items filling the pages when that is on.
    void setSetup(const ReportSetup &setup);
    int horizontalPagesCount() const { return m_setup.across; }
    int verticalPageCount() const { return m_setup.down; }
    ReportUnit unit() const { return m_setup.unit; }
    bool fillOnPages() const { return m_setup.fill; }
    // All pages side by side; the printable area leaves the margins of the sheet.
    QSizeF sheetSize() const;
    QRectF printableRect() const;
    // Sets the fewest pages across and down that hold every item.
    void fitPages();
    // Scales the items as one block into the printable area, keeping proportions.
    void fillPages();

    // Guidelines: x positions of vertical ones, y of horizontal ones (page millimetres).
    const QList<double> &guidelines(Qt::Orientation orientation) const
    {
        return orientation == Qt::Vertical ? m_xGuides : m_yGuides;
    }
    void setGuidelines(Qt::Orientation orientation, const QList<double> &positions);

    const QList<ReportItem> &items() const { return m_items; }
    // The item gets the next key unless it has one.
    void addItem(const ReportItem &item);
    void setItems(const QList<ReportItem> &items);
    int indexOfKey(int key) const;
    int getNextId() const { return m_nextKey; }
    void setItemVisible(int index, bool visible);
    void setItemRect(int index, const QRectF &rect);
    void removeItem(int index);
    // Removes the items whose id is one of `ids` (or key one of `keys`), with
    // their scale bars and group members; whether one was there.
    bool removeItems(const QStringList &ids, const QList<int> &keys = {});
    int indexOfId(const QString &id) const;

    // The edit history: remember() keeps the report as it is before a
    // change, as one step that undo() brings back.
    void remember();
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    void undo();
    void redo();

signals:
    void changed();

private:
    struct State
    {
        QString name;
        ReportSetup setup;
        QList<ReportItem> items;
        QList<double> xGuides, yGuides;
    };
    State state() const;
    void restore(const State &state);
    void keepFilled();

    QString m_name;
    ReportSetup m_setup;
    QList<ReportItem> m_items;
    QList<double> m_xGuides, m_yGuides;
    int m_nextKey = 1;
    QList<State> m_undo, m_redo;
};

} // namespace norvia::render
