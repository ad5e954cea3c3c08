/*
 * Holds the default of each setting in a table with one row per key: a Qt type id, a function that
 * makes the value, and a deprecated mark. The public methods check the key's range and then use it
 * as the index, so the rows must stand in the order of the enum. Values are functions so that
 * those depending on paths are worked out when asked for. Names come from the meta-enum, not from
 * the table. A key out of range gets a neutral answer, not an exception.
 */
#include <norvia/DefaultSettingsList.h>
#include <norvia/PathSettings.h>
#include <norvia/utils/Paths.h>

#include <QColor>
#include <QDir>
#include <QFont>
#include <QMetaEnum>
#include <QSizeF>
#include <QVariantHash>
#include <QVariantMap>

#include <functional>

namespace norvia {

namespace {

using Default = std::function<QVariant()>;

// The type is stated apart from the value, so it can be read without running the function, and the
// two may differ: UserDataPaths holds a list but declares no type.
struct Entry
{
    int type;
    Default value;
    // Rows that leave this out are current; IsMacWarningShown is the one that sets it.
    bool deprecated = false;
};

// Captures a copy, since the argument is usually a temporary that is gone once the row is built.
Default fixed(const QVariant &value)
{
    return [value] { return value; };
}

// Captures only the pointer, so the text must live as long as the table; the rows pass string
// literals, which do. The path is put together afresh at each call, "Pen" becoming the entry of
// that name inside the styles folder.
Default styleCatalogue(const char *folder)
{
    return [folder] {
        return QVariant(QDir(PathSettings().systemResourcePath(PathSettings::Styles)).filePath(QString::fromLatin1(folder)));
    };
}

// Does no range check, so callers must ask valid() first. The reference points into a static table
// and can be kept until the program ends.
const Entry &entry(DefaultSettingsList::Key key)
{
    // Built once, at the first lookup. The labels are only comments and the compiler matches rows
    // by position: EditNodeColor is the fifth row, so its enum value must be 4. A key added in the
    // middle of the enum needs its row at the same place, or every later default shifts by one.
    // Too many rows do not compile, but too few do: the last entries then hold an empty function,
    // and at() throws std::bad_function_call. QFont() takes the application font of the moment the
    // table is built, so a later change of that font does not reach these defaults.
    static const Entry entries[DefaultSettingsList::SettingsCount] = {
        /* SnapSensitiveRadius */ {QMetaType::Int, fixed(5)},
        /* SilentCloseWidget */ {QMetaType::Bool, fixed(false)},
        /* SilentCloseNonEmptyReport */ {QMetaType::Bool, fixed(false)},
        /* SilentCloseMapWithThematic */ {QMetaType::Bool, fixed(false)},
        /* EditNodeColor */ {QMetaType::QColor, fixed(QColor(Qt::blue))},
        /* EditCentroidColor */ {QMetaType::QColor, fixed(QColor(Qt::red))},
        /* EditSelectionColor */ {QMetaType::QColor, fixed(QColor(Qt::cyan))},
        /* EditNodeSize */ {QMetaType::Int, fixed(6)},
        /* NearlyGeometriesTopology */ {QMetaType::Bool, fixed(false)},
        /* NodesUpdateMode */ {QMetaType::Int, fixed(0)},
        /* ShowDrawingToolTip */ {QMetaType::Bool, fixed(true)},
        /* FloatPrecision */ {QMetaType::Int, fixed(6)},
        /* SensitiveMouse */ {QMetaType::Int, fixed(3)},
        /* ShowSplashScreen */ {QMetaType::Bool, fixed(true)},
        /* CreateTabAfterOpen */ {QMetaType::Bool, fixed(false)},
        /* UseNativeFileDialog */ {QMetaType::Bool, fixed(true)},
        /* RenameDataObjectFromTab */ {QMetaType::Bool, fixed(false)},
        /* ShowDegreeTypeNumeric */ {QMetaType::Bool, fixed(false)},
        /* RulerModeSpherical */ {QMetaType::Bool, fixed(true)},
        /* RulerColorLine */ {QMetaType::QColor, fixed(QColor(Qt::red))},
        /* UseAntialiasing */ {QMetaType::Bool, fixed(true)},
        /* SimpleCloseDialog */ {QMetaType::Bool, fixed(false)},
        /* PreserveScaleMap */ {QMetaType::Bool, fixed(false)},
        /* ShowMapScaleBar */ {QMetaType::Bool, fixed(false)},
        /* ShowScrollOnMapView */ {QMetaType::Bool, fixed(true)},
        /* LoadLastWorkspace */ {QMetaType::Bool, fixed(true)},
        /* UseLastSelectedFilter */ {QMetaType::Bool, fixed(true)},
        /* SelectByInformationTool */ {QMetaType::Bool, fixed(false)},
        /* SaveAsToOriginalFileFolder */ {QMetaType::Bool, fixed(false)},
        /* ShowMeshLayout */ {QMetaType::Bool, fixed(false)},
        /* MeshSizeLayout */ {QMetaType::Double, fixed(10.0)},
        /* SnapToMeshLayout */ {QMetaType::Bool, fixed(false)},
        /* ShowMeshLegend */ {QMetaType::Bool, fixed(false)},
        /* MeshSizeLegend */ {QMetaType::Double, fixed(10.0)},
        /* SnapToMeshLegend */ {QMetaType::Bool, fixed(false)},
        /* PythonEditorFontFamily */ {QMetaType::QString, fixed(QStringLiteral("Monospace"))},
        /* PythonEditorFontSize */ {QMetaType::Int, fixed(10)},
        /* PythonEditorShowWhiteSpaces */ {QMetaType::Bool, fixed(false)},
        /* RibbonCaptionVisibility */ {QMetaType::Bool, fixed(true)},
        /* SqlFormLastValues */ {QMetaType::QVariantMap, fixed(QVariantMap())},
        /* DrawOrvexBounds */ {QMetaType::Bool, fixed(false)},
        /* IsMacWarningShown */ {QMetaType::Bool, fixed(false), true},
        /* UsingTypeInterface */ {QMetaType::QString, fixed(QStringLiteral("Classic"))},
        /* TitanInterfaceStyle */ {QMetaType::QString, fixed(QStringLiteral("Office2010Silver"))},
        /* PercentToShowMapView */ {QMetaType::Int, fixed(10)},
        /* LastSavePath */ {QMetaType::QString, fixed(QString())},
        /* LastOpenPath */ {QMetaType::QString, fixed(QString())},
        /* LastPathWorkspace */ {QMetaType::QString, fixed(QString())},
        /* LastOpenImagePath */ {QMetaType::QString, fixed(QString())},
        /* LastPathPython */ {QMetaType::QString, fixed(QString())},
        /* DefaultPathCache */ {QMetaType::QString, [] { return QVariant(utils::defaultPathCache(false).absolutePath()); }},
        // A list of string pairs in a type the scripting layer registers: taken as stored.
        /* UserDataPaths */ {QMetaType::UnknownType, fixed(QVariantList())},
        /* LastNameFilter */ {QMetaType::QString, fixed(QString())},
        /* Shortcuts */ {QMetaType::QVariantHash, fixed(QVariantHash())},
        /* EnableSmartTabs */ {QMetaType::Bool, fixed(true)},
        /* DistancePrecision */ {QMetaType::Int, fixed(2)},
        /* PhysicalScreenSize */ {QMetaType::QSizeF, fixed(QSizeF())},
        /* SqlTreePopupWidth */ {QMetaType::Int, fixed(300)},
        /* InterfaceTheme */ {QMetaType::Int, fixed(1)},
        /* MapBackgroundColor */ {QMetaType::QColor, fixed(QColor(Qt::white))},
        /* LegendBackgroundColor */ {QMetaType::QColor, fixed(QColor(Qt::white))},
        /* ReportBackgroundColor */ {QMetaType::QColor, fixed(QColor(Qt::white))},
        /* StorePassword */ {QMetaType::Bool, fixed(false)},
        /* SnapToGuidelinesLegend */ {QMetaType::Bool, fixed(false)},
        /* SnapToGuidelinesLayout */ {QMetaType::Bool, fixed(false)},
        /* TableUniqueValuesLimit */ {QMetaType::Int, fixed(1000)},
        /* DisableTabCompression */ {QMetaType::Bool, fixed(false)},
        /* MinTabVersion */ {QMetaType::Int, fixed(300)},
        /* LogLevel */ {QMetaType::Int, fixed(2)},
        /* TableTextFont */ {QMetaType::QFont, fixed(QFont())},
        /* TableTextColor */ {QMetaType::QColor, fixed(QColor(Qt::black))},
        /* TableHeaderFont */ {QMetaType::QFont, fixed(QFont())},
        /* TableHeaderColor */ {QMetaType::QColor, fixed(QColor(Qt::black))},
        /* DefaultCoordSystem */ {QMetaType::QString, fixed(QString())},
        /* PenCatalog */ {QMetaType::QString, styleCatalogue("Pen")},
        /* BrushCatalog */ {QMetaType::QString, styleCatalogue("Brush")},
        /* SymbolCatalog */ {QMetaType::QString, styleCatalogue("CustSymb")},
        /* PenCatalogDefault */ {QMetaType::QString, styleCatalogue("Pen")},
        /* BrushCatalogDefault */ {QMetaType::QString, styleCatalogue("Brush")},
        /* SymbolCatalogDefault */ {QMetaType::QString, styleCatalogue("CustSymb")},
    };
    return entries[key];
}

// A cast can put any number into a Key, and a negative one would index before the table.
// SettingsCount is the number of rows and no setting itself, so the upper bound is exclusive.
bool valid(DefaultSettingsList::Key key)
{
    return key >= 0 && key < DefaultSettingsList::SettingsCount;
}

} // namespace

DefaultSettingsList::DefaultSettingsList() = default;

// Runs the row's function at each call, so the style and cache folders follow the current paths,
// while fixed values come back unchanged. An invalid QVariant means the key is out of range; a
// known key with nothing in it, such as SqlFormLastValues, gives a valid QVariant holding an empty
// map.
QVariant DefaultSettingsList::at(Key key) const
{
    return valid(key) ? entry(key).value() : QVariant();
}

// The text is the enumerator's own spelling, so renaming a key in the header changes what this
// returns.
QString DefaultSettingsList::name(Key key) const
{
    return valid(key) ? QString::fromLatin1(QMetaEnum::fromType<Key>().valueToKey(key)) : QString();
}

// A key out of range counts as not deprecated, so false does not prove that the setting exists.
bool DefaultSettingsList::isDeprecated(Key key) const
{
    return valid(key) && entry(key).deprecated;
}

// UnknownType has two meanings: the key is out of range, or its row declares no type, as with
// UserDataPaths. Callers that must tell these apart cannot do it by the type alone.
int DefaultSettingsList::type(Key key) const
{
    return valid(key) ? entry(key).type : QMetaType::UnknownType;
}

} // namespace norvia
