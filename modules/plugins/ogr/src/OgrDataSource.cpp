/*
 * Opens a vector dataset through GDAL, lists its layers and turns them into tables, schemas and
 * features. Construction opens the dataset first and lists the layers second, and reopening after
 * a rewrite repeats that order. The layer handles belong to the dataset, so the list must be
 * emptied whenever the dataset is closed. Opening a table finds its layer by name and adds a
 * coordinate system where the layer has none. The schema made for a layer yields a plan of field
 * readers, and that plan fills each feature read from it.
 */
#include <norvia/ogr/OgrDataSource.h>

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRenditionAttributeDefinition.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/OverrideTableSchemaDefinition.h>
#include <norvia/utils/Paths.h>

#include <QFile>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <stdexcept>

namespace norvia {

OgrDataSource::OgrDataSource(std::shared_ptr<OgrFileDefinition> definition, dp::DataProvider *provider)
    : dp::DataSource(provider), m_definition(std::move(definition))
{
    // The member is tested, not the parameter, which is empty after the move.
    if (!m_definition)
        throw std::invalid_argument("definition");
    initDataSource(m_definition->path());
    initLayers(dataset());
}

OgrDataSource::~OgrDataSource()
{
    // Handles in the list point into the dataset, so they go before it is closed.
    m_layers.clear();
    m_dataset.reset();
}

void OgrDataSource::initDataSource(const QString &path)
{
    // Forgets the cached driver, so the access mode computed next rests on the file as it is now,
    // also when the source is reopened.
    m_driverKnown = false;
    const dp::AccessMode mode = accessModeImpl();
    const QFileInfo file(path);
    // A geodatabase is a folder that GDAL opens whole: for data/a.gdb/a00000009.gdbtable the path
    // opened is data/a.gdb.
    const QString openPath = utils::hasSuffix(file, QStringLiteral("gdbtable")) ? file.absolutePath() : path;
    // Closed before interrupted rewrites are settled, since settling may replace the very files
    // the old dataset holds open.
    m_dataset.reset();
    // Has to run before the opening, so that GDAL sees a finished file set and not one left
    // halfway. Temporary sources and paths whose parent folder doesn't exist are passed over.
    if (!m_definition->isTemporary() && QFileInfo(file.absolutePath()).isDir())
        settleInterruptedRewrites(file);
    // Update access is asked for only in read-write mode; otherwise GDAL opens the files for
    // reading.
    m_dataset.reset(GDALOpenEx(openPath.toUtf8().constData(),
                               GDAL_OF_VECTOR | (mode == dp::Access_ReadWrite ? GDAL_OF_UPDATE : 0), nullptr, nullptr,
                               nullptr));
    if (!m_dataset) {
        const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
        throw std::runtime_error(tr("Не могу открыть источник данных %1\n%2")
                                     .arg(path, message.isEmpty() ? tr("Неизвестная ошибка") : message)
                                     .toStdString());
    }
    // Decides how commit saves: inside a transaction, or, without direct editing, by rewriting the
    // whole dataset.
    m_transactionSupported = GDALDatasetTestCapability(m_dataset.get(), ODsCTransactions) != 0;
    stampFiles();
}

// Records the state of the files as this source knows them, which a later rewrite compares with
// the disk. The definition's own path comes first, followed by the files GDAL lists that aren't in
// the list yet. A temporary source stamps an empty list. The generation grows with each stamping.
void OgrDataSource::stampFiles()
{
    QStringList files;
    if (!m_definition->isTemporary()) {
        files << fileInfo().absoluteFilePath();
        const handles::CplStringList list(GDALGetFileList(m_dataset.get()));
        for (char **name = list.get(); name && *name; ++name)
            if (const QString listed = QFileInfo(QString::fromUtf8(*name)).absoluteFilePath(); !files.contains(listed))
                files << listed;
    }
    m_filesStamp = utils::FileSetStamp::of(files);
    ++m_filesGeneration;
}

void OgrDataSource::initLayers(GDALDatasetH handle)
{
    m_layers.clear();
    const int count = GDALDatasetGetLayerCount(handle);
    LOG_INFO() << tr("Слоев:%1").arg(count);
    for (int i = 0; i < count; ++i) {
        // A null layer is left out, so a position in m_layers need not equal the GDAL layer index.
        if (OGRLayerH layer = GDALDatasetGetLayer(handle, i))
            m_layers.append({QString::fromUtf8(OGR_L_GetName(layer)), layer});
    }
    // Having no layers is an error only where the path exists on disk. A source with no file
    // behind it may start empty and receive its layers later through
    // createDataObjectFromJson_impl.
    if (count == 0 && QFileInfo::exists(m_definition->path()))
        throw std::runtime_error(tr("Не найдено ни одного слоя").toStdString());
}

// Identifies the driver from the path alone, because the access mode is needed before a dataset is
// open. A null result is cached too, which is why a separate flag and not the handle tells whether
// the search was made.
GDALDriverH OgrDataSource::identifyDriver() const
{
    if (!m_driverKnown) {
        const auto *ogrProvider = qobject_cast<const OgrDataProvider *>(provider());
        const std::vector<const char *> allowed = ogrProvider ? ogrProvider->allowedDrivers() : std::vector<const char *>();
        // GDAL reads the driver list up to a null entry, so allowedDrivers has to end its vector
        // with one. Without an OGR provider the null list lets GDAL try all its drivers.
        m_driver = GDALIdentifyDriverEx(m_definition->path().toUtf8().constData(), 0,
                                        ogrProvider ? allowed.data() : nullptr, nullptr);
        m_driverKnown = true;
    }
    return m_driver;
}

// Narrows the mode in steps: a base mode other than read-write is final, then the driver must be
// on the editable list, and only then does the definition decide. A GeoJSON file ends as read-only
// even if its definition asks for writing, while a GPKG file gets the definition's mode. Temporary
// sources skip the driver test.
dp::AccessMode OgrDataSource::accessModeImpl() const
{
    const dp::AccessMode base = dp::DataSource::accessMode();
    if (base != dp::Access_ReadWrite)
        return base;
    static const QRegularExpression editable(QStringLiteral("^(ESRI Shapefile|SQLite|GPKG)$"));
    GDALDriverH driver = identifyDriver();
    const QString name = driver ? QString::fromUtf8(GDALGetDriverShortName(driver)) : QString();
    if (!m_definition->isTemporary() && !editable.match(name).hasMatch())
        return dp::Access_ReadOnly;
    return m_definition->accessMode();
}

dp::DataSourceDefinitionPtr OgrDataSource::dataSourceDefinition() const
{
    return m_definition;
}

dp::AccessMode OgrDataSource::accessMode() const
{
    return accessModeImpl();
}

QList<dp::DataObjectDefinitionPtr> OgrDataSource::contents() const
{
    QList<dp::DataObjectDefinitionPtr> result;
    for (const auto &layer : m_layers) {
        // With a default system each entry carries it as an override, so a table opened through
        // that entry gets it as well.
        if (const cs::CoordSystemPtr &system = m_definition->defaultCoordSystem()) {
            auto definition = std::make_shared<dp::OverrideTableSchemaDefinition>(layer.first);
            definition->setCoordSystem(system);
            result.append(definition);
        } else {
            result.append(std::make_shared<dp::NamedObjectDefinition>(layer.first));
        }
    }
    return result;
}

bool OgrDataSource::isTemporaryMemory() const
{
    return m_definition->isTemporary();
}

QFileInfo OgrDataSource::fileInfo() const
{
    return QFileInfo(m_definition->path());
}

QTextCodec *OgrDataSource::dataSourceCodec() const
{
    return m_definition->codec();
}

OGRStyleTableH OgrDataSource::styleTable() const
{
    return m_dataset ? GDALDatasetGetStyleTable(dataset()) : nullptr;
}

// Asks the open dataset, unlike identifyDriver, which examines the path; without a dataset the
// name is empty, and isOfDriver is then false for a non-empty name.
QString OgrDataSource::driverName() const
{
    GDALDriverH driver = m_dataset ? GDALGetDatasetDriver(dataset()) : nullptr;
    return driver ? QString::fromUtf8(GDALGetDriverShortName(driver)) : QString();
}

bool OgrDataSource::isOfDriver(const QString &name) const
{
    return driverName().contains(name, Qt::CaseInsensitive);
}

bool OgrDataSource::isDBF() const
{
    return isOfDriver(QStringLiteral("Shapefile")) && utils::hasSuffix(fileInfo(), QStringLiteral("dbf"));
}

OGRLayerH OgrDataSource::getLayerByName(const QString &name) const
{
    for (const auto &layer : m_layers) {
        if (layer.first.compare(name, Qt::CaseInsensitive) == 0)
            return layer.second;
    }
    return nullptr;
}

// Compares against the layer name after makeValidObjectName, for callers that know a layer only by
// its adapted name. If two layers adapt to the same name, the first in the list wins.
OGRLayerH OgrDataSource::getLayerByValidName(const QString &name) const
{
    for (const auto &layer : m_layers) {
        if (dp::DataObject::makeValidObjectName(layer.first).compare(name, Qt::CaseInsensitive) == 0)
            return layer.second;
    }
    return nullptr;
}

// Finds the layer for the definition, completes the definition with the layer's name or a
// coordinate system, and builds the table from it. Definitions of another kind and unknown names
// give null.
dp::DataObjectPtr OgrDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(definition);
    if (!named)
        return nullptr;
    const bool isOverride = dynamic_cast<const dp::OverrideTableSchemaDefinition *>(named.get()) != nullptr;
    // A lone layer is taken without a name, or by an override definition whatever its name, except
    // in KML. With the single layer "roads", an override named "x" opens it, but a plain
    // definition named "x" goes through the lookup and finds nothing.
    const bool onlyLayer = m_layers.size() == 1 && (named->name().isEmpty() || (isOverride && !isKML()));
    OGRLayerH layer = nullptr;
    if (onlyLayer) {
        // The definition takes the layer's name.
        if (isOverride) {
            auto renamed = std::make_shared<dp::OverrideTableSchemaDefinition>(m_layers.front().first);
            renamed->setCoordSystem(static_cast<const dp::OverrideTableSchemaDefinition &>(*named).coordSystem());
            named = renamed;
        } else {
            named = std::make_shared<dp::NamedObjectDefinition>(m_layers.front().first);
        }
        layer = m_layers.front().second;
    } else {
        // The stored name is tried first, so an exact layer isn't hidden by another whose adapted
        // name happens to match.
        layer = getLayerByName(named->name());
        if (!layer)
            layer = getLayerByValidName(named->name());
        if (!layer)
            return nullptr;
    }
    if (auto wrapper = createObjDefWrapper(*named, layer))
        named = wrapper;
    return std::make_shared<OgrTable>(named, this);
}

