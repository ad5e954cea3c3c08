/*
 * Writes features to ESRI shapefiles through GDAL, and works out the text encoding that an
 * existing shapefile declares. Output is built in a temporary directory beside the target, with a
 * separate shapefile for each geometry kind met, and finish() closes it and hands it over to the
 * target's directory. write() splits collections into parts, converts each geometry and passes it
 * to writeRecord(), which gets the matching layer from layerFor(). Schema and codec are read when
 * a layer is created, so both have to be set before the first record. A ".tab" found beside a
 * ".shp" target is rewritten last.
 */
#include <norvia/ogr/ShpExportTarget.h>

#include <norvia/ogr/OgrErrors.h>
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/OgrTabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/TempFileCleanup.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/BoundedText.h>
#include <norvia/utils/Paths.h>

#include <gdal.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>

#include <stdexcept>

namespace norvia {

namespace {

// Position in the DBF header of the one-byte language driver id, which names the table's code
// page.
constexpr int LanguageIdOffset = 29;
constexpr int DbfNameBytes = 10;

// A bare code-page number as other programs write it ("1251", "65001"):
// a Windows code page, as GDAL reads it.
int mibOfCodePageNumber(const QString &line)
{
    bool ok = false;
    const int number = line.toInt(&ok);
    // Text that is no positive number gives 0, which sends mibOfCpg() on to try the line as a
    // codec name.
    if (!ok || number <= 0)
        return 0;
    // 65001 is the Windows code page number of UTF-8, and 106 is the MIB number of UTF-8.
    if (number == 65001)
        return 106;
    // A code page may be known under just one of these spellings: 866 is tried as windows-866,
    // CP866 and IBM866 in turn, and the first with a codec wins.
    for (const QString &name : {QStringLiteral("windows-%1"), QStringLiteral("CP%1"), QStringLiteral("IBM%1")}) {
        if (const QTextCodec *codec = QTextCodec::codecForName(name.arg(number).toLatin1()))
            return codec->mibEnum();
    }
    return 0;
}

// -1: the ".cpg" names nothing and the DBF decides.
int mibOfCpg(const QFileInfo &shapefile)
{
    QFile cpg(utils::findExistingFileWithExtension(shapefile, QStringLiteral("cpg")).filePath());
    if (!cpg.open(QIODevice::ReadOnly))
        return -1;
    // Blank lines and lines that nothing recognises are passed over, so the first usable line
    // decides.
    while (!cpg.atEnd()) {
        const QString line = QString::fromLatin1(cpg.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        // "LDID/87" leaves 87, a language id of the same kind as the one in the DBF header. Later
        // lines are not looked at.
        if (line.startsWith(QLatin1String("LDID/")) || line.startsWith(QLatin1String("ldid/")))
            return dbf::DbfTable::languageIdToMIB(line.mid(5).toInt());
        if (const int mib = mibOfCodePageNumber(line))
            return mib;
        if (const QTextCodec *codec = QTextCodec::codecForName(line.toLatin1()))
            return codec->mibEnum();
    }
    return -1;
}

bool isShapefileLayer(OGRLayerH layer)
{
    // The shapefile driver offers a SHAPEFILE metadata domain on its layers, so its presence tells
    // the driver without a look at the data set.
    return GDALGetMetadata(layer, "SHAPEFILE") != nullptr;
}

} // namespace

// Gives 0 when no encoding is known. A DBF that is missing or cannot be opened gives 0 even where
// a ".cpg" exists; otherwise the ".cpg" goes before the language id in the DBF header.
int ShpExportTarget::getShapeEncoding(const QFileInfo &shapefile)
{
    const QFileInfo dbfInfo = utils::findExistingFileWithExtension(shapefile, QStringLiteral("dbf"));
    const QString dbfPath = dbfInfo.canonicalFilePath();
    if (dbfPath.isEmpty())
        return 0;
    QFile dbf(dbfPath);
    if (!dbf.open(QIODevice::ReadOnly))
        return 0;
    const int declared = mibOfCpg(shapefile);
    if (declared >= 0)
        return declared;
    // A DBF header takes at least 32 bytes, so a shorter file has no whole header to read the id
    // from.
    if (dbf.size() <= 31 || !dbf.seek(LanguageIdOffset))
        return 0;
    char id = 0;
    if (!dbf.getChar(&id))
        return 0;
    // Plain char may be signed: without the cast an id of 0xC9 would arrive as -55 instead of 201.
    return dbf::DbfTable::languageIdToMIB(uchar(id));
}

// The default replaces only a result of 0, the unknown encoding.
int ShpExportTarget::getShapeEncoding(const QFileInfo &shapefile, int defaultMib)
{
    const int mib = getShapeEncoding(shapefile);
    return mib ? mib : defaultMib;
}

// The length limit applies to shapefile layers alone. Other layers get the whole name, in the
// codec's bytes or, without a codec, in UTF-8.
void ShpExportTarget::createField(OGRLayerH layer, const OgrSimpleAttributeDefinition &definition, QTextCodec *codec)
{
    // The shapefile driver cuts names at 10 bytes, even inside a character.
    const QByteArray name = isShapefileLayer(layer) ? utils::fromUnicode(definition.name(), DbfNameBytes, codec)
                            : codec                 ? codec->fromUnicode(definition.name())
                                                    : definition.name().toUtf8();
    const handles::OgrFieldDefn field(OGR_Fld_Create(name.constData(), definition.ogrFieldType()));
    OGR_Fld_SetSubType(field.get(), definition.ogrFieldSubType());
    OGR_Fld_SetWidth(field.get(), definition.length());
    OGR_Fld_SetPrecision(field.get(), definition.precision());
    gdal::resetError();
    // TRUE lets the driver adapt a definition it cannot store exactly instead of refusing the
    // field.
    gdal::checkOgr(OGR_L_CreateField(layer, field.get(), TRUE));
}

// Turns Qt's codec names into the CP form for GDAL's ENCODING option: windows-1251 becomes CP1251
// and IBM866 becomes CP866, while UTF-8 passes unchanged.
QByteArray ShpExportTarget::gdalEncodingName(const QTextCodec &codec)
{
    const QByteArray name = codec.name();
    if (name.startsWith("windows-"))
        return "CP" + name.mid(8);
    if (name.startsWith("IBM"))
        return "CP" + name.mid(3);
    return name;
}

ShpExportTarget::ShpExportTarget(const QFileInfo &target, const cs::CoordSystemPtr &coordSystem)
    : m_target(target), m_codec(QTextCodec::codecForName("UTF-8")), m_coordSystem(coordSystem)
{
    if (!utils::hasSuffix(target, QStringList{QStringLiteral("shp"), QStringLiteral("shz")}))
        throw std::invalid_argument(target.fileName().toStdString());
    const QFileInfo tab = utils::findExistingFileWithExtension(target, QStringLiteral("tab"));
    // Otherwise the path stays empty, which finish() takes as having no wrapper to rewrite.
    if (utils::hasSuffix(target, QStringLiteral("shp")) && tab.exists())
        m_tabWrapper = tab;
    m_directory = utils::TemporaryDir(QDir(target.absolutePath()), utils::TemporaryDir::Remove);
    if (!m_directory.isValid())
        throw err::FileError(QCoreApplication::translate("QObject", "Не удалось создать временный каталог рядом с файлом '%1'")
                                 .arg(target.absoluteFilePath()));
    if (coordSystem)
        m_srs = coordSystem->copyOgrSpatialReference();
    CPLErrorReset();
    // A data set on the directory: every layer becomes a shapefile of its own name.
    m_dataset.reset(GDALCreate(GDALGetDriverByName("ESRI Shapefile"), m_directory.path().toUtf8().constData(), 0, 0, 0,
                               GDT_Unknown, nullptr));
    if (!m_dataset)
        throw std::runtime_error(CPLGetLastErrorMsg());
}

ShpExportTarget::~ShpExportTarget() = default;

void ShpExportTarget::setTextCodec(QTextCodec *codec)
{
    // Counts for layers created and values written from here on; a layer that already exists keeps
    // the ENCODING it was created with.
    m_codec = codec;
}

void ShpExportTarget::setSchema(const dp::TableSchema &schema)
{
    m_schema = schema;
}

// Finds or creates the layer for one geometry type. For roads.shp the first layer is named roads
// whatever its type, and a later polygon layer roads_MULTIPOLYGON. Later calls find that one by
// name, while the first has no type word in its name and is recognised by its geometry type.
OGRLayerH ShpExportTarget::layerFor(const QByteArray &typeWord, OGRwkbGeometryType type)
{
    const QByteArray base = m_target.completeBaseName().toUtf8();
    const QByteArray name = m_first ? base + '_' + typeWord : base;
    if (m_first) {
        if (OGRLayerH found = GDALDatasetGetLayerByName(m_dataset.get(), name.constData()))
            return found;
        // The first shapefile's type word names no other.
        if (OGR_L_GetGeomType(m_first) == type || (OGR_L_GetGeomType(m_first) == wkbPoint && typeWord == "POINT"))
            return m_first;
    }
    handles::CplStringList options;
    // Passing a null list makes CSLSetNameValue allocate one, which the options handle then owns.
    // Without a codec the option is left out and the driver's default applies.
    if (m_codec)
        options.reset(CSLSetNameValue(nullptr, "ENCODING", gdalEncodingName(*m_codec).constData()));
    CPLErrorReset();
    OGRLayerH layer = GDALDatasetCreateLayer(m_dataset.get(), name.constData(), m_srs.get(), type, options.get());
    if (!layer)
        throw std::runtime_error(CPLGetLastErrorMsg());
    // Fields have to exist before a record is made from the layer's definition, and every layer
    // gets the same ones, so a record's attributes fit whichever layer its geometry selects.
    for (const auto &item : *dp::attributePlan<OgrSimpleAttributeDefinition>(m_schema))
        createField(layer, *item.definition, m_codec);
    if (!m_first)
        m_first = layer;
    m_last = layer;
    return layer;
}

void ShpExportTarget::writeRecord(const dp::Feature &feature, OGRGeometryH geometry)
{
    OGRLayerH layer = nullptr;
    if (!geometry) {
        // A record without geometry fits a shapefile of any type, so it joins the first layer; a
        // point layer is created only when there is none yet.
        layer = m_first ? m_first : layerFor("POINT", wkbPoint);
    } else {
        const OGRwkbGeometryType type = OGR_G_GetGeometryType(geometry);
        // A shapefile has one kind for single and multiple lines and one for single and multiple
        // polygons, so each pair shares a layer instead of being split over two.
        if (type == wkbLineString || type == wkbMultiLineString)
            layer = layerFor("MULTILINESTRING", wkbMultiLineString);
        else if (type == wkbPolygon || type == wkbMultiPolygon)
            layer = layerFor("MULTIPOLYGON", wkbMultiPolygon);
        else
            layer = layerFor(OGR_G_GetGeometryName(geometry), type);
    }
    const handles::OgrFeature record(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    const OgrWriteContext context{layer, m_geos.get()};
    for (const auto &item : *dp::attributePlan<OgrSimpleAttributeDefinition>(m_schema))
        item.definition->writeValue(context, record.get(), m_codec, feature.getAttribute(item.position));
    // A refused geometry is only logged. The record is still created below and keeps its
    // attributes.
    if (geometry && OGR_F_SetGeometry(record.get(), geometry) != OGRERR_NONE)
        LOG_ERROR() << QCoreApplication::translate("QObject", "Неподдерживаемый тип геометрии");
    CPLErrorReset();
    if (OGR_L_CreateFeature(layer, record.get()) != OGRERR_NONE)
        throw std::runtime_error(CPLGetLastErrorMsg());
}

void ShpExportTarget::writeNull(const dp::Feature &feature)
{
    writeRecord(feature, nullptr);
}

void ShpExportTarget::writeSchema()
{
    // An export without records still leaves a shapefile that carries the fields.
    if (!m_first)
        layerFor("POINT", wkbPoint);
}

void ShpExportTarget::write(const dp::Feature &feature, const geometry::Geometry *geometry)
{
    CPLErrorReset();
    if (!geometry) {
        writeNull(feature);
        return;
    }
    // Each part becomes a record of its own with the same attributes, and nested collections
    // unfold through the recursion. A part that fails is logged and the rest go on, whereas a
    // failing single geometry throws to the caller.
    if (const auto *collection = dynamic_cast<const geometry::MultiGeometryImpl *>(geometry)) {
        for (int i = 0; i < collection->count(); ++i) {
            try {
                write(feature, collection->geometryAt(i));
            } catch (const std::exception &e) {
                LOG_ERROR() << e.what();
            }
        }
        return;
    }
    // Created with the first geometry and kept for the later ones, since each conversion and
    // writeRecord() use the same context.
    if (!m_geos)
        m_geos = ogr_geos::createContext();
    handles::SharedOgrGeometry converted;
    try {
        converted = OgrGeometryAttributeDefinition::ogrGeometry(*geometry, m_geos.get());
    } catch (const std::runtime_error &e) {
        // The handle stays empty after a failed conversion, so the row is written below with its
        // attributes and no geometry.
        LOG_ERROR() << e.what();
    }
    writeRecord(feature, converted.get());
}

void ShpExportTarget::finish()
{
    // The data set is released further down, so a second call does nothing.
    if (!m_dataset)
        return;
    // Closing through the handle reports no error here, so pending writes are forced out first,
    // while a failure can still be thrown and before anything reaches the target's directory.
    for (int i = 0; i < GDALDatasetGetLayerCount(m_dataset.get()); ++i)
        if (OGR_L_SyncToDisk(GDALDatasetGetLayer(m_dataset.get(), i)) != OGRERR_NONE)
            throw std::runtime_error(CPLGetLastErrorMsg());
    // Name and fields are collected while the data set is open, because the layer and its
    // definition belong to it. After the reset m_last is a dangling handle, good only for the null
    // test below.
    std::vector<std::unique_ptr<OgrSimpleAttributeDefinition>> fields;
    QString lastName;
    if (m_last) {
        lastName = QString::fromUtf8(OGR_L_GetName(m_last));
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(m_last);
        for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
            auto field = std::make_unique<OgrSimpleAttributeDefinition>(OGR_FD_GetFieldDefn(defn, i), i, m_codec);
            if (field->name().compare(OgrRenditionFieldName, Qt::CaseInsensitive) != 0)
                fields.push_back(std::move(field));
        }
    }
    // Closing comes before the hand-over, as the driver completes and releases its files only
    // then.
    m_dataset.reset();
    utils::TempFileCleanup(m_directory.dir(), m_target.absoluteDir()).execute();
    if (m_last && !m_tabWrapper.filePath().isEmpty() && m_tabWrapper.exists())
        rewriteTabWrapper(QFileInfo(m_target.absoluteDir(), lastName + QStringLiteral(".shp")), fields);
}

void ShpExportTarget::rewriteTabWrapper(const QFileInfo &shapefile,
                                        const std::vector<std::unique_ptr<OgrSimpleAttributeDefinition>> &fields) const
{
    auto plan = std::make_shared<std::vector<dp::AttributePlanItem<OgrSimpleAttributeDefinition>>>();
    // Positions count the fields kept, not the layer's own: if the layer's field 1 was left out,
    // its fields 0 and 2 get positions 0 and 1. The plan holds bare pointers, so the caller's list
    // has to outlive it.
    for (const auto &field : fields)
        plan->push_back({int(plan->size()), field.get()});
    OgrTabFileParser parser(m_codec);
    parser.setTabFile(m_tabWrapper);
    parser.setExternalFile(shapefile);
    OgrTabFileParser::writeFile(m_tabWrapper, [&](QTextStream &stream) { parser.saveShpTab(stream, m_coordSystem, plan); });
}

} // namespace norvia
