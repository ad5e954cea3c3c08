#include <norvia/ogr/ShpExportTarget.h>

#include <norvia/ogr/OgrErrors.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/BoundedText.h>
#include <norvia/utils/Paths.h>

#include <gdal.h>

#include <QFile>
#include <QTextCodec>

namespace norvia {

namespace {

constexpr int LanguageIdOffset = 29;
constexpr int DbfNameBytes = 10;

// A bare code-page number as other programs write it ("1251", "65001"):
// a Windows code page, as GDAL reads it.
int mibOfCodePageNumber(const QString &line)
{
    bool ok = false;
    const int number = line.toInt(&ok);
    if (!ok || number <= 0)
        return 0;
    if (number == 65001)
        return 106;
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
    while (!cpg.atEnd()) {
        const QString line = QString::fromLatin1(cpg.readLine()).trimmed();
        if (line.isEmpty())
            continue;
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
    return GDALGetMetadata(layer, "SHAPEFILE") != nullptr;
}

} // namespace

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
    if (dbf.size() <= 31 || !dbf.seek(LanguageIdOffset))
        return 0;
    char id = 0;
    if (!dbf.getChar(&id))
        return 0;
    return dbf::DbfTable::languageIdToMIB(uchar(id));
}

int ShpExportTarget::getShapeEncoding(const QFileInfo &shapefile, int defaultMib)
{
    const int mib = getShapeEncoding(shapefile);
    return mib ? mib : defaultMib;
}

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
    gdal::checkOgr(OGR_L_CreateField(layer, field.get(), TRUE));
}

} // namespace norvia
