/*
 * Converts between key=value connection text and maps, rebuilds database definitions from a linked
 * TAB file's metadata, and exports a database table as such a file. Export first writes a native
 * local copy of the rows, then rewrites that copy's header into a link. Both directions meet in
 * the ConnectionString and Query metadata, so what export stores there has to stay readable by
 * stringToMapValues and the two definition methods.
 */
#include <norvia/dp/DatabaseTabFile.h>

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/Table.h>
#include <norvia/render/TableExport.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <stdexcept>

namespace norvia::dp {

namespace {

QString quotedValue(const QString &value)
{
    // Quotes are added just for a separator, a quote or outer blanks; a;b"c becomes "a;b""c",
    // which stringToMapValues undoes.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) && value.trimmed() == value)
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

DatabaseObject *databaseObjectOf(DataObject *object)
{
    if (!object)
        return nullptr;
    if (auto *database = dynamic_cast<DatabaseObject *>(object))
        return database;
    // A null original object passes through the cast as null, so callers need a single check.
    return dynamic_cast<DatabaseObject *>(object->originalObject());
}

} // namespace

QString DatabaseTabFileParser::mapValuesToString(const QMap<QString, QString> &values)
{
    QStringList items;
    // QMap iterates in key order, so equal maps give equal text, such as DATABASE=gis;SRVR="a;b"
    // with no trailing separator.
    for (auto it = values.begin(); it != values.end(); ++it)
        items << it.key() + QLatin1Char('=') + quotedValue(it.value());
    return items.join(QLatin1Char(';'));
}

// Scans left to right, one entry per round, with i always moved past the entry just read. For a
// repeated key the last value wins, and an entry with an empty key is dropped.
QMap<QString, QString> DatabaseTabFileParser::stringToMapValues(const QString &text)
{
    QMap<QString, QString> values;
    int i = 0;
    while (i < text.size()) {
        const int equals = text.indexOf(QLatin1Char('='), i);
        // A remainder without an equals sign holds no entry and ends the scan.
        if (equals < 0)
            break;
        const QString key = text.mid(i, equals - i).trimmed();
        QString value;
        int next = equals + 1;
        if (next < text.size() && text.at(next) == QLatin1Char('"')) {
            ++next;
            while (next < text.size()) {
                if (text.at(next) == QLatin1Char('"')) {
                    // A doubled quote stands for one quote inside the value and a lone one closes
                    // it: "a""b" reads as a"b. If the closing quote is absent, the value runs to
                    // the end of the text.
                    if (next + 1 < text.size() && text.at(next + 1) == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        next += 2;
                        continue;
                    }
                    ++next;
                    break;
                }
                value += text.at(next++);
            }
            // The separator is searched for after the closing quote, so semicolons inside the
            // quotes don't split the value; text between that quote and the separator is ignored.
            const int end = text.indexOf(QLatin1Char(';'), next);
            i = end < 0 ? text.size() : end + 1;
        } else {
            const int end = text.indexOf(QLatin1Char(';'), next);
            value = text.mid(next, end < 0 ? -1 : end - next);
            i = end < 0 ? text.size() : end + 1;
        }
        if (!key.isEmpty())
            values.insert(key, value);
    }
    return values;
}

bool DatabaseTabFileExtension::isSupport(const TabFileParser &parser) const
{
    return parser.typeSource() == TabFileParser::Linked && checkToolkitType(parser, toolKitString());
}

DataSourceDefinitionPtr DatabaseTabFileExtension::sourceDefinition(const TabFileParser &parser) const
{
    const QMap<QString, QString> entries =
        DatabaseTabFileParser::stringToMapValues(parser.readMetadata(TabMetaKey::ConnectionString));
    // The role of SRVR depends on DATABASE: SRVR=pg1;DATABASE=gis gives host pg1 and database gis,
    // while SRVR=orcl alone gives an empty host and database orcl.
    const bool withHost = entries.contains(QStringLiteral("DATABASE"));
    auto definition = std::make_shared<DatabaseDefinition>(
        providerId(), withHost ? entries.value(QStringLiteral("SRVR")) : QString(), 0,
        withHost ? entries.value(QStringLiteral("DATABASE")) : entries.value(QStringLiteral("SRVR")));
    definition->setUser(entries.value(DatabaseTabFileParser::UID));
    // Other software may have written one; this system never does.
    if (entries.contains(DatabaseTabFileParser::PWD))
        definition->setPassword(entries.value(DatabaseTabFileParser::PWD));
    return definition;
}

DataObjectDefinitionPtr DatabaseTabFileExtension::objectDefinition(const TabFileParser &parser) const
{
    return std::make_shared<SqlTabObjectDefinition>(parser.readMetadata(TabMetaKey::Query),
                                                    parser.tabFile().completeBaseName(), parser.tabFile(), true);
}

// Returns 2 when the object is not a database object of this provider, 0 when the connection, a
// local provider or the table is unavailable, and 1 once the link is written. These early returns
// come before any file is touched; later failures to read or write the header throw
// std::runtime_error.
int DatabaseTabFileExtension::exportToTabFile_impl(DataObject *object, const QFileInfo &tabFile, DataProvider *provider)
{
    DatabaseObject *database = databaseObjectOf(object);
    const auto source = object ? std::dynamic_pointer_cast<DatabaseSource>(object->originalSource()) : nullptr;
    if (!database || !source || !source->provider() || source->provider()->id() != providerId())
        return 2;
    const auto connection = std::dynamic_pointer_cast<const DatabaseDefinition>(source->dataSourceDefinition());
    DataProvider *local = provider ? provider : source->linkedProvider();
    // shared_from_this needs an object already owned by a shared_ptr.
    const auto table = std::dynamic_pointer_cast<Table>(object->shared_from_this());
    if (!connection || !local || !table)
        return 0;

    // The local copy of the rows.
    const QString path = tabFile.absoluteFilePath();
    const QDir folder = tabFile.absoluteDir();
    // Clears leftovers of an earlier table of the same name, since an old .map would otherwise
    // stay beside a copy that has no geometry. Removing an absent file just returns false.
    for (const char *suffix : {"tab", "dat", "map", "id", "ind"})
        QFile::remove(folder.filePath(tabFile.completeBaseName() + QLatin1Char('.') + QLatin1String(suffix)));
    render::TableExport exporter(local);
    exporter.assignTable(table);
    // The first geometry attribute is the one exported; a table without one is written without
    // geometry.
    for (const auto &attribute : table->tableSchema().attributes()) {
        if (dynamic_cast<const GeometryAttributeDefinition *>(attribute.constData())) {
            exporter.withGeometry(attribute);
            break;
        }
    }
    exporter.exportToFile(path);

    // The header of the copy becomes the link's.
    TabFileParser written;
    if (!written.parse(path))
        throw std::runtime_error(QStringLiteral("The TAB file '%1' was not written").arg(path).toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read the file '%1': %2").arg(path, file.errorString()).toStdString());
    // The same codec decodes and later encodes the header, so names outside ASCII keep the
    // encoding the header declares.
    QTextCodec *codec = written.codecFile() ? written.codecFile() : QTextCodec::codecForName("UTF-8");
    QString text = codec->toUnicode(file.readAll());
    file.close();
    // The captured group keeps indentation and spacing: "  Type NATIVE" becomes "  Type LINKED".
    static const QRegularExpression native(QStringLiteral("^(\\s*Type\\s+)NATIVE\\b"),
                                           QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    text.replace(native, QStringLiteral("\\1LINKED"));
    // The match is greedy, reaching from the first begin_metadata line to the last end_metadata
    // line. It is removed because a complete block is appended below.
    static const QRegularExpression block(QStringLiteral("^begin_metadata$.*^end_metadata$\\n?"),
                                          QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::CaseInsensitiveOption);
    text.remove(block);
    // Keeps the appended block from running into the last header line.
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');

    const std::shared_ptr<DatabaseTabFileParser> header = createFileParser();
    // The copy's own metadata goes in first, so that the link's entries are applied over it.
    header->setMetadata(written.metadata());
    header->setMetadata(TabMetaKey::IsReadOnly, QStringLiteral("FALSE"));
    header->setMetadata(TabMetaKey::DataLink, QString(QLatin1String("")));
    header->setMetadata(TabMetaKey::Query, database->sqlText());
    header->setMetadata(TabMetaKey::ConnectionString, header->connectionString(connection, false));
    header->setMetadata(TabMetaKey::Toolkit, header->toolKitStringForExport());
    QString metadata;
    {
        // The stream is buffered; leaving this scope flushes it, so metadata is complete before it
        // is used.
        QTextStream stream(&metadata);
        header->printMetadataBlock(stream);
    }
    // QSaveFile replaces the target at commit, so a failed write leaves the native copy in place
    // rather than half a header.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(codec->fromUnicode(text + metadata)) < 0 || !out.commit())
        throw std::runtime_error(QStringLiteral("Cannot write the file '%1': %2").arg(path, out.errorString()).toStdString());
    return 1;
}

} // namespace norvia::dp
