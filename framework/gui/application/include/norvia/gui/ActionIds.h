/*
 * Defines one string constant for each id, its text equal to its identifier, and all(), which
 * returns the ids as a list. Nothing here makes or finds an action. The code that registers an
 * action gives the constant to ActionManager::addAction() or sets it as the object name, other
 * code passes the same constant to actionByName(), and setShortcuts() uses the same text as its
 * key. These meet only through equal text, so a changed identifier is caught by the compiler
 * wherever it is used, while a changed text breaks callers that write the string themselves and
 * shortcut tables that hold the old key.
 */
#pragma once
// The fixed ids of the main window's actions, tools and sub-menus: the object
// names by which the main window, the ribbon and plug-ins find, enable and
// place actions, and the keys of the user's shortcut table. Compared exactly
// (case-sensitive), never translated, never shown. Header only, so that
// plug-ins that do not link the application module share the same strings.

#include <QString>
#include <QStringList>

namespace norvia::gui::ActionIds {

// Being inline, a constant can be defined in this header and included by many source files without
// a duplicate definition at link time. A namespace-scope object in a source file may use the ids
// in its own initializer as long as this header is included above it, because the constants are
// then initialized first. A new id needs its line here and its entry in all().
inline const QString TextStyle = QStringLiteral("TextStyle");
inline const QString PrintPreviewReport = QStringLiteral("PrintPreviewReport");
// The order of the constants does not group related ids: Copy stands here, Paste and Cut much
// further down. Search by name before adding an id, since the one needed may be far from its
// relatives. The order matters only because all() repeats it.
inline const QString Copy = QStringLiteral("Copy");
inline const QString SwitchToRibbon = QStringLiteral("SwitchToRibbon");
// Words as common as Label, Select or Exit are kept apart by the ActionIds namespace. Write them
// qualified, as ActionIds::Label; a using-directive would put all of them among the names of the
// including file, where they can become ambiguous.
inline const QString Label = QStringLiteral("Label");
inline const QString Redo = QStringLiteral("Redo");
inline const QString SelectInPolygon = QStringLiteral("SelectInPolygon");
inline const QString AddScaleBar = QStringLiteral("AddScaleBar");
// The word Report is no key for picking out a group of ids: it ends RefreshReport, stands inside
// FitReportPages and begins ReportProperties. Where a command sits in the ribbon comes from the
// RibbonActionInfo passed at registration, whose tab and category names are the separate strings
// of RibbonId, not from the spelling of its id.
inline const QString RefreshReport = QStringLiteral("RefreshReport");
inline const QString MoveBackwardReport = QStringLiteral("MoveBackwardReport");
inline const QString AlignRightGuideline = QStringLiteral("AlignRightGuideline");
inline const QString SendToBackReport = QStringLiteral("SendToBackReport");
inline const QString InvertSelection = QStringLiteral("InvertSelection");
inline const QString SaveTables = QStringLiteral("SaveTables");
// In the addAction() overloads that create an action, the shown text and the id are neighbouring
// QString parameters, text first. Swapped arguments still compile, but then the id appears on
// screen and the action is registered under the translated text, so
// actionByName(ActionIds::Schema) would not find it.
inline const QString Schema = QStringLiteral("Schema");
inline const QString ManagePlugins = QStringLiteral("ManagePlugins");
inline const QString SelectInRect = QStringLiteral("SelectInRect");
inline const QString UnselectAll = QStringLiteral("UnselectAll");
inline const QString MapClearCosmetic = QStringLiteral("MapClearCosmetic");
inline const QString RectangleDraw = QStringLiteral("RectangleDraw");
inline const QString PolygonDraw = QStringLiteral("PolygonDraw");
inline const QString DistributeHorizontally = QStringLiteral("DistributeHorizontally");
// Differs from ConvertToPolyline only in its last letters, as PolygonDraw does from PolylineDraw.
// Every id has the same type, so the compiler accepts one in place of the other; check the full
// word at each use.
inline const QString ConvertToPolygon = QStringLiteral("ConvertToPolygon");
inline const QString FitReportPages = QStringLiteral("FitReportPages");
inline const QString ToggleEdit = QStringLiteral("ToggleEdit");
inline const QString EraseOuterTarget = QStringLiteral("EraseOuterTarget");
inline const QString NodesInIntersection = QStringLiteral("NodesInIntersection");
inline const QString AlignBottomGuideline = QStringLiteral("AlignBottomGuideline");
inline const QString MapProjection = QStringLiteral("MapProjection");
inline const QString MapSettings = QStringLiteral("MapSettings");
inline const QString AddLegendToReport = QStringLiteral("AddLegendToReport");
inline const QString SelectInArea = QStringLiteral("SelectInArea");
inline const QString EllipseDraw = QStringLiteral("EllipseDraw");
// One letter, H or V, separates this id from AlignCenterVGuideline. If both actions were given the
// same id, the addAction() overload for ready actions would keep the first and answer false for
// the second, so its result is worth checking.
inline const QString AlignCenterHGuideline = QStringLiteral("AlignCenterHGuideline");
inline const QString DrawGuideline = QStringLiteral("DrawGuideline");
inline const QString UpdateDB = QStringLiteral("UpdateDB");
inline const QString FillContentsOnReport = QStringLiteral("FillContentsOnReport");
inline const QString LineDraw = QStringLiteral("LineDraw");
inline const QString PolygonStyle = QStringLiteral("PolygonStyle");
inline const QString AlignTopGuideline = QStringLiteral("AlignTopGuideline");
inline const QString SymbolStyle = QStringLiteral("SymbolStyle");
inline const QString SnapGeometries = QStringLiteral("SnapGeometries");
inline const QString LineStyle = QStringLiteral("LineStyle");
inline const QString RemoveRow = QStringLiteral("RemoveRow");
inline const QString Pan = QStringLiteral("Pan");
inline const QString ActivateElement = QStringLiteral("ActivateElement");
inline const QString ClearGuidelines = QStringLiteral("ClearGuidelines");
inline const QString TableFindSelection = QStringLiteral("TableFindSelection");
inline const QString CloserSelection = QStringLiteral("CloserSelection");
inline const QString LegendAddLayers = QStringLiteral("LegendAddLayers");
inline const QString BringToFrontReport = QStringLiteral("BringToFrontReport");
inline const QString SimplifyGeometry = QStringLiteral("SimplifyGeometry");
inline const QString UngroupItems = QStringLiteral("UngroupItems");
inline const QString RestoreTables = QStringLiteral("RestoreTables");
inline const QString ExportRaster = QStringLiteral("ExportRaster");
inline const QString InsertRow = QStringLiteral("InsertRow");
inline const QString ReportElement = QStringLiteral("ReportElement");
inline const QString OffsetObject = QStringLiteral("OffsetObject");
inline const QString ExportToGeoPDF = QStringLiteral("ExportToGeoPDF");
inline const QString PropsSelection = QStringLiteral("PropsSelection");
inline const QString ShowAllEntityReport = QStringLiteral("ShowAllEntityReport");
inline const QString ZoomIn = QStringLiteral("ZoomIn");
// The spelling is part of the id. Code that writes the string itself, or a shortcut entry, has to
// match it letter for letter, so use the constant rather than typing the text.
inline const QString SmallElemetsRemove = QStringLiteral("SmallElemetsRemove");
inline const QString LegendSetScale100 = QStringLiteral("LegendSetScale100");
inline const QString RoundRectangleDraw = QStringLiteral("RoundRectangleDraw");
inline const QString PointDraw = QStringLiteral("PointDraw");
inline const QString ShowSelection = QStringLiteral("ShowSelection");
inline const QString SelectInRadius = QStringLiteral("SelectInRadius");
inline const QString DistributeVertically = QStringLiteral("DistributeVertically");
inline const QString RemoveSelfIntersection = QStringLiteral("RemoveSelfIntersection");
inline const QString ShowMeshAlign = QStringLiteral("ShowMeshAlign");
inline const QString PolylineSplitTarget = QStringLiteral("PolylineSplitTarget");
inline const QString AlignLeftGuideline = QStringLiteral("AlignLeftGuideline");
// The key for a shortcut entry as well: an entry "Undo" passed to ActionManager::setShortcuts()
// replaces the default key sequence of the action with this id, even if that action is registered
// afterwards. If the text here changed, the old entry would match no action and the action would
// keep its default.
inline const QString Undo = QStringLiteral("Undo");
inline const QString AddNode = QStringLiteral("AddNode");
inline const QString RotateObject = QStringLiteral("RotateObject");
inline const QString MoveForwardReport = QStringLiteral("MoveForwardReport");
inline const QString SplitTarget = QStringLiteral("SplitTarget");
inline const QString Preferences = QStringLiteral("Preferences");
inline const QString SetScale100Report = QStringLiteral("SetScale100Report");
inline const QString TextDraw = QStringLiteral("TextDraw");
inline const QString SnapToMeshAlign = QStringLiteral("SnapToMeshAlign");
inline const QString DeleteSelected = QStringLiteral("DeleteSelected");
inline const QString LegendItemProperties = QStringLiteral("LegendItemProperties");
inline const QString ClearCustomLabels = QStringLiteral("ClearCustomLabels");
inline const QString ToggleNearlyGeometriesTopology = QStringLiteral("ToggleNearlyGeometriesTopology");
inline const QString ReportProperties = QStringLiteral("ReportProperties");
inline const QString CalcElementSize = QStringLiteral("CalcElementSize");
inline const QString ShowElementSize = QStringLiteral("ShowElementSize");
inline const QString Paste = QStringLiteral("Paste");
inline const QString AlignCenterVGuideline = QStringLiteral("AlignCenterVGuideline");
inline const QString ZoomOut = QStringLiteral("ZoomOut");
inline const QString ArcDraw = QStringLiteral("ArcDraw");
inline const QString GeneralizeGeometries = QStringLiteral("GeneralizeGeometries");
// Also the beginning of SelectAll, SelectInRect, SelectInPolygon, SelectInArea and SelectInRadius.
// A startsWith() or contains() test for Select would take those as well, so compare the whole
// string.
inline const QString Select = QStringLiteral("Select");
inline const QString ReportTable = QStringLiteral("ReportTable");
inline const QString LegendAlign = QStringLiteral("LegendAlign");
inline const QString SetTarget = QStringLiteral("SetTarget");
inline const QString MapPreviousViewport = QStringLiteral("MapPreviousViewport");
inline const QString PasteAttributes = QStringLiteral("PasteAttributes");
inline const QString EraseInnerTarget = QStringLiteral("EraseInnerTarget");
inline const QString BufferZoneItems = QStringLiteral("BufferZoneItems");
inline const QString ShowEntireLayer = QStringLiteral("ShowEntireLayer");
inline const QString SnapToGuidelines = QStringLiteral("SnapToGuidelines");
inline const QString PolylineDraw = QStringLiteral("PolylineDraw");
inline const QString GroupItems = QStringLiteral("GroupItems");
inline const QString DoubleClickOnGeometry = QStringLiteral("DoubleClickOnGeometry");
inline const QString Ruler = QStringLiteral("Ruler");
inline const QString Information = QStringLiteral("Information");
inline const QString ShowAllMapReportItem = QStringLiteral("ShowAllMapReportItem");
inline const QString Cut = QStringLiteral("Cut");
inline const QString SelectAll = QStringLiteral("SelectAll");
inline const QString PrintReport = QStringLiteral("PrintReport");
inline const QString ZoomExtend = QStringLiteral("ZoomExtend");
inline const QString ConvertToPolyline = QStringLiteral("ConvertToPolyline");
inline const QString ClearTarget = QStringLiteral("ClearTarget");
inline const QString ShapeGeometry = QStringLiteral("ShapeGeometry");
inline const QString CheckUpdates = QStringLiteral("CheckUpdates");
inline const QString ReportError = QStringLiteral("ReportError");
inline const QString ShowLog = QStringLiteral("ShowLog");
inline const QString MacAccess = QStringLiteral("MacAccess");
// A different id from CloseAll below, so each has its own registry entry, enabled state and
// shortcut. Enabling or rebinding one leaves the other as it was.
inline const QString CloseAllWindows = QStringLiteral("CloseAllWindows");
inline const QString CloseCurrentWindow = QStringLiteral("CloseCurrentWindow");
inline const QString MdiCascade = QStringLiteral("MdiCascade");
inline const QString MdiTile = QStringLiteral("MdiTile");
// Begins with a small letter, unlike the other ids. As the comparison is case-sensitive, a lookup
// of "Panels" does not find it.
inline const QString panels = QStringLiteral("panels");
inline const QString NewMap = QStringLiteral("NewMap");
inline const QString NewReport = QStringLiteral("NewReport");
inline const QString NewBrowser = QStringLiteral("NewBrowser");
inline const QString InfoTool = QStringLiteral("InfoTool");
inline const QString HotLink = QStringLiteral("HotLink");
inline const QString CloseAll = QStringLiteral("CloseAll");
inline const QString CloseMezzan = QStringLiteral("CloseMezzan");
inline const QString CloseTable = QStringLiteral("CloseTable");
inline const QString ColumnUpdate = QStringLiteral("ColumnUpdate");
// The Windows header windows.h defines CreateFile as a macro for CreateFileW or CreateFileA, which
// also rewrites this identifier. The quoted text is not touched, so the id stays "CreateFile".
// Declaration and use must both see the macro or both not see it, which makes the order of
// includes matter in files that need both headers.
inline const QString CreateFile = QStringLiteral("CreateFile");
inline const QString CreatePointObjects = QStringLiteral("CreatePointObjects");
inline const QString CreatePointsByExif = QStringLiteral("CreatePointsByExif");
// Menus share one set of ids with actions: ActionManager::addMenu() registers the menu's action
// under the id passed to it, so a menu id must not equal an action id. Without that argument the
// object name of the menu's action is taken, else the menu's own, and this id is found only if one
// of those carries it.
inline const QString DbSubmenu = QStringLiteral("DbSubmenu");
inline const QString Exit = QStringLiteral("Exit");
inline const QString ExportFile = QStringLiteral("ExportFile");
inline const QString ExportSubmenu = QStringLiteral("ExportSubmenu");
inline const QString LayerControl = QStringLiteral("LayerControl");
inline const QString NewLegend = QStringLiteral("NewLegend");
inline const QString NewThematic = QStringLiteral("NewThematic");
// Written with DB in capitals, like UpdateDB and ExportDB, while DbSubmenu and RefreshDbTables
// have Db. The difference counts in the exact comparison: "OpenDb" finds nothing.
inline const QString OpenDB = QStringLiteral("OpenDB");
inline const QString OpenMezzan = QStringLiteral("OpenMezzan");
inline const QString OpenFile = QStringLiteral("OpenFile");
inline const QString OpenRest = QStringLiteral("OpenRest");
inline const QString OpenWfs = QStringLiteral("OpenWfs");
inline const QString OpenWms = QStringLiteral("OpenWms");
inline const QString OpenWmts = QStringLiteral("OpenWmts");
inline const QString OpenWorkspace = QStringLiteral("OpenWorkspace");
inline const QString RefreshDbTables = QStringLiteral("RefreshDbTables");
inline const QString RegisterRaster = QStringLiteral("RegisterRaster");
inline const QString SaveWorkspace = QStringLiteral("SaveWorkspace");
inline const QString SearchInTable = QStringLiteral("SearchInTable");
inline const QString ShowHelp = QStringLiteral("ShowHelp");
inline const QString ShowWindows = QStringLiteral("ShowWindows");
inline const QString SqlQuery = QStringLiteral("SqlQuery");
// Last in the declarations and in all(). Adding a new id after it in both places keeps the
// positions of the existing ones.
inline const QString ExportDB = QStringLiteral("ExportDB");

// Every id above, in declaration order.
inline QStringList all()
{
    // Kept by hand, in step with the declarations. A constant missing here still compiles and
    // still works in lookups, but code that loops over all() passes it by; an entry whose constant
    // was deleted stops the build. Each call builds a new list of 161 strings, from TextStyle at
    // index 0 to ExportDB at index 160, with no duplicates. The caller may change its list freely,
    // but should keep it rather than call again inside a loop. The MIME type, font family and
    // marker below are not ids and stay out.
    return {
        TextStyle, PrintPreviewReport, Copy, SwitchToRibbon, Label, Redo, SelectInPolygon, AddScaleBar,
        RefreshReport, MoveBackwardReport, AlignRightGuideline, SendToBackReport, InvertSelection,
        SaveTables, Schema, ManagePlugins, SelectInRect, UnselectAll, MapClearCosmetic, RectangleDraw,
        PolygonDraw, DistributeHorizontally, ConvertToPolygon, FitReportPages, ToggleEdit,
        EraseOuterTarget, NodesInIntersection, AlignBottomGuideline, MapProjection, MapSettings,
        AddLegendToReport, SelectInArea, EllipseDraw, AlignCenterHGuideline, DrawGuideline, UpdateDB,
        FillContentsOnReport, LineDraw, PolygonStyle, AlignTopGuideline, SymbolStyle, SnapGeometries,
        LineStyle, RemoveRow, Pan, ActivateElement, ClearGuidelines, TableFindSelection, CloserSelection,
        LegendAddLayers, BringToFrontReport, SimplifyGeometry, UngroupItems, RestoreTables, ExportRaster,
        InsertRow, ReportElement, OffsetObject, ExportToGeoPDF, PropsSelection, ShowAllEntityReport,
        ZoomIn, SmallElemetsRemove, LegendSetScale100, RoundRectangleDraw, PointDraw, ShowSelection,
        SelectInRadius, DistributeVertically, RemoveSelfIntersection, ShowMeshAlign, PolylineSplitTarget,
        AlignLeftGuideline, Undo, AddNode, RotateObject, MoveForwardReport, SplitTarget, Preferences,
        SetScale100Report, TextDraw, SnapToMeshAlign, DeleteSelected, LegendItemProperties,
        ClearCustomLabels, ToggleNearlyGeometriesTopology, ReportProperties, CalcElementSize,
        ShowElementSize, Paste, AlignCenterVGuideline, ZoomOut, ArcDraw, GeneralizeGeometries, Select,
        ReportTable, LegendAlign, SetTarget, MapPreviousViewport, PasteAttributes, EraseInnerTarget,
        BufferZoneItems, ShowEntireLayer, SnapToGuidelines, PolylineDraw, GroupItems,
        DoubleClickOnGeometry, Ruler, Information, ShowAllMapReportItem, Cut, SelectAll, PrintReport,
        ZoomExtend, ConvertToPolyline, ClearTarget, ShapeGeometry, CheckUpdates, ReportError, ShowLog,
        MacAccess, CloseAllWindows, CloseCurrentWindow, MdiCascade, MdiTile, panels, NewMap, NewReport,
        NewBrowser, InfoTool, HotLink, CloseAll, CloseMezzan, CloseTable, ColumnUpdate, CreateFile,
        CreatePointObjects, CreatePointsByExif, DbSubmenu, Exit, ExportFile, ExportSubmenu, LayerControl,
        NewLegend, NewThematic, OpenDB, OpenMezzan, OpenFile, OpenRest, OpenWfs, OpenWms, OpenWmts,
        OpenWorkspace, RefreshDbTables, RegisterRaster, SaveWorkspace, SearchInTable, ShowHelp,
        ShowWindows, SqlQuery, ExportDB
    };
}

} // namespace norvia::gui::ActionIds

namespace norvia::gui {

// The MIME type of the system's own drag-and-drop data.
inline const QString NorviaMimeType = QStringLiteral("application/norvia");
// A monospace font family.
inline const QString MonospaceFontFamily = QStringLiteral("Roboto Mono");
// A fixed marker string.
inline const QString CacheMarker = QStringLiteral("$$cache$$");

} // namespace norvia::gui
