/*
 * Represents one table on disk as a data source with at most one data object, and creates the
 * files behind a new table. Creation writes a complete set into a temporary directory, moves it
 * over the old files through a TabFileSetReplacement, opens the result and commits only after
 * that. The m_exists flag, set at construction and again after a successful creation, decides
 * whether the source lists a table or offers options for creating one. Creation from JSON builds a
 * schema first and then follows the same path.
 */
#include <norvia/tab/provider/TabDataSource.h>

#include "TabFileSet.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabFileDefinition.h>
#include <norvia/tab/provider/TabSchemaDriver.h>
#include <norvia/tab/provider/TabTable.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/TemporaryDir.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>

#include <stdexcept>

namespace norvia {

namespace {

// The context string is part of the lookup key, so translations of these texts must be filed under
// "TabDataSource".
QString tr(const char *text) { return QCoreApplication::translate("TabDataSource", text); }

// Both sides must exceed zero: a rectangle 360 wide and 0 high fails, as does a null one.
bool positive(const QRectF &rect) { return rect.width() > 0 && rect.height() > 0; }

// Builds the exception and leaves the throw to the caller.
std::logic_error createError(const QFileInfo &file)
{
    return std::logic_error(
        utils::pathOpenError(tr("Не могу создать файл '%1'%2"), file.absoluteFilePath(), QStringLiteral(". ")).toStdString());
}

// The files a new table replaces: its own, and the MAP, ID and index of an
// old table that the new set may lack. A DBF file of that name stays: it may
// belong to a shapefile.
const QStringList &replacedSuffixes()
{
    static const QStringList suffixes{QStringLiteral("tab"), QStringLiteral("dat"), QStringLiteral("map"),
                                      QStringLiteral("id"), QStringLiteral("ind")};
    return suffixes;
}

} // namespace

// The definition must not be null, since its path is read here. That read uses m_definition
// because the parameter has been moved from, so m_definition has to stay declared before m_exists.
// Existence is tested once; files that appear later do not change the flag.
TabDataSource::TabDataSource(std::shared_ptr<dp::FileDefinition> definition, dp::DataProvider *provider, Purpose purpose)
    : dp::DataSource(provider), m_definition(std::move(definition)),
      m_exists(purpose == OpenOrCreate && QFileInfo::exists(m_definition->path()))
{
}

TabDataSource::~TabDataSource() = default;

QString TabDataSource::name() const
{
    // Only the last suffix is cut: "roads.v2.tab" gives "roads.v2".
    return tabFile().completeBaseName();
}

QList<dp::DataObjectDefinitionPtr> TabDataSource::contents() const
{
    if (!m_exists)
        return {};
    return {std::make_shared<dp::NamedObjectDefinition>(name())};
}

QFileInfo TabDataSource::fileBySuffix(const QString &suffix) const
{
    return utils::findExistingFileWithExtension(tabFile(), suffix);
}

std::optional<dp::DataSource::CreationOptions> TabDataSource::dataObjectCreationOptions() const
{
    // A source whose table exists offers no creation; otherwise the caller starts from an empty
    // schema.
    if (m_exists)
        return std::nullopt;
    return CreationOptions{std::make_shared<TabSchemaSpec>(&TabSchemaDriver::instance(), dp::TableSchema())};
}

dbf::DbfSchema TabDataSource::makeDbfSchema(const dp::TableSchema &schema)
{
    dbf::DbfSchema result;
    // Attributes of other kinds get no column in the DAT file.
    for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(schema)) {
        const dbf::DbfColumn column = item.definition->dbfColumn();
        LOG_TRACE() << QStringLiteral("DBF column %1 (%2)").arg(column.descriptor().name()).arg(column.descriptor().length());
        result.append(column);
    }
    return result;
}

dp::DataObjectPtr TabDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &)
{
    // Throws std::bad_weak_ptr for a source no shared pointer holds.
    return std::make_shared<TabTable>(std::static_pointer_cast<TabDataSource>(shared_from_this()));
}

// Returns null for a spec that is not a table schema; every later failure is logged and rethrown
// with its original type.
dp::DataObjectPtr TabDataSource::createDataObject_impl(std::unique_ptr<dp::DataObjectSpec> spec)
{
    auto *tableSpec = dynamic_cast<dp::TableSchemaSpec *>(spec.get());
    if (!tableSpec)
        return nullptr;
    try {
        // Declared first and therefore released last, after the replacement and the staging
        // directory have been cleaned up, also when an exception unwinds the block.
        const TableWriteLock lock(tabFile());
        // Made beside the table, so that putting the files in place is a rename.
        utils::TemporaryDir staging = temporaryDirBeside(tabFile());
        writeFileSet(*tableSpec, staging.dir());
        const QDir target = tabFile().absoluteDir();
        // Listed before any move, because the list also serves below to tell which old files the
        // new set covers.
        const QStringList names = staging.dir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
        TabFileSetReplacement replacement(staging);
        for (const QString &name : names)
            replacement.move(name, QFileInfo(target, name));
        // Old files the new set does not put a file over (a MAP the new set
        // lacks, a name in another letter case) go with the replacement.
        for (const QString &suffix : replacedSuffixes()) {
            const QFileInfo old = tabSetFile(tabFile(), suffix);
            // For a new roads table without a coordinate system, names holds roads.dat and
            // roads.tab. An old roads.map is not among them and is dropped, while an old roads.dat
            // is left to the move that replaces it.
            if (old.isFile() && !names.contains(old.fileName()))
                replacement.drop(old);
        }
        replacement.replace();
        // A table that does not open brings the old files back.
        dp::DataObjectPtr table = openDataObject_impl(nullptr);
        // Must follow the opening, which is the last step that may still call for the old files.
        // The flag is set after it, so a failed creation leaves m_exists as it was.
        replacement.commit();
        m_exists = true;
        return table;
    } catch (const std::exception &e) {
        LOG_ERROR() << e.what();
        throw;
    }
}

