/*
 * Writes TAB headers that point at a SQLite or GeoPackage table and turns such headers back into
 * source and object definitions. On export the table's source gives the database file, whose
 * suffix picks the GeoPackage or the ODBC form. On reading, sourceDefinition() finds the file and
 * objectDefinition() the table name, both by the header's type. The two directions must agree on
 * the metadata items: the name saveSqlite() quotes is unquoted by objectDefinition(), which looks
 * at the version item to tell how.
 */
#include "SqliteTabFileExtension.h"

#include "SqliteDataSource.h"
#include "SqliteSqlMaker.h"
#include "SqliteTable.h"

#include <norvia/Logger.h>
#include <norvia/dp/Definitions.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/TextStreamFromFile.h>

#include <QDir>
#include <QRegExp>
#include <QTextStream>

#include <stdexcept>

namespace norvia {

namespace {

const QString ProviderId = QStringLiteral("SqliteDataProvider");
const QString Toolkit = QStringLiteral("FDO");

std::shared_ptr<SqliteDataSource> sqliteSource(SqliteTable *table)
{
    // Null passes through these helpers: no table, another kind of source or a source without a
    // file gives a null definition, which exportToTabFile_impl() tests once.
    return table ? std::dynamic_pointer_cast<SqliteDataSource>(table->originalSource()) : nullptr;
}

std::shared_ptr<dp::FileDefinition> fileOf(const std::shared_ptr<SqliteDataSource> &source)
{
    return source ? std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
}

QString tableName(SqliteTable *table)
{
    const auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(table->definition());
    return named ? named->name() : QString();
}

QDir tabFolder(const dp::TabFileParser &parser) { return QDir(parser.tabFile().absolutePath()); }

} // namespace

QString SqliteTabFileParser::headerPath(QTextStream &stream, const QString &path)
{
    // A stream that is not a file has no folder to be relative to and gets the path unchanged. For
    // a TAB in /data/maps, /data/db/a.sqlite becomes ../db/a.sqlite.
    if (const auto *file = dynamic_cast<utils::TextStreamFromFile *>(&stream))
        return QDir(QFileInfo(file->fileName()).absolutePath()).relativeFilePath(path);
    return path;
}

void SqliteTabFileParser::saveGpkg(QTextStream &stream, SqliteTable *table) const
{
    if (!table)
        return;
    stream.setCodec(codecFile());
    printHeaderBlock(stream);
    stream << " Type GPKG\n";
    // The items are set on a copy, so saving leaves this parser's metadata as it was.
    SqliteTabFileParser items(*this);
    if (const auto file = fileOf(sqliteSource(table)))
        items.setMetadata(dp::TabMetaKey::GpkgDatabase, headerPath(stream, file->path()));
    if (std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(table->definition()))
        items.setMetadata(dp::TabMetaKey::GpkgTable, tableName(table));
    items.printMetadataBlock(stream);
}

void SqliteTabFileParser::saveSqlite(QTextStream &stream, SqliteTable *table) const
{
    if (!table)
        return;
    stream.setCodec(codecFile());
    printHeaderBlock(stream);
    stream << " Type ODBC\n";
    SqliteTabFileParser items(*this);
    const auto source = sqliteSource(table);
    if (source && std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(table->definition())) {
        // The name is quoted by the dialect's rules, so that one with spaces still forms a single
        // identifier in the query.
        items.setMetadata(dp::TabMetaKey::Query,
                          QStringLiteral("select * from %1").arg(source->sqlMaker()->quoteName(tableName(table))));
        items.setMetadata(dp::TabMetaKey::DataLinkVersion, QStringLiteral("3"));
    }
    if (const auto file = fileOf(source))
        items.setMetadata(dp::TabMetaKey::ConnectionString,
                          QStringLiteral("File=%1;PROVIDER=OSGeo.SQLite;UseFdoMetadata=TRUE").arg(headerPath(stream, file->path())));
    items.setMetadata(dp::TabMetaKey::Toolkit, Toolkit);
    items.printMetadataBlock(stream);
}

bool SqliteTabFileExtension::isSupport(const dp::TabFileParser &parser) const
{
    return parser.typeSource() == dp::TabFileParser::Gpkg || checkToolkitType(parser, Toolkit);
}

QString SqliteTabFileExtension::providerId() const { return ProviderId; }

dp::DataSourceDefinitionPtr SqliteTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    if (parser.typeSource() == dp::TabFileParser::Odbc) {
        const QString connection = parser.readMetadata(dp::TabMetaKey::ConnectionString);
        // An ODBC header with no connection string gives an empty file name, while one whose
        // string has no File part throws below.
        if (connection.isNull())
            return std::make_shared<dp::FileDefinition>(QString());
        for (const QString &part : connection.split(QLatin1Char(';'))) {
            // The first part that starts with File decides: from File=a.sqlite;PROVIDER=x the
            // value is a.sqlite.
            if (!part.startsWith(QLatin1String("File"), Qt::CaseInsensitive))
                continue;
            const QString value = part.section(QLatin1Char('='), 1, 1);
            LOG_INFO() << tr("Поиск файла '%1'").arg(value);
            // The path is tried as written first, then its bare file name in the TAB's folder,
            // which finds a database that was moved along with the TAB.
            QFileInfo file = utils::findExistingFileByName(tabFolder(parser), value);
            if (!file.exists())
                file = utils::lookUpExistingFileInDirectory(
                    QFileInfo(tabFolder(parser).absoluteFilePath(utils::extractFileName(value))));
            if (!file.exists())
                throw std::logic_error(tr("Не могу открыть файл '%1'").arg(value).toStdString());
            return std::make_shared<dp::FileDefinition>(file.absoluteFilePath());
        }
        throw std::logic_error(tr("Не могу определить имя файла").toStdString());
    }
    if (parser.typeSource() == dp::TabFileParser::Gpkg) {
        const QString path = parser.readMetadata(dp::TabMetaKey::GpkgDatabase);
        if (path.isNull())
            return nullptr;
        // A relative path belongs to the TAB's folder, whatever the working directory holds.
        const QFileInfo file = utils::findExistingFileByName(tabFolder(parser), path);
        if (!file.exists())
            throw std::logic_error(tr("Не могу найти файл '%1'").arg(path).toStdString());
        return std::make_shared<dp::FileDefinition>(file.absoluteFilePath());
    }
    return nullptr;
}

