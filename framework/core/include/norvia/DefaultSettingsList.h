#pragma once
// The numbered typed settings of the application: each key has a fixed
// name (the key of the settings store), a value type and a default.

#include <QObject>
#include <QString>
#include <QVariant>

namespace norvia {

class DefaultSettingsList
{
    Q_GADGET
public:
    enum Key {
        SnapSensitiveRadius = 0,
        SilentCloseWidget = 1,
        SilentCloseNonEmptyReport = 2,
        SilentCloseMapWithThematic = 3,
        EditNodeColor = 4,
        EditCentroidColor = 5,
        EditSelectionColor = 6,
        EditNodeSize = 7,
        NearlyGeometriesTopology = 8,
        NodesUpdateMode = 9,
        ShowDrawingToolTip = 10,
        FloatPrecision = 11,
        SensitiveMouse = 12,
        ShowSplashScreen = 13,
        CreateTabAfterOpen = 14,
        UseNativeFileDialog = 15,
        RenameDataObjectFromTab = 16,
        ShowDegreeTypeNumeric = 17,
        RulerModeSpherical = 18,
        RulerColorLine = 19,
        UseAntialiasing = 20,
        SimpleCloseDialog = 21,
        PreserveScaleMap = 22,
        ShowMapScaleBar = 23,
        ShowScrollOnMapView = 24,
        LoadLastWorkspace = 25,
        UseLastSelectedFilter = 26,
        SelectByInformationTool = 27,
        SaveAsToOriginalFileFolder = 28,
        ShowMeshLayout = 29,
        MeshSizeLayout = 30,
        SnapToMeshLayout = 31,
        ShowMeshLegend = 32,
        MeshSizeLegend = 33,
        SnapToMeshLegend = 34,
        PythonEditorFontFamily = 35,
        PythonEditorFontSize = 36,
        PythonEditorShowWhiteSpaces = 37,
        RibbonCaptionVisibility = 38,
        SqlFormLastValues = 39,
        DrawOrvexBounds = 40,
        IsMacWarningShown = 41,
        UsingTypeInterface = 42,
        TitanInterfaceStyle = 43,
        PercentToShowMapView = 44,
        LastSavePath = 45,
        LastOpenPath = 46,
        LastPathWorkspace = 47,
        LastOpenImagePath = 48,
        LastPathPython = 49,
        DefaultPathCache = 50,
        UserDataPaths = 51,
        LastNameFilter = 52,
        Shortcuts = 53,
        EnableSmartTabs = 54,
        DistancePrecision = 55,
        PhysicalScreenSize = 56,
        SqlTreePopupWidth = 57,
        InterfaceTheme = 58,
        MapBackgroundColor = 59,
        LegendBackgroundColor = 60,
        ReportBackgroundColor = 61,
        StorePassword = 62,
        SnapToGuidelinesLegend = 63,
        SnapToGuidelinesLayout = 64,
        TableUniqueValuesLimit = 65,
        DisableTabCompression = 66,
        MinTabVersion = 67,
        LogLevel = 68,
        TableTextFont = 69,
        TableTextColor = 70,
        TableHeaderFont = 71,
        TableHeaderColor = 72,
        DefaultCoordSystem = 73,
        PenCatalog = 74,
        BrushCatalog = 75,
        SymbolCatalog = 76,
        PenCatalogDefault = 77,
        BrushCatalogDefault = 78,
        SymbolCatalogDefault = 79,
        SettingsCount = 80
    };
    Q_ENUM(Key)

    DefaultSettingsList();

    // The default value of the key (computed on each call: some depend on paths).
    QVariant at(Key key) const;
    // The enumerator's name, which is also the key in the settings store.
    QString name(Key key) const;
    bool isDeprecated(Key key) const;
    // The value type a stored value must be readable as; QMetaType::UnknownType
    // for a key that takes any value.
    int type(Key key) const;
};

} // namespace norvia
