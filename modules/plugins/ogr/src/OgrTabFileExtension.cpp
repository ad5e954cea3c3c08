/*
 * Links TAB header files with the OGR sources they describe, in both directions. For opening, it
 * finds the data file a header stands for and builds the source and object definitions from it.
 * For export, it names the header file of a table and has OgrTabFileParser write the form that
 * suits the table's format. The formats that can be exported are listed both in hasTabHeader() and
 * in the export itself, and the two lists must stay the same.
 */
#include <norvia/ogr/OgrTabFileExtension.h>

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrTabFileParser.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/dp/DataSource.h>
#include <norvia/utils/Paths.h>

#include <QDir>
#include <QTextStream>

#include <functional>

namespace norvia {

namespace {

QFileInfo targetFileByExtension(const dp::TabFileParser &parser, const QString &suffix)
{
    return utils::findExistingFileWithExtension(parser.tabFile(), suffix);
}

// The file named by the FME dataset item; relative names are written relative
// to the TAB file's folder and so read against it.
QFileInfo fmeDataset(const dp::TabFileParser &parser)
{
    const QString value = parser.readMetadata(dp::TabMetaKey::FmeDataset);
    if (value.isEmpty())
        return QFileInfo();
    // An absolute name ignores the folder, while "roads.gml" in the header /maps/a.tab gives
    // /maps/roads.gml. A file that does not exist counts as no dataset, which lets the caller go
    // on searching.
    const QFileInfo file(QDir(parser.tabFile().absolutePath()), QDir::fromNativeSeparators(value));
    return file.exists() ? file : QFileInfo();
}

// Shapefiles and DBF files are settled first and never consult the dataset item. For the other
// types an existing dataset wins over a file found by the header's own name. An empty result means
// that nothing was found.
QFileInfo sourceFile(const dp::TabFileParser &parser)
{
    switch (parser.typeSource()) {
    case dp::TabFileParser::Shapefile: {
        // The header names the DBF of the shapefile, which may lie elsewhere.
        const QFileInfo &external = parser.externalFile();
        if (!external.filePath().isEmpty()) {
            const QFileInfo shp = utils::findExistingFileWithExtension(external, QStringLiteral("shp"));
            if (shp.exists())
                return shp;
        }
        // The header names no external file, or no shapefile lies beside it, so one is looked for
        // by the TAB file's own name.
        return targetFileByExtension(parser, QStringLiteral("shp"));
    }
    case dp::TabFileParser::Dbf:
        return targetFileByExtension(parser, QStringLiteral("dbf"));
    default:
        break;
    }
    const QFileInfo dataset = fmeDataset(parser);
    if (!dataset.filePath().isEmpty())
        return dataset;
    switch (parser.typeSource()) {
    case dp::TabFileParser::Kml: {
        const QFileInfo kml = targetFileByExtension(parser, QStringLiteral("kml"));
        // The unpacked file is preferred, and the packed one is looked for only when it is
        // missing.
        return kml.exists() ? kml : targetFileByExtension(parser, QStringLiteral("kmz"));
    }
    case dp::TabFileParser::Gml:
        return targetFileByExtension(parser, QStringLiteral("gml"));
    case dp::TabFileParser::FileGdb:
        return utils::makeByExtension(parser.tabFile(), QStringLiteral("gdb.zip"), QString());
    default:
        return QFileInfo();
    }
}

// A layer name as one part of a file name: no separators, no way up.
QString fileNamePart(QString name)
{
    // Separators go first, then the leading dots: "../a/b" becomes ".._a_b" and then "___a_b".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.startsWith(QLatin1String("..")))
        name.replace(0, 2, QStringLiteral("__"));
    return name;
}

// True for the formats exportToTabFile_impl() has a writer for. A format added to one must be
// added to the other, or a file name would be offered for a header that is not written.
bool hasTabHeader(const OgrTable &table)
{
    return table.isDBF() || table.isShapefile() || table.isKML() || table.isGML() || table.isGDB();
}

std::shared_ptr<dp::FileDefinition> fileDefFromObject(dp::DataObject *object)
{
    const dp::DataSourcePtr source = object->originalSource();
    return source ? std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
}

} // namespace

bool OgrTabFileExtension::isSupport(const dp::TabFileParser &parser) const
{
    switch (parser.typeSource()) {
    case dp::TabFileParser::Shapefile:
    case dp::TabFileParser::Kml:
    case dp::TabFileParser::Gml:
    case dp::TabFileParser::FileGdb:
        return true;
    default:
        return false;
    }
}

QString OgrTabFileExtension::providerId() const
{
    return OgrDataProvider::Id;
}

dp::DataSourceDefinitionPtr OgrTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    const QFileInfo file = sourceFile(parser);
    // When no source is found the definition is still made, with an empty path, so the caller
    // always gets an object.
    auto definition = std::make_shared<OgrFileDefinition>(file.filePath().isEmpty() ? QString() : file.absoluteFilePath());
    // Without a codec in the header the definition keeps the one it starts with.
    if (parser.codecData())
        definition->setCodec(parser.codecData());
    return definition;
}