// Writes the header, the DAT file and, given a coordinate system, the MAP file into staging under
// their final names, so the caller can move them without renaming. The schema inside spec is
// replaced by its normalized form.
void TabDataSource::writeFileSet(dp::TableSchemaSpec &spec, const QDir &staging) const
{
    const QFileInfo tab = tabFile();
    // Only the file name is taken from the path beside the real table, so the result lies in
    // staging.
    const auto sibling = [&](const char *suffix) {
        return QFileInfo(staging, utils::makeByExtension(tab, utils::makeSensitiveExtension(QLatin1String(suffix), tab.suffix()),
                                                         QString())
                                      .fileName());
    };
    const QFileInfo tabOut(staging, tab.fileName());
    const QFileInfo datOut = sibling("dat");
    const QFileInfo mapOut = sibling("map");

    const dp::TableSchemaDriver &driver = spec.driver() ? *spec.driver() : TabSchemaDriver::instance();
    // Normalized before anything is derived from it, so the header, the DAT columns and the MAP
    // file agree on one schema.
    spec.setSchema(driver.normalizeSchema(spec.schema()));
    const dp::TableSchema schema = spec.schema();
    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
    const dp::GeometryAttributeDefinition *geometry = geometries->empty() ? nullptr : geometries->front().definition;
    // Null both when there is no geometry and when the geometry has no system; the two cases are
    // treated alike from here on.
    const cs::CoordSystemPtr system = geometry ? geometry->coordSystem() : nullptr;

    QTextCodec *codec = spec.codec() ? spec.codec() : QTextCodec::codecForName("Windows-1251");
    TorvelTabFileParser parser;
    // The parser is given the table's final path, while save() below writes to the staged file.
    parser.setTabFile(tab);
    parser.setCodecFile(codec);
    parser.setCodecData(codec);
    const auto tabDefinition = std::dynamic_pointer_cast<TabFileDefinition>(m_definition);
    parser.setVersion(tabDefinition ? tabDefinition->tabVersion() : TabFileDefinition::DefaultTabVersion);
    if (system) {
        parser.setCoordSystemRecord(system);
        LOG_DEBUG() << QStringLiteral("Result CS: %1").arg(parser.coordSystemParams().clause);
    }
    parser.save(schema, tabOut, true);

    QFile datFile(datOut.absoluteFilePath());
    dbf::DbfTable dat(&datFile);
    dat.overrideTextCodec(spec.codec());
    dbf::DbfSchema columns = makeDbfSchema(schema);
    columns.setCodec(codec);
    const bool created = dat.create(columns);
    dat.close();
    // The file error is read after closing, because buffered data may fail to reach the disk only
    // at that moment.
    if (!created || datFile.error() != QFileDevice::NoError)
        throw createError(datOut);

    // The set then has no MAP file, and createDataObject_impl drops an old one.
    if (!system)
        return;
    const QRectF numeric = system->rectNumericOrvex();
    // The system's own numeric range is preferred as bounds; if either side is not positive, the
    // geometry's bounding rectangle takes its place. A non-null system implies a non-null geometry
    // here.
    map::MapWriteFile map(mapOut, system, positive(numeric) ? numeric : geometry->boundingRectF());
    map.open();
    if (!map.close())
        throw createError(mapOut);
}

dp::DataObjectPtr TabDataSource::createDataObjectFromJson_impl(const QString &name, const QJsonValue &attributes)
{
    const TabSchemaDriver &driver = TabSchemaDriver::instance();
    std::unique_ptr<dp::TableSchemaSpec> spec = driver.makeSchemaSpec();
    // writeFileSet normalizes the schema once more, so normalization has to tolerate its own
    // output.
    spec->setSchema(driver.normalizeSchema(dp::TableSchema(driver.makeAttributesFromJson(attributes))));
    dp::DataObjectPtr table = createDataObject_impl(std::move(spec));
    // The name goes to the table object only; the files are named after the source's path.
    if (table)
        table->setName(name);
    return table;
}

} // namespace norvia
