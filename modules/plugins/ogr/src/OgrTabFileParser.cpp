/*
 * Writes the text headers of TAB tables over data held in other formats: FME, DBF and shapefile. A
 * save method first prints the shared header with its field list, then points to the data by an
 * external file line, by metadata, or by both. The codecs given at construction decide the charset
 * and the least version; tabFile and externalFile have to be set before saving, as the written
 * paths are worked out from them. writeFile supplies the stream and puts the finished file in
 * place.
 */
#include <norvia/ogr/OgrTabFileParser.h>

#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/render/TabCoordSystemRecord.h>

#include <norvia/utils/Paths.h>

#include <QDir>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <stdexcept>

namespace norvia {

namespace {

QVector<dp::TabField> tabFields(const OgrTabFileParser::Plan &plan)
{
    QVector<dp::TabField> fields;
    // A null plan gives no fields, and the header then says "Fields 0".
    if (plan) {
        for (const auto &item : *plan)
            fields.append(dp::TabField::fromAttribute(*item.definition));
    }
    return fields;
}

OgrTabFileParser::Plan simpleAttributes(const OgrTable &table)
{
    return dp::attributePlan<OgrSimpleAttributeDefinition>(table.tableSchema());
}

// The source file as the header names it: relative to the TAB file's folder,
// absolute when that folder is a root.
QString datasetPath(const QFileInfo &tabFile, const QString &source)
{
    const QDir dir = tabFile.absoluteDir();
    // For a TAB in D:/maps, D:/data/a.kml becomes ../data/a.kml.
    return dir.isRoot() ? source : dir.relativeFilePath(source);
}

} // namespace

OgrTabFileParser::OgrTabFileParser(QTextCodec *codec)
{
    setCodecFile(codec);
    setCodecData(codec);
    const QString charset = tabCharset(codecFile());
    // Either Unicode charset needs version 1520 at least; qMax leaves a higher version as it is.
    if (charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
        || charset.compare(QLatin1String("UTF-16"), Qt::CaseInsensitive) == 0)
        setVersion(qMax(version(), 1520));
}

QString OgrTabFileParser::charsetDeclarationInTab() const
{
    return tabCharset(codecData());
}

void OgrTabFileParser::saveTabHeader(QTextStream &stream, const QVector<dp::TabField> &fields, const QString &type) const
{
    // Set before the first write: QTextStream encodes with the codec it has at that moment, and
    // puts a byte order mark only at the start of Unicode output.
    stream.setCodec(codecFile());
    stream.setGenerateByteOrderMark(true);
    printHeaderBlock(stream);
    stream << " Type " << type << " Charset \"" << charsetDeclarationInTab() << "\"\n";
    stream << " Fields " << fields.size() << "\n";
    for (const dp::TabField &field : fields)
        stream << "  " << field.toString(dp::TabField::Plain) << ";\n";
}

void OgrTabFileParser::saveTabHeader(QTextStream &stream, const Plan &plan, const QString &type) const
{
    saveTabHeader(stream, tabFields(plan), type);
}

void OgrTabFileParser::saveFME(QTextStream &stream, const OgrTable *table, const QString &format)
{
    if (!table)
        return;
    saveTabHeader(stream, simpleAttributes(*table), QStringLiteral("FME"));
    if (const cs::CoordSystemPtr system = table->coordSystem())
        render::orvexToMetadata(system, *this);
    // Metadata collects in this object, so these keys too have to be set before the block is
    // printed.
    setMetadata(dp::TabMetaKey::Fme, QLatin1String(""));
    setMetadata(dp::TabMetaKey::FmeFormat, format);
    setMetadata(dp::TabMetaKey::FmeTable, table->name());
    setMetadata(dp::TabMetaKey::FmeDataset, datasetPath(tabFile(), table->sourcefilePath()));
    printMetadataBlock(stream);
}

void OgrTabFileParser::saveDBF(QTextStream &stream, const OgrTable *table) const
{
    if (!table)
        return;
    saveTabHeader(stream, simpleAttributes(*table), QStringLiteral("DBF"));
    dp::printExternalFileName(stream, tabFile().absolutePath(), externalFile().absoluteFilePath());
}

void OgrTabFileParser::saveShp(QTextStream &stream, const OgrTable *table)
{
    if (!table)
        return;
    saveShpTab(stream, table->coordSystem(), simpleAttributes(*table));
}

void OgrTabFileParser::saveShpTab(QTextStream &stream, const cs::CoordSystemPtr &system, const Plan &plan)
{
    QVector<dp::TabField> fields = tabFields(plan);
    for (dp::TabField &field : fields) {
        if (field.type() != dp::TabFieldType::Decimal)
            continue;
        // The shapefile's width counts neither the decimals nor the point.
        const int width = field.length() + (field.precision() > 0 ? field.precision() + 1 : 0);
        // Length 10 with 3 decimals becomes 10 + 3 + 1 = 14 and stays Decimal; 18 with 2 becomes
        // 21, over 20, and turns into Float.
        field = dp::TabField(field.name(), width > 20 ? dp::TabFieldType::Float : dp::TabFieldType::Decimal, width,
                             field.precision(), field.readOnly());
    }
    saveTabHeader(stream, fields, QStringLiteral("SHAPEFILE"));

    QString dataFile = externalFile().absoluteFilePath();
    if (dataFile.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive)) {
        const QFileInfo shp(dataFile);
        // completeBaseName cuts the last suffix only: roads.v2.shp gives roads.v2.dbf.
        const QString dbfName = shp.completeBaseName() + QStringLiteral(".dbf");
        // The DBF in whatever letter case the folder holds it.
        const QFileInfoList found = shp.absoluteDir().entryInfoList({dbfName}, QDir::Files);
        // The header is already in the stream here; under writeFile the exception leaves before
        // the commit, so the target file stays as it was.
        if (found.isEmpty())
            throw std::runtime_error(tr("Не найден файл: '%1'").arg(dbfName).toStdString());
        dataFile = found.first().absoluteFilePath();
    }
    dp::printExternalFileName(stream, tabFile().absolutePath(), dataFile);

    if (system)
        render::orvexToMetadata(system, *this);
    printMetadataBlock(stream);
}

// QSaveFile writes to a temporary file and renames it on commit, so a failure or an exception from
// `write` leaves an older file untouched.
void OgrTabFileParser::writeFile(const QFileInfo &tabFile, const std::function<void(QTextStream &)> &write)
{
    QSaveFile file(tabFile.absoluteFilePath());
    const auto failed = [&] {
        return std::runtime_error(
            utils::pathOpenError(tr("Ошибка создания файла '%1'%2"), tabFile.absoluteFilePath(), QStringLiteral(". "))
                .toStdString());
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw failed();
    QTextStream stream(&file);
    write(stream);
    // The stream buffers text, so it is flushed before its status is tested and before commit
    // closes the file.
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit())
        throw failed();
}

} // namespace norvia