dp::DataObjectDefinitionPtr OgrTabFileExtension::objectDefinition(const dp::TabFileParser &parser) const
{
    // The base class decides whether there is an object at all; a table name in the FME metadata
    // then replaces its definition, as one source may hold several tables.
    dp::DataObjectDefinitionPtr definition = dp::TabFileExtension::objectDefinition(parser);
    if (!definition)
        return nullptr;
    const QString name = parser.readMetadata(dp::TabMetaKey::FmeTable);
    return name.isEmpty() ? definition : std::make_shared<dp::NamedObjectDefinition>(name);
}

QFileInfo OgrTabFileExtension::resultFileInfo(dp::DataObject *object, const QFileInfo &tabFile) const
{
    auto *table = qobject_cast<OgrTable *>(object);
    if (!table)
        return dp::TabFileExtension::resultFileInfo(object, tabFile);
    // An empty result says that a table of this format gets no header file.
    if (!hasTabHeader(*table))
        return QFileInfo();
    const dp::DataSourcePtr source = table->originalSource();
    // Tables of one source would otherwise all claim the same file. With several of them the
    // table's name goes in before the suffix: "city.tab" and the table "roads" give
    // "city.roads.tab".
    if (source && source->contents().size() > 1)
        return QFileInfo(tabFile.absoluteDir(), QStringLiteral("%1.%2.%3")
                                                    .arg(tabFile.completeBaseName(), fileNamePart(table->name()),
                                                         tabFile.suffix()));
    return dp::TabFileExtension::resultFileInfo(object, tabFile);
}

// Returns 1 when the header was written, 0 when the format has none, 2 when the object is not an
// OGR table and 3 when no file definition stands behind it.
int OgrTabFileExtension::exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *)
{
    auto *table = qobject_cast<OgrTable *>(object);
    if (!table)
        return 2;
    const std::shared_ptr<dp::FileDefinition> definition = fileDefFromObject(object);
    if (!definition)
        return 3;

    OgrTabFileParser parser(table->codec());
    parser.setTabFile(tabFile);
    // Made absolute, so that the path handed to the parser does not depend on the current folder.
    parser.setExternalFile(QFileInfo(QFileInfo(definition->path()).absoluteFilePath()));
    // The writers hold references to the parser and the table pointer of this call, so they must
    // be run before it returns.
    std::function<void(QTextStream &)> write;
    if (table->isDBF())
        write = [&](QTextStream &stream) { parser.saveDBF(stream, table); };
    else if (table->isShapefile())
        write = [&](QTextStream &stream) { parser.saveShp(stream, table); };
    else if (table->isKML())
        write = [&](QTextStream &stream) { parser.saveFME(stream, table, QStringLiteral("OGCKML")); };
    else if (table->isGML())
        write = [&](QTextStream &stream) { parser.saveFME(stream, table, QStringLiteral("GML")); };
    else if (table->isGDB())
        write = [&](QTextStream &stream) { parser.saveFME(stream, table, QStringLiteral("GEODATABASE_FILE")); };
    else
        return 0;

    // Reached only once a writer has been chosen; for other formats the function has returned
    // before this and the target file is not touched.
    OgrTabFileParser::writeFile(tabFile, write);
    return 1;
}

} // namespace norvia