// Supplies a coordinate system only where none is known. The layer's own system comes first, then
// the one in an override, then the external source, then the definition's default. Null tells the
// caller to keep its definition. Only std::logic_error is turned into a warning; other exceptions
// go on.
std::shared_ptr<dp::NamedObjectDefinition> OgrDataSource::createObjDefWrapper(const dp::NamedObjectDefinition &definition,
                                                                              OGRLayerH layer) const
{
    if (OGR_L_GetSpatialRef(layer))
        return nullptr;
    if (const auto *override = dynamic_cast<const dp::OverrideTableSchemaDefinition *>(&definition);
        override && override->coordSystem())
        return nullptr;
    try {
        cs::CoordSystemPtr system = getOrvexFromExternalSource();
        if (!system)
            system = m_definition->defaultCoordSystem();
        if (!system)
            return nullptr;
        auto wrapper = std::make_shared<dp::OverrideTableSchemaDefinition>(definition.name());
        wrapper->setCoordSystem(system);
        return wrapper;
    } catch (const std::logic_error &e) {
        LOG_WARNING() << "Try to detect CoordSystem:" << e.what();
        return nullptr;
    }
}

// For a shapefile the system is read from the prj file beside it, for MVT it is Web Mercator, and
// other drivers give null. A missing prj file or text the factory rejects also gives null, so the
// caller can fall back to the default system.
cs::CoordSystemPtr OgrDataSource::getOrvexFromExternalSource() const
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (isOfDriver(QStringLiteral("Shapefile"))) {
        QFile prj(utils::makeByExtension(fileInfo(), QStringLiteral("prj"), QString()).filePath());
        if (!prj.open(QIODevice::ReadOnly)) {
            LOG_ERROR() << tr("Ошибка открытия файла");
            return nullptr;
        }
        QByteArray bytes = prj.readAll();
        // Text after the first zero byte is cut off: "GEOGCS[...]" followed by zeros is parsed
        // without them.
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        const QString text = QString::fromUtf8(bytes);
        LOG_INFO() << "From prj esri format file:" << text;
        try {
            return factory ? factory->createFromWkt(text) : nullptr;
        } catch (const std::exception &e) {
            LOG_ERROR() << e.what();
            return nullptr;
        }
    }
    if (isOfDriver(QStringLiteral("MVT")))
        return factory ? factory->coordSystemEpsg3857() : nullptr;
    return nullptr;
}

