/*
 * Links DWG and DGN drawings to TAB files in both directions. For reading, the extension accepts a
 * TAB whose external file has a drawing suffix, clones the file definition of the matching
 * category and gives it the coordinate system and axis code held by the TAB. For writing, an
 * object is traced back to its drawing definition, which is then printed as a TAB text and saved.
 * Both directions use the same metadata key for the axis code, so a code written here is found
 * again on reading.
 */
#include <norvia/drawings/DwgDgnTabFile.h>

#include <norvia/drawings/DwgDgnData.h>

#include <norvia/dp/DataSource.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <stdexcept>

namespace norvia::drawings {

namespace {

const QString OrientationKey = QStringLiteral("WorldToViewplaneTransform");

QString clauseOf(const cs::CoordSystem &system)
{
    // The result starts with the keyword in any letter case: "Earth Projection 8, 104" becomes
    // "CoordSys Earth Projection 8, 104", while a text that already starts with "coordsys" stays
    // as it is.
    QString clause = system.prjStr().trimmed();
    // Other programs read only the "CoordSys" keyword.
    if (clause.startsWith(QLatin1String("Orvex"), Qt::CaseInsensitive))
        clause.replace(0, 5, QStringLiteral("CoordSys"));
    else if (!clause.startsWith(QLatin1String("CoordSys"), Qt::CaseInsensitive))
        clause.prepend(QStringLiteral("CoordSys "));
    return clause;
}

QStringList drawingSuffixes()
{
    QStringList suffixes;
    for (const dp::FileCategory &category : DwgDgnFileProvider::allFileTypeCategories())
        suffixes += category.suffixes();
    return suffixes;
}

} // namespace

bool DwgDgnTabFileExtension::isSupport(const dp::TabFileParser &parser) const
{
    return drawingSuffixes().contains(parser.externalFile().suffix(), Qt::CaseInsensitive);
}

dp::DataSourceDefinitionPtr DwgDgnTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    const QString suffix = parser.externalFile().suffix();
    // XYZ0 stands when the TAB has no axis entry or an empty one.
    QString code = QStringLiteral("XYZ0");
    if (const QString stored = parser.readMetadata(OrientationKey); !stored.isEmpty())
        code = stored;
    for (const dp::FileCategory &category : DwgDgnFileProvider::allFileTypeCategories()) {
        if (!category.hasSuffix(suffix))
            continue;
        std::shared_ptr<dp::FileDefinition> definition = category.cloneFileDef(parser.externalFile());
        // A clone of some other type is returned as it came, without system or axis code.
        if (auto drawing = std::dynamic_pointer_cast<DwgDgnFileDefinition>(definition)) {
            drawing->setCoordSystemFromString(parser.orvexString());
            drawing->setAxisRotationCode(AxisRotationCode::fromString(code));
        }
        return definition;
    }
    // Reached only when no category has the suffix, which isSupport tests against the same
    // categories.
    throw std::logic_error(QCoreApplication::translate("DwgDgnTabFileExtension", "Расширение %0 не поддерживается")
                               .replace(QLatin1String("%0"), suffix)
                               .toStdString());
}

dp::DataObjectPropertiesPtr DwgDgnTabFileExtension::objectProperties(const dp::TabFileParser &parser) const
{
    return std::make_shared<dp::DataObjectProperties>(parser);
}

int DwgDgnTabFileExtension::exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *)
{
    const auto source = object ? object->originalSource() : nullptr;
    const auto definition = source ? std::dynamic_pointer_cast<DwgDgnFileDefinition>(source->dataSourceDefinition())
                                   : nullptr;
    // Returns 2 with nothing written when there is no object, no source or no drawing definition
    // behind it, and 1 after writing. A failed write leaves by exception instead.
    if (!definition)
        return 2;
    writeDrawingTabFile(tabFile.absoluteFilePath(), *definition);
    return 1;
}

void writeDrawingTabFile(const QString &path, const DwgDgnFileDefinition &definition)
{
    dp::TabFileParser parser;
    parser.setTabFile(QFileInfo(path));
    // Without a system the clause stays empty, and both the metadata entry and the CoordSys line
    // are left out.
    const QString clause = definition.coordSystem() ? clauseOf(*definition.coordSystem()) : QString();
    if (!clause.isEmpty())
        parser.setMetadata(dp::TabMetaKey::CoordSysText, clause);
    parser.setMetadata(OrientationKey, definition.axisRotationCode().toString());

    // The whole text is built in memory first. The inner scope destroys the stream, which flushes
    // its buffer, so bytes is complete before it is written.
    QByteArray bytes;
    {
        QTextStream stream(&bytes);
        stream.setCodec(parser.codecFile());
        parser.printHeaderBlock(stream);
        dp::printExternalFileName(stream, QFileInfo(path).absolutePath(), QFileInfo(definition.path()).absoluteFilePath());
        stream << "  Type \"RASTER\"\n";
        if (!clause.isEmpty())
            stream << ' ' << clause << '\n';
        parser.printMetadataBlock(stream);
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any
    // of the three steps leaves an existing TAB unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() || !file.commit())
        throw err::FileError(QCoreApplication::translate("DwgDgnTabFileExtension", "Не удалось записать файл %1: %2")
                                 .arg(path, file.errorString()));
}

} // namespace norvia::drawings