dp::DataObjectDefinitionPtr SqliteTabFileExtension::objectDefinition(const dp::TabFileParser &parser) const
{
    const dp::DataObjectDefinitionPtr definition = dp::TabFileExtension::objectDefinition(parser);
    // Definitions do not change once made: a named one is replaced by one of the header's name.
    const bool named = dynamic_cast<const dp::NamedObjectDefinition *>(definition.get()) != nullptr;
    if (parser.typeSource() == dp::TabFileParser::Odbc && parser.metadata().contains(dp::TabMetaKey::Query)) {
        QRegExp query(QStringLiteral("(select)(.+)(from)(.+)"), Qt::CaseInsensitive);
        if (!named || !query.exactMatch(parser.readMetadata(dp::TabMetaKey::Query)))
            return definition;
        // For select * from "roads" the fourth group is the quoted name with its leading space.
        QString name = query.cap(4).trimmed();
        const QString doubled = QStringLiteral("\"\"");
        // Without the version item a name may stand in doubled quotes: ""roads"" has 9 characters,
        // and the 5 after the first two are the name. At least 4 characters are required so that
        // the opening and closing pairs do not overlap.
        if (!parser.metadata().contains(dp::TabMetaKey::DataLinkVersion) && name.size() >= 4 &&
            name.startsWith(doubled) && name.endsWith(doubled))
            name = name.mid(2, name.size() - 4);
        else
            name = SqliteSqlMaker().unquotedName(name);
        return std::make_shared<dp::NamedObjectDefinition>(name);
    } else if (parser.typeSource() == dp::TabFileParser::Gpkg && parser.metadata().contains(dp::TabMetaKey::GpkgTable)) {
        if (named)
            return std::make_shared<dp::NamedObjectDefinition>(parser.readMetadata(dp::TabMetaKey::GpkgTable));
    }
    return definition;
}

QFileInfo SqliteTabFileExtension::resultFileInfo(dp::DataObject *object, const QFileInfo &tabFile) const
{
    if (!object)
        return tabFile;
    // The object's name replaces the base name while the folder and suffix stay: x.tab for the
    // object roads gives roads.tab.
    return QFileInfo(QDir(tabFile.absolutePath()), QStringLiteral("%1.%2").arg(object->name(), tabFile.suffix()));
}

int SqliteTabFileExtension::exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *)
{
    // The table the user holds may be the framework's editing wrapper around ours.
    auto *table = object ? dynamic_cast<SqliteTable *>(object) : nullptr;
    if (!table && object)
        table = dynamic_cast<SqliteTable *>(object->originalObject());
    const auto file = fileOf(sqliteSource(table));
    if (!file)
        return 2;
    SqliteTabFileParser parser;
    parser.setTabFile(tabFile);
    utils::TextStreamFromFile stream(tabFile.absoluteFilePath(), QIODevice::WriteOnly | QIODevice::Text);
    // The suffix, not the table, chooses the header form, so a file under another suffix gets the
    // ODBC form.
    if (utils::hasSuffix(file->fileInfo(), QStringLiteral("gpkg")))
        parser.saveGpkg(stream, table);
    else
        parser.saveSqlite(stream, table);
    // The writes above are not checked one by one; a failed file turns into an exception here.
    if (!stream.commit())
        throw std::runtime_error(
            tr("Ошибка записи файла '%1': %2").arg(tabFile.absoluteFilePath(), stream.errorString()).toStdString());
    return 1;
}

} // namespace norvia