// Attributes come in a fixed order: geometry, rendition, then the fields as the layer has them.
// coordSystem works both ways: a system passed in is set on the geometry attribute, and an empty
// one receives the system found for the layer.
dp::TableSchema OgrDataSource::getSchemaForLayer(OGRLayerH layer, cs::CoordSystemPtr &coordSystem,
                                                 const QString &geometryName) const
{
    OGRFeatureDefnH layerDefinition = OGR_L_GetLayerDefn(layer);
    const int fieldCount = OGR_FD_GetFieldCount(layerDefinition);
    const OGRwkbGeometryType geometryType = OGR_L_GetGeomType(layer);
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();

    bool withGeometry = geometryType != wkbNone;
    bool withRendition = isKML();
    // MapInfo layers get both special attributes whatever geometry type they report, and
    // latitude/longitude if neither the layer nor the caller supplies a system.
    if (m_dataset && GDALGetDatasetDriver(dataset()) == OGRGetDriverByName("MapInfo File")) {
        withGeometry = withRendition = true;
        if (!OGR_L_GetSpatialRef(layer) && !coordSystem && factory)
            coordSystem = factory->LatLongCoordSystem();
    }

    dp::AttributeList attributes;
    if (withGeometry) {
        std::unique_ptr<OgrGeometryAttributeDefinition> geometry = makeGeometryAttributeDefinition();
        geometry->initForLayer(layer, factory.get());
        if (!geometryName.isEmpty())
            geometry->setName(geometryName);
        if (coordSystem)
            geometry->setCoordSystem(coordSystem);
        else
            coordSystem = geometry->coordSystem();
        attributes.append(dp::AttributeDefinitionPtr(geometry.release()));
    }
    if (withRendition)
        attributes.append(dp::AttributeDefinitionPtr(makeRenditionAttributeDefinition().release()));
    for (int i = 0; i < fieldCount; ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(layerDefinition, i);
        if (!field)
            continue;
        // A column with the rendition name becomes a rendition attribute; the others keep their
        // OGR index i, which differs from the attribute position. Behind a geometry attribute,
        // field 0 is attribute 1.
        if (QString::fromUtf8(OGR_Fld_GetNameRef(field)).compare(OgrRenditionFieldName, Qt::CaseInsensitive) == 0)
            attributes.append(dp::AttributeDefinitionPtr(makeRenditionAttributeDefinition().release()));
        else
            attributes.append(dp::AttributeDefinitionPtr(new OgrSimpleAttributeDefinition(field, i, dataSourceCodec())));
    }
    LOG_INFO() << tr("Атрибутов: %1").arg(attributes.size());
    // Identities let a schema change tell a renamed field from a new one.
    for (auto &attribute : attributes)
        attribute->setId(dp::AttributeDefinition::newId());
    return dp::TableSchema(attributes);
}

