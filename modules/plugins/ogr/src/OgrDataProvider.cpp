/*
 * Prepares GDAL for the provider, keeps a table of the vector drivers it works with, and opens or
 * creates OGR data sources. The table is built in two steps when a provider is constructed: the
 * drivers come from GDAL, then "ogr.xml" adds their descriptions and file suffixes. Recognizing a
 * source and listing the file dialog's categories both work from that table. Opening puts path,
 * codec, access mode and coordinate system into an OgrFileDefinition, from which OgrDataSource is
 * made. The extension creates its provider at the first request, with the data directory taken
 * from Core.
 */
#include <norvia/ogr/OgrDataProvider.h>

#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>

#include <norvia/Core.h>
#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/JsonDataCreationController.h>
#include <norvia/utils/InitializationError.h>
#include <norvia/utils/Paths.h>

#include <cpl_conv.h>
#include <gdal.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <stdexcept>

namespace norvia {

const QString OgrDataProvider::Id = QStringLiteral("OgrDataProvider");

namespace {

// Sorts driver names into three states by the group that matches. The pattern is not anchored, so
// a longer name containing one of the words matches too: "GeoJSONSeq" counts as visible through
// "GeoJSON". A name that matches no group keeps its driver out of the table.
const QRegularExpression &driverPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<visible>(%1))|(?<block>(%2))|(?<hidden>(%3))")
            .arg(QStringLiteral("ESRI Shapefile|LIBKML|OpenFileGDB|GML|GeoJSON|GPX|FlatGeobuf"),
                 QStringLiteral("MapInfo File|SQLite|GPKG"), QStringLiteral("MVT")));
    return pattern;
}

