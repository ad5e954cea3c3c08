#pragma once
// The workspace document: what a ".mws" file holds, as plain values.
//
// Invariants of a document that loadFile/loadFromString hand back, and that
// saveFile/saveString require:
//  - every id (source, map, window, report item) is unique in the document;
//  - every reference (a layer's or table window's source, a map or legend
//    window's map, a map frame's map, an item's parent) names an element of
//    the document;
//  - every number is finite and in range (window parameters, viewports).
// A load that fails throws and leaves the document as it was; a save that
// fails leaves an existing file as it was. The reader refuses a document
// type declaration before anything in it could expand.
//
// Styles, definitions and geometries are archives: the registered type name
// of the value and its text; the document never interprets them.

#include <norvia/utils/Exceptions.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace norvia::gui::mxp {

// A document that is not a readable workspace, or one that cannot be written.
NORVIA_DECLARE_ERROR(WorkspaceError, std::runtime_error)

// A value stored by the name its type is registered under, with its text.
struct Archive
{
    QString typeName;
    QString text;
    bool operator==(const Archive &other) const;
    bool operator!=(const Archive &other) const { return !(*this == other); }
};
using Style = Archive;

struct Geometry
{
    QString typeName;
    // The spatial reference the coordinates are in ("" when unknown).
    QString srsName;
    QString text;
    bool operator==(const Geometry &other) const;
    bool operator!=(const Geometry &other) const { return !(*this == other); }
};

struct Feature
{
    Style style;
    Geometry geometry;
    bool operator==(const Feature &other) const;
    bool operator!=(const Feature &other) const { return !(*this == other); }
};

// Source kinds the framework knows; later providers bring their own names.
namespace SourceKind {
inline const QString File = QStringLiteral("File");
inline const QString TabFile = QStringLiteral("TabFile");
inline const QString Json = QStringLiteral("Json");
inline const QString Query = QStringLiteral("Query");
// A provider's workspace opener made it: the text is the stored definition.
inline const QString Definition = QStringLiteral("Definition");
} // namespace SourceKind

// A data object and what reopens it.
struct Source
{
    QString id;
    QString kind;
    QString name;
    QString providerId;
    QString fileName;
    // Json: the open definition; Query: the query text; Definition: the
    // definition's element.
    QString text;
    // Query: the dialect id.
    QString dialectId;
    bool operator==(const Source &other) const;
    bool operator!=(const Source &other) const { return !(*this == other); }
};

// A window's place in the window area; state 0 normal, 1 minimized, 2 maximized.
struct WindowParameters
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int state = 0;
    bool operator==(const WindowParameters &other) const;
    bool operator!=(const WindowParameters &other) const { return !(*this == other); }
};

struct Viewport
{
    double centerX = 0;
    double centerY = 0;
    // Map units per view pixel.
    double scale = 1;
    QString srsName;
    bool operator==(const Viewport &other) const;
    bool operator!=(const Viewport &other) const { return !(*this == other); }
};

// One class of a thematic map: the value (as text, with its type's name)
// and the style its features draw with; a range's upper bound; a chart's
// attribute as the value.
struct ThematicClass
{
    QString valueType;
    QString value;
    Style style;
    QString upper{};
    bool operator==(const ThematicClass &other) const;
    bool operator!=(const ThematicClass &other) const { return !(*this == other); }
};

namespace ThematicKind {
inline const QString IndividualValues = QStringLiteral("IndividualValues");
inline const QString Ranges = QStringLiteral("Ranges");
inline const QString PieCharts = QStringLiteral("PieCharts");
inline const QString BarCharts = QStringLiteral("BarCharts");
inline const QString GraduatedSymbols = QStringLiteral("GraduatedSymbols");
inline const QString DotDensity = QStringLiteral("DotDensity");
}

// A setting of a thematic map by name (sizes, limits, the split type).
struct ThematicParameter
{
    QString name;
    QString value;
    bool operator==(const ThematicParameter &other) const { return name == other.name && value == other.value; }
    bool operator!=(const ThematicParameter &other) const { return !(*this == other); }
};

// The custom label of one feature: its id as text, its own text (empty: the
// layer's), angle, callout end and, when placed, its point in the layer's
// coordinates.
struct CustomLabel
{
    QString featureId;
    QString text{};
    double angle = 0;
    int endType = 0;
    bool placed = false;
    double x = 0;
    double y = 0;
    bool operator==(const CustomLabel &other) const;
    bool operator!=(const CustomLabel &other) const { return !(*this == other); }
};

// The labels of a layer: whether they show, the attribute, the text
// renderer (an archive), the overlap rule, the zoom range and the custom
// labels of its features.
struct Labels
{
    bool shown = false;
    QString attribute{};
    Archive renderer{};
    int overlap = 0;
    bool zoomLimited = false;
    double zoomMin = 0;
    double zoomMax = 0;
    QList<CustomLabel> custom{};
    bool isEmpty() const { return !shown && attribute.isEmpty() && renderer.typeName.isEmpty() && custom.isEmpty(); }
    bool operator==(const Labels &other) const;
    bool operator!=(const Labels &other) const { return !(*this == other); }
};

// A layer of a map: over a source, or cosmetic (its own features, no source).
// A layer with a thematic kind is a thematic map of its source's attribute
// (of the classes' attributes for charts).
struct Layer
{
    QString sourceId;
    QString name;
    bool visible = true;
    QList<Style> styles;
    QList<Feature> features;
    // Per cent; the zoom range (the viewed width in map units) holds while zoomLimited.
    int opacity = 100;
    bool zoomLimited = false;
    double zoomMin = 0;
    double zoomMax = 0;
    QString thematicKind{};
    QString thematicAttribute{};
    QList<ThematicClass> thematicClasses{};
    QList<ThematicParameter> thematicParameters{};
    Labels labels{};
    // The field the hot-link tool opens; empty for none.
    QString hotLink{};
    // What a kind of layer keeps of its own: its sublayers' overrides and its extended attributes.
    QString overrides{};
    QString properties{};
    bool isCosmetic() const { return sourceId.isEmpty(); }
    bool operator==(const Layer &other) const;
    bool operator!=(const Layer &other) const { return !(*this == other); }
};