std::shared_ptr<dp::Feature> OgrDataSource::featureFromOgr(OGRFeatureH feature, const dp::TableSchema &schema,
                                                           const FieldPlan &plan, const OgrReadContext &context) const
{
    auto result = std::make_shared<dp::Feature>(schema, dp::FeatureId());
    readFeature(feature, *result, plan, context);
    return result;
}

// Fills a feature that may still hold the previous row, so a reader can reuse one object for many
// rows. The plan must have been made from the target's schema, because its positions index
// straight into the value array.
void OgrDataSource::readFeature(OGRFeatureH feature, dp::Feature &target, const FieldPlan &plan,
                                const OgrReadContext &context) const
{
    target.setId(dp::FeatureId(static_cast<qlonglong>(OGR_F_GetFID(feature))));
    // Each field is read into what it gave the last row the feature held;
    // attributes no field fills are emptied, as in a new feature.
    const int count = target.count();
    // Schemas of up to 64 attributes keep these flags on the stack; larger ones allocate.
    QVarLengthArray<bool, 64> filled(count);
    std::fill(filled.begin(), filled.end(), false);
    for (const auto &item : *plan)
        filled[item.position] = true;
    // Values are written past setAttribute, so normalizeValue is called on each of them below to
    // apply the attribute's own rules.
    QVariant *values = target.valuesToDecodeInto();
    for (int i = 0; i < count; ++i)
        if (!filled[i] && values[i].isValid())
            values[i].clear();
    for (const auto &item : *plan) {
        QVariant &value = values[item.position];
        item.definition->readValueInto(feature, context, value);
        if (!target.schema().attribute(item.position).normalizeValue(value)) {
            // What setAttribute would refuse, with its message: the value as read.
            dp::Feature refusing(target.schema(), target.id());
            refusing.setAttribute(item.position, item.definition->readValue(feature, context));
        }
    }
    // As stored: a save writes only what an edit changes afterwards.
    target.resetModified();
}

// Builds the plan and the read context for a single feature. Loops over many rows do better to
// make both once and call the other overload.
std::shared_ptr<dp::Feature> OgrDataSource::featureFromOgr(OGRFeatureH feature, const dp::TableSchema &schema,
                                                           OGRStyleTableH styleTable) const
{
    const OgrReadContext context{isKML(), dataSourceCodec(), styleTable};
    return featureFromOgr(feature, schema, dp::attributePlan<const OgrFieldSupport>(schema), context);
}

std::unique_ptr<OgrGeometryAttributeDefinition> OgrDataSource::makeGeometryAttributeDefinition() const
{
    return std::make_unique<OgrGeometryAttributeDefinition>();
}

std::unique_ptr<OgrRenditionAttributeDefinition> OgrDataSource::makeRenditionAttributeDefinition() const
{
    return std::make_unique<OgrRenditionAttributeDefinition>();
}

} // namespace norvia