// Formats ranked for the file dialog's short list; the rest rank 5.
int extensionRank(const QString &suffix)
{
    static const std::pair<const char *, int> ranks[] = {{"fgb", 4}, {"geojson", 3}, {"gml", 0}, {"gpx", 2}, {"kml", 1}};
    for (const auto &[name, rank] : ranks) {
        if (suffix.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return rank;
    }
    return 5;
}

// A format with a file category of its own. The category exists only if mainSuffix is among the
// drivers' suffixes. The second suffix is looked up there as well, but the replacement, where
// there is one, is what the category shows.
struct NamedCategory
{
    const char *description;
    const char *mainSuffix;
    const char *secondSuffix;
    const char *replacement;
};

const NamedCategory namedCategories[] = {
    {"ESRI Shapefiles", "shp", "shz", nullptr},
    {"ESRI Geodatabase", "gdbtable", "zip", "gdb.zip"},
};

// For texts translated in the "QObject" context instead of the provider's own.
QString trObject(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

OgrDataProvider::OgrDataProvider(const Core *core, QObject *parent) : FileDataProviderWithExportSupport(parent)
{
    init(QDir(core->pathSettings()->validDataDir()));
}

OgrDataProvider::OgrDataProvider(const QDir &dataDir, QObject *parent) : FileDataProviderWithExportSupport(parent)
{
    init(dataDir);
}

void OgrDataProvider::setCustomSettings()
{
    // The option belongs to GDAL as a whole, so it holds for other users of GDAL in the process
    // too, not just for this provider.
    CPLSetConfigOption("SHAPE_ENCODING", "");
}

// Called by both constructors. A missing or unreadable "ogr.xml" throws, so no provider comes into
// being without it.
void OgrDataProvider::init(const QDir &dataDir)
{
    setCustomSettings();
    GDALAllRegister();

    std::vector<DriverEntry> drivers;
    // OGR counts and indexes its drivers by walking all of GDAL's: one walk
    // here, not two per driver.
    const int count = GDALGetDriverCount();
    for (int i = 0; i < count; ++i) {
        GDALDriverH any = GDALGetDriver(i);
        // Raster-only drivers are passed over.
        if (!GDALGetMetadataItem(any, GDAL_DCAP_VECTOR, nullptr))
            continue;
        OGRSFDriverH driver = OGRGetDriverByName(GDALGetDriverShortName(any));
        if (!driver)
            continue;
        const QRegularExpressionMatch match = driverPattern().match(QString::fromUtf8(OGR_Dr_GetName(driver)));
        if (!match.hasMatch())
            continue;
        // One of the three groups has matched at this point, so a driver that is neither visible
        // nor blocked is hidden.
        const DriverState state = !match.captured(QStringLiteral("visible")).isEmpty() ? Visible
                                  : !match.captured(QStringLiteral("block")).isEmpty() ? Block
                                                                                        : Hidden;
        DriverEntry entry{driver, state, match.captured(0), {}};
        // A driver found again replaces its entry, which keeps one entry per driver for the
        // lookups by handle below.
        const auto same = std::find_if(drivers.begin(), drivers.end(), [&](const DriverEntry &e) { return e.driver == driver; });
        if (same != drivers.end())
            *same = std::move(entry);
        else
            drivers.push_back(std::move(entry));
    }
    // The table has to be in place before the XML is read, since each element is matched to its
    // entry there.
    m_drivers = std::move(drivers);

    QFile file(dataDir.filePath(QStringLiteral("ogr.xml")));
    if (!file.exists())
        throw err::CouldNotInitializeObject(Id, tr("Файл '%1' не существует").arg(file.fileName()));
    if (!file.open(QIODevice::ReadOnly))
        throw err::CouldNotInitializeObject(Id, tr("Не могу открыть файл '%1': ошибка %2").arg(file.fileName(), file.errorString()));
    QDomDocument document;
    document.setContent(&file);
    file.close();
    // Only elements directly below the root count. One that names a driver outside the table is
    // ignored. A driver without an element keeps an empty suffix list, so no file is matched to it
    // by suffix. If two elements name the same driver, the later one wins.
    for (QDomElement element = document.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        if (element.nodeName() != QLatin1String("ogr"))
            continue;
        OGRSFDriverH driver = OGRGetDriverByName(element.attribute(QStringLiteral("name")).toUtf8().constData());
        const auto entry = std::find_if(m_drivers.begin(), m_drivers.end(), [&](const DriverEntry &e) { return e.driver == driver; });
        if (!driver || entry == m_drivers.end())
            continue;
        entry->description = element.attribute(QStringLiteral("description"));
        // "a;b" gives the two suffixes "a" and "b".
        entry->extensions = element.attribute(QStringLiteral("extensions")).split(QLatin1Char(';'));
    }
}

QString OgrDataProvider::displayDescription() const
{
    return tr("Векторный провайдер OGR");
}

// A list ended by a null pointer, the form in which GDAL takes allowed driver names. Blocked
// drivers are included: that state matters for recognizing files and for the dialog. The strings
// belong to the drivers.
std::vector<const char *> OgrDataProvider::allowedDrivers() const
{
    std::vector<const char *> names;
    names.reserve(m_drivers.size() + 1);
    for (const DriverEntry &entry : m_drivers)
        names.push_back(OGR_Dr_GetName(entry.driver));
    names.push_back(nullptr);
    return names;
}

dp::OpeningStatus OgrDataProvider::identifyJson_impl(const dp::JsonDefinition &definition) const
{
    const QString source = dp::JsonController::source(definition);
    // A request to create data without naming a source means a data source in memory, which needs
    // no file and no settings.
    if (dp::JsonDataCreationController::create(definition, false) && source.isEmpty())
        return dp::Opening_Accepted;

    const QFileInfo file(source);
    const QString suffix = file.suffix();
    // Blocked drivers are skipped here, so a suffix listed only for them is judged by the base
    // class below, like an unknown one.
    const auto entry = std::find_if(m_drivers.begin(), m_drivers.end(), [&](const DriverEntry &e) {
        return e.state != Block && e.extensions.contains(suffix, Qt::CaseInsensitive);
    });
    // Files of hidden drivers open without the question about settings.
    if (entry != m_drivers.end() && entry->state == Hidden)
        return dp::Opening_Accepted;
    if (entry == m_drivers.end()) {
        // A file geodatabase is a directory, so it is recognized by its name before the base class
        // is asked.
        if (file.isDir() && source.endsWith(QLatin1String(".gdb"), Qt::CaseInsensitive))
            return dp::Opening_Accepted;
        if (FileDataProvider::identifyJson_impl(definition) == dp::Opening_Refused)
            return dp::Opening_Refused;
    }
    if (utils::hasSuffix(file, QStringLiteral("gdbtable")))
        return dp::Opening_Accepted;
    // For these formats a given coordinate system is enough. Without one they fall through to the
    // last line, where the codec decides.
    if (utils::hasSuffix(file, QStringList{QStringLiteral("json"), QStringLiteral("geojson"), QStringLiteral("gml")})
        && !dp::JsonController::prj(definition).isEmpty())
        return dp::Opening_Accepted;
    // Whatever gets this far can be opened, but without a codec the user is asked for settings
    // first.
    return dp::JsonController::codec(definition).isEmpty() ? dp::Opening_NeedsSettings : dp::Opening_Accepted;
}

dp::FileCategoriesList OgrDataProvider::fileTypeCategories() const
{
    const auto prototype = std::make_shared<const OgrFileDefinition>(QString());
    // `all` holds the suffixes that no category has claimed yet. Named categories take theirs out,
    // and the rest goes to the category of other formats.
    QStringList all;
    QStringList visible;
    for (const DriverEntry &entry : m_drivers) {
        if (entry.state == Block)
            continue;
        all += entry.extensions;
        if (entry.state == Visible)
            visible += entry.extensions;
    }

    dp::FileCategoriesList categories;
    for (const NamedCategory &row : namedCategories) {
        const QString main = QString::fromLatin1(row.mainSuffix);
        if (!all.removeOne(main))
            continue;
        QStringList suffixes{main};
        QStringList preferred{main};
        // For the geodatabase row, a listed "zip" is taken out of `all` and "gdb.zip" is shown
        // instead, so the category does not claim every archive.
        if (all.removeOne(QString::fromLatin1(row.secondSuffix))) {
            suffixes.append(QString::fromLatin1(row.replacement ? row.replacement : row.secondSuffix));
            preferred.append(suffixes.last());
        }
        dp::FileCategory category({}, QString::fromLatin1(row.description), prototype);
        category.setExtensions(suffixes, preferred);
        categories.append(category);
    }

    // Orders by rank, then by length, then alphabetically. The ranked suffixes come out as gml,
    // kml, gpx, geojson, fgb, with everything of rank 5 behind them.
    std::stable_sort(visible.begin(), visible.end(), [](const QString &a, const QString &b) {
        const int rankA = extensionRank(a);
        const int rankB = extensionRank(b);
        if (rankA != rankB)
            return rankA < rankB;
        if (a.size() != b.size())
            return a.size() < b.size();
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // Cutting at the first suffix of rank 5 works only because the list is sorted by rank. If
    // there is none, nothing is erased.
    const auto firstUnranked = std::find_if(visible.begin(), visible.end(), [](const QString &s) { return extensionRank(s) == 5; });
    visible.erase(firstUnranked, visible.end());

    dp::FileCategory others({}, tr("Другие векторные форматы"), prototype);
    others.setExtensions(all, visible);
    categories.append(others);
    categories.append(dp::FileCategory({QStringLiteral("dbf")}, tr("Таблицы %0").replace(QLatin1String("%0"), QLatin1String("DBF")), prototype));
    for (dp::FileCategory &category : categories)
        category.setProvider(const_cast<OgrDataProvider *>(this));
    return categories;
}

dp::DataSourcePtr OgrDataProvider::openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition)
{
    auto ogrDefinition = std::dynamic_pointer_cast<OgrFileDefinition>(definition);
    // A definition of another kind is answered with null, not with an exception.
    if (!ogrDefinition)
        return nullptr;
    return std::make_shared<OgrDataSource>(ogrDefinition, this);
}

dp::DataSourcePtr OgrDataProvider::openJson_impl(const dp::JsonDefinition &definition)
{
    auto fileDefinition = std::make_shared<OgrFileDefinition>(dp::JsonController::source(definition));
    const QString codec = dp::JsonController::codec(definition);
    if (!codec.isEmpty())
        fileDefinition->setCodec(QTextCodec::codecForName(codec.toUtf8()));
    fileDefinition->setAccessMode(dp::JsonController::accessMode(definition));
    const QString prj = dp::JsonController::prj(definition);
    if (!prj.isEmpty()) {
        // Without a coordinate system factory the given system is ignored. Otherwise the string is
        // first tried in its tagged form, then as plain PRJ text.
        if (const auto factory = cs::OrvexFactory::defaultOrvexFactory()) {
            cs::CoordSystemPtr system = factory->createFromTaggedString(prj);
            fileDefinition->setDefaultCoordSystem(system ? system : factory->createFromPrj(prj));
        }
    }
    return std::make_shared<OgrDataSource>(fileDefinition, this);
}

dp::DataSourcePtr OgrDataProvider::createDataSourceFromJson(const dp::JsonDefinition &definition)
{
    if (dp::JsonController::source(definition).isEmpty())
        return createMemoryDataSource();
    return createDataSource(std::make_shared<OgrFileDefinition>(dp::JsonController::source(definition)));
}

std::shared_ptr<OgrDataSource> OgrDataProvider::createMemoryDataSource()
{
    OGRSFDriverH driver = OGRGetDriverByName("SQLite");
    if (!driver)
        throw std::logic_error(trObject("Не загружен драйвер SQLite для создания временных таблиц").toStdString());
    auto definition = std::make_shared<OgrFileDefinition>(OgrFileDefinition::memory());
    OGRDataSourceH created = OGR_Dr_CreateDataSource(driver, definition->path().toUtf8().constData(), nullptr);
    if (!created)
        throw std::logic_error(trObject("Не удалось создать источник данных OGR в памяти").toStdString());
    // The codec is set before the source is made from this definition.
    definition->setCodecByName("UTF-8");
    std::shared_ptr<OgrDataSource> source;
    // The creating handle stays open until OgrDataSource has been constructed, because a SQLite
    // database held in memory vanishes with its last connection. It is released on both ways out,
    // and a failure is passed on to the caller.
    try {
        source = std::make_shared<OgrDataSource>(definition, this);
    } catch (...) {
        OGR_DS_Destroy(created);
        throw;
    }
    OGR_DS_Destroy(created);
    return source;
}

// Makes an empty definition, without a path, for this provider's own type name; other names give
// null.
std::shared_ptr<dp::DataSourceDefinition> OgrDataProvider::createDataSourceDefinition(const QString &typeName)
{
    if (typeName == OgrFileDefinition::TypeName)
        return std::make_shared<OgrFileDefinition>(QString());
    return nullptr;
}

OgrDataProviderExtension::OgrDataProviderExtension()
{
    // The callback takes the data directory once Core is available. A provider made earlier would
    // look for "ogr.xml" in whatever directory m_dir then held.
    dependencyManager()->addDependency(&Core::staticMetaObject, QString::fromLatin1(Core::staticMetaObject.className()),
                                       [this](QObject *object) {
                                           if (auto *core = qobject_cast<Core *>(object))
                                               m_dir = QDir(core->pathSettings()->validDataDir());
                                       });
}

OgrDataProviderExtension::~OgrDataProviderExtension() = default;

OgrDataProvider *OgrDataProviderExtension::createProvider() const
{
    return new OgrDataProvider(m_dir);
}

// Creates the provider on first use and keeps ownership of it. Callers have to expect null, which
// is the answer while creation fails.
dp::DataProvider *OgrDataProviderExtension::provider()
{
    // A failed attempt (no "ogr.xml") is logged; a later call tries again.
    if (!m_provider) {
        try {
            m_provider.reset(createProvider());
        } catch (const std::exception &e) {
            LOG_ERROR() << e.what();
        }
    }
    return m_provider.get();
}

void OgrDataProviderExtension::onResolved()
{
    // m_dir must already be set from Core here, as the cache path is built from it.
    DataProviderExtension::onResolved();
    // GDAL 3.6 reads no such option; the folder is named for GDALs that cache spatial references.
    const QString cache = utils::addSeparator(m_dir.absolutePath()) + QStringLiteral("gdal/srs_cache");
    CPLSetConfigOption("OSR_SRS_CACHE_DIRECTORY", cache.toLocal8Bit().constData());
}

} // namespace norvia