struct Map
{
    QString id;
    QString srsName;
    // Layers top first; editableLayer indexes them, -1 for none.
    QList<Layer> layers;
    int editableLayer = -1;
    Viewport viewport;
    bool operator==(const Map &other) const;
    bool operator!=(const Map &other) const { return !(*this == other); }
};

namespace ReportItemKind {
inline const QString Geometry = QStringLiteral("Geometry");
inline const QString Text = QStringLiteral("Text");
inline const QString MapFrame = QStringLiteral("MapFrame");
inline const QString Raster = QStringLiteral("Raster");
inline const QString Legend = QStringLiteral("Legend");
inline const QString Group = QStringLiteral("Group");
inline const QString ScaleBar = QStringLiteral("ScaleBar");
inline const QString Table = QStringLiteral("Table");
} // namespace ReportItemKind

// An item of a report: its frame on the page and what it shows.
struct ReportItem
{
    QString id;
    QString kind;
    // The item this one belongs to ("" for none).
    QString parentId;
    // Geometry: the shape; the others: their rectangle on the page.
    Geometry frame;
    // Geometry: its style; the others: their frame's style (empty for a plain line).
    Style style;
    // Text: the text; Raster: the picture's archive text.
    QString text;
    // MapFrame and Legend: the map shown.
    QString mapId;
    // Whether the item's frame is drawn.
    bool framed = false;
    bool hidden = false;
    // MapFrame: the centre and scale (map units per page millimetre) it
    // shows; a scale of 0 fits the map's own view.
    double centerX = 0;
    double centerY = 0;
    double scale = 0;
    // Text: its font (QFont's text form); empty for the default.
    QString font{};
    // ScaleBar: the id of the map frame it measures, and its distance unit
    // (its name and size in metres).
    QString barFrameId{};
    QString barUnit{};
    double barUnitMetres = 0;
    // Table: its source, the columns shown, row numbers from startNumber,
    // the first row shown (from 0) and the row count (-1 for all).
    QString sourceId{};
    QStringList columns{};
    bool rowNumbers = false;
    int startNumber = 1;
    int firstRow = 0;
    int rowCount = -1;
    // Not Geometry: the fill under their content (empty for none).
    Style fill{};
    bool operator==(const ReportItem &other) const;
    bool operator!=(const ReportItem &other) const { return !(*this == other); }
};

// A legend of a legend window: caption and sub-caption, the layer it was
// made for, fonts (QFont's text form), columns, frame, background, rows.
struct LegendBlock
{
    QString caption;
    QString subCaption;
    QString source;
    QString captionFont;
    QString textFont;
    int columns = 1;
    bool framed = false;
    QString background;
    struct Row
    {
        QString text;
        bool hidden = false;
        bool operator==(const Row &o) const { return text == o.text && hidden == o.hidden; }
    };
    QList<Row> rows;
    bool operator==(const LegendBlock &o) const
    {
        return caption == o.caption && subCaption == o.subCaption && source == o.source
               && captionFont == o.captionFont && textFont == o.textFont && columns == o.columns
               && framed == o.framed && background == o.background && rows == o.rows;
    }
};

namespace WindowKind {
inline const QString Map = QStringLiteral("Map");
inline const QString Table = QStringLiteral("Table");
inline const QString Report = QStringLiteral("Report");
inline const QString Legend = QStringLiteral("Legend");
} // namespace WindowKind

struct Window
{
    QString id;
    QString kind;
    QString title;
    WindowParameters parameters;
    bool active = false;
    // Map and legend windows: their map; table windows: their source.
    QString mapId;
    QString sourceId;
    QList<ReportItem> items;
    // Report: its page in millimetres; 0 for A4 portrait.
    double pageWidth = 0;
    double pageHeight = 0;
    // Report: the margins (left, top, right, bottom; millimetres), pages
    // across and down, unit ("mm", "cm", "in", "pt"), whether the items
    // fill the pages, and the guidelines (x of vertical, y of horizontal ones).
    QList<double> margins{10, 10, 10, 10};
    int pagesAcross = 1;
    int pagesDown = 1;
    QString unit{QStringLiteral("mm")};
    bool fill = false;
    QList<double> guidesX{};
    QList<double> guidesY{};
    // Legend: its legends.
    QList<LegendBlock> legends{};
    bool operator==(const Window &other) const;
    bool operator!=(const Window &other) const { return !(*this == other); }
};

class Workspace
{
public:
    // The version this code writes; a document of a later one is refused.
    static constexpr int FormatVersion = 1;
    // Window parameters beyond these are refused as corrupt.
    static constexpr double MaxCoordinate = 1e7;

    QString name;
    QList<Source> sources;
    QList<Map> maps;
    QList<Window> windows;

    // Replace this document with the file's / text's; on failure nothing changes.
    void loadFile(const QString &path);
    void loadFromString(const QString &text);
    // The text is complete before an existing file is replaced.
    void saveFile(const QString &path) const;
    QString saveString() const;

    // Throws WorkspaceError when an invariant of the header does not hold.
    void validate() const;

    const Source *source(const QString &id) const;
    const Map *map(const QString &id) const;

    bool operator==(const Workspace &other) const;
    bool operator!=(const Workspace &other) const { return !(*this == other); }
};

} // namespace norvia::gui::mxp
