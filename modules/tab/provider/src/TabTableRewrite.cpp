// The rewriting save, the export and the table's operations on its own files.
//
// New files are written into a temporary directory beside the table and then
// put in place by a TabFileSetReplacement; a replacement that a crash
// interrupts is finished when the table next opens its data file, so the set
// is either the old one or the new one, never a mix.

#include <norvia/tab/provider/TabTable.h>

#include "TabFileSet.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabFeatureModifier.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/render/CursorStyleAdapter.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/RandomFile.h>
#include <norvia/utils/TemporaryDir.h>

#include <algorithm>
#include <stdexcept>

namespace norvia {

namespace {

// Progress is optional throughout the rewrite: a null handler counts as a save that was not
// cancelled, so the code below may ask without checking first.
bool cancelled(const concurrent::ProgressHandlerPtr &progress)
{
    return progress && progress->isCanceled();
}

void message(const concurrent::ProgressHandlerPtr &progress, const QString &text)
{
    if (progress)
        progress->setMessage(text);
}

// One pair of null ids marks a cancelled save. An export that had nothing to write answers with an
// empty map instead, so the two stay distinguishable.
dp::FeatureIdMap cancelledMap()
{
    return {{QVariant(), QVariant()}};
}

// The new MAP file (and the ID file beside it) in the letter case of the TAB suffix.
QString mapCopyName(const QFileInfo &tab)
{
    // completeBaseName drops just the last suffix: for "roads.2.TAB" it keeps "roads.2", where
    // baseName would give "roads" and name the wrong file.
    return tab.completeBaseName() + QLatin1Char('.') + utils::makeSensitiveExtension(QStringLiteral("map"), tab.suffix());
}

// Where the option word keeps the tree properties of one kind of save: search
// mode (2 bits), fill threshold (2 bits) and the flag (1 bit).
struct TreeBits
{
    int search;
    int fill;
    int flag;
};
// The two layouts interleave but don't overlap: the differential one covers mask 0x4CC, the pack
// one 0xB30. That is what lets one kind be changed without disturbing the other, so any new bit
// has to stay clear of both masks and of bit 24.
constexpr TreeBits DifferentialBits{2, 6, 10};
constexpr TreeBits PackBits{4, 8, 11};
constexpr int CompressionShift = 24;

// Gathers the scattered bits into one byte: search in bits 0-1, fill in bits 2-3, the flag in bit
// 4, compression in bit 5. With DifferentialBits, 0x1000448 has search 2, fill 1, flag 1 and
// compression 1, which gives 2 + 4 + 16 + 32 = 0x36.
mimap::rtree::MapTreeProperties treeProperties(quint32 word, TreeBits bits)
{
    return mimap::rtree::MapTreeProperties(uint8_t(((word >> bits.search) & 0x3) | (((word >> bits.fill) & 0x3) << 2)
                                                   | (((word >> bits.flag) & 0x1) << 4)
                                                   | (((word >> CompressionShift) & 0x1) << 5)));
}

// Bit 5 (compression) stays the setting's.
quint32 withTreeProperties(quint32 word, TreeBits bits, mimap::rtree::MapTreeProperties properties)
{
    const quint32 p = properties.value;
    // The old bits are cleared before the new ones are put in, or a 1 would survive being set to
    // 0. Storing 0x36 through DifferentialBits into an empty word gives 0x448; its compression bit
    // is dropped.
    const quint32 mask = (0x3u << bits.search) | (0x3u << bits.fill) | (0x1u << bits.flag);
    return (word & ~mask) | ((p & 0x3) << bits.search) | (((p >> 2) & 0x3) << bits.fill) | (((p >> 4) & 0x1) << bits.flag);
}

// The DAT copy: an empty table of the source's structure, open read-write.
dbf::DbfTable makeDatCopy(const TabTable &table, const QFileInfo &path, const dbf::DbfSchema &schema,
                          QTextCodec *codec, utils::RandomFile *&device)
{
    // The table takes over the device through destroyDeviceAtExit. The caller gets the raw pointer
    // as well, to flush the file and see whether that worked, and must not use it once the table
    // is gone.
    device = new utils::RandomFile(path.absoluteFilePath(), 4096, utils::RandomFileSetup(1, 1, 8, 1000));
    dbf::DbfTable copy(device);
    copy.destroyDeviceAtExit(true);
    copy.overrideTextCodec(codec);
    if (!copy.create(schema))
        failToCreate(path.absoluteFilePath());
    // The new file is created from the schema first and then set up for reading and writing like
    // the table's own DAT. Either step can fail, so each has its own check.
    copy = table.setupDbf(std::move(copy), QIODevice::ReadWrite);
    if (!copy.isOpen())
        failToCreate(path.absoluteFilePath());
    return copy;
}

// The version the header keeps unless the new set is moved in.
class VersionGuard
{
public:
    explicit VersionGuard(TorvelTabFileParser &parser) : m_parser(parser), m_version(parser.version()) {}
    // Runs on every way out, exceptions and cancelling included. Without done() the parser gets
    // its old version back, so it doesn't claim a version that the files on disk never received.
    ~VersionGuard()
    {
        if (!m_done)
            m_parser.setVersion(m_version);
    }
    int noted() const { return m_version; }
    void done() { m_done = true; }

private:
    TorvelTabFileParser &m_parser;
    int m_version;
    bool m_done = false;
};

// 4 MiB, or 4194304 bytes, given to each DAT table that createDbfTable opens for reading.
constexpr qint64 KeptRandomRecordBytes = 4 * 1024 * 1024;

} // namespace

// Opens the table's DAT in the given mode. If an interrupted replacement had to be finished, the
// parser is reloaded before anything else, because the TAB header may have been among the files
// put in place.
dbf::DbfTable TabTable::createDbfTable(const QString &path, QIODevice::OpenMode mode) const
{
    // First, as an interrupted replacement may be what left the file missing.
    if (finishInterruptedReplacement(QFileInfo(path), m_parser->tabFile()))
        m_parser->reload();
    const QFileInfo file = utils::findExistingFile(QFileInfo(path));
    if (!file.exists())
        throw std::logic_error(QObject::tr("DAT-файл '%1' не найден").arg(file.absoluteFilePath()).toStdString());
    // QIODevice::ReadWrite contains the WriteOnly bit, so this is true for both writing modes.
    const bool writing = mode & QIODevice::WriteOnly;
    auto setup = writing ? utils::RandomFileSetup(1, 1, 8, 1000) : utils::RandomFileSetup(1, 8, 16, 1000);
    // Rows read by id or as window hits lie far apart: each would fill a page for one record.
    setup.directRandomReads = !writing;
    // A table nothing of ours writes is read from memory (a save could shorten a mapped file).
    setup.mapReadOnly = !writing && accessMode() == dp::Access_ReadOnly;
    dbf::DbfTable table = setupDbf(dbf::DbfTable(new utils::RandomFile(file.absoluteFilePath(), 4096, setup)), mode);
    // A window drawn again reads the same rows: they are kept, not read again.
    if (!writing)
        table.keepRecordsReadAtRandom(KeptRandomRecordBytes);
    return table;
}

// Shared by pack and the export, which call it before opening the writer. The lowest MAP version
// comes from the option word, the highest from the version in the parsed header.
void TabTable::writeSetup(map::MapWriteFile &writer, mimap::rtree::MapTreeProperties properties) const
{
    writer.setTreeProperties(properties);
    writer.setLoVersionMapFile(int((m_options.load() & MinVersionMask) >> MinVersionShift));
    writer.setHiVersionMapFile(m_parser->version());
}

mimap::rtree::MapTreeProperties TabTable::differentialMapProperties() const
{
    return treeProperties(m_options.load(), DifferentialBits);
}

mimap::rtree::MapTreeProperties TabTable::packMapProperties() const
{
    return treeProperties(m_options.load(), PackBits);
}

void TabTable::setDifferentialMapProperties(mimap::rtree::MapTreeProperties properties)
{
    m_options = withTreeProperties(m_options.load(), DifferentialBits, properties);
}

void TabTable::setPackMapProperties(mimap::rtree::MapTreeProperties properties)
{
    m_options = withTreeProperties(m_options.load(), PackBits, properties);
}

// Both kinds of save get the same search, fill and flag bits; the compression bit of the argument
// has no effect here.
void TabTable::setMapTreeProperties(mimap::rtree::MapTreeProperties properties)
{
    setDifferentialMapProperties(properties);
    setPackMapProperties(properties);
}

// False means either that there was no such file or that it could not be removed; callers can't
// tell the two apart.
bool TabTable::deleteByExtension(const QString &suffix)
{
    const QFileInfo file = m_source->fileBySuffix(suffix);
    return file.exists() && QFile::remove(file.absoluteFilePath());
}

void TabTable::deleteGeometry()
{
    deleteByExtension(QStringLiteral("map"));
    deleteByExtension(QStringLiteral("id"));
}

bool TabTable::deleteAttributeIndex()
{
    return deleteByExtension(QStringLiteral("ind"));
}

// Puts the files of the temporary directory in the place of the table's own. Whatever lies in the
// directory is moved, so a file meant to change together with the others, such as the header, only
// has to be written there first.
void TabTable::replaceByNewFiles(utils::TemporaryDir &directory, const QStringList &droppedSuffixes)
{
    const QDir target = m_parser->tabFile().absoluteDir();
    const QString dat = datSuffix();
    const QFileInfo data = dataFileName();
    TabFileSetReplacement replacement(directory);
    // The DAT goes to the name the table uses for its data, which need not be the name of the
    // copy. Other files go over the existing file of the same name, so one that differs in letter
    // case is not left beside the new one.
    for (const QFileInfo &file : directory.dir().entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        replacement.move(file.fileName(),
                         utils::hasSuffix(file, dat) ? data : utils::findExistingFile(QFileInfo(target, file.fileName())));
    for (const QString &suffix : droppedSuffixes) {
        const QFileInfo stale = m_source->fileBySuffix(suffix);
        if (stale.isFile())
            replacement.drop(stale);
    }
    // All moves and drops are registered before the replacement starts, and it is committed only
    // after it has gone through.
    replacement.replace();
    replacement.commit();
}

// Writes the source's records with the snapshot's edits into fresh copies and then swaps them in.
// Until replaceByNewFiles is called the table's own files are only read, so an exception or a
// cancel before that leaves them as they were.
dp::FeatureIdMap TabTable::pack(const concurrent::ProgressHandlerPtr &progress, dbf::DbfTable &source,
                                map::MapReadFile &reader, const dp::HistorySnapshot &snapshot)
{
    const bool graphics = m_parser->hasGraphics();
    const QFileInfo tab = m_parser->tabFile();
    const TableWriteLock lock(tab);
    utils::TemporaryDir directory = temporaryDirBeside(tab);
    const QFileInfo datCopy(directory.filePath(tab.completeBaseName() + QLatin1Char('.') + datSuffix()));
    const QFileInfo mapCopy(directory.filePath(mapCopyName(tab)));
    // Old records and new features both count as steps: 1000 records with 20 inserted features
    // give a range of 0 to 1020.
    if (progress)
        progress->setProgressRange({0, double(source.recordCount() + snapshot.inserted().size())});

    // A table without graphics gets a writer that stands in for the MAP file, so the steps below
    // need no second path.
    std::unique_ptr<map::MapWriteFile> writer = graphics
        ? std::make_unique<map::MapWriteFile>(mapCopy, reader.coordSystem(), reader.csRect())
        : std::make_unique<map::NullMapWriteFile>();
    reader.resetReading();
    writeSetup(*writer, packMapProperties());
    writer->open();
    writer->setTextCodec(reader.textCodec());

    message(progress, QObject::tr("Открываем копию геометрических данных"));
    utils::RandomFile *datFile = nullptr;
    dbf::DbfTable copy = makeDatCopy(*this, datCopy, source.schema(), m_parser->codecData(), datFile);
    message(progress, QObject::tr("Открываем копию регулярных данных"));

    TabDbfFeatureModifier modifier(&source, &reader, &copy, writer.get(),
                                   *dp::attributeNames<TabSimpleAttributeDefinition>(m_parser->tableSchema()));
    // Cancelling skips the writing but not the closing below; the copies are finished in order and
    // then abandoned.
    if (!cancelled(progress)) {
        message(progress, QObject::tr("Перезапись"));
        if (!cancelled(progress))
            modifier.invoke(progress, snapshot);
    }

    message(progress, QObject::tr("Закрываем копию геометрических данных"));
    // Must come before setMapVersion, since it notes the version to go back to.
    VersionGuard version(*m_parser);
    m_parser->updateGeoRect(writer->rect());
    // The header needs rewriting when the writer overflowed the version it was given or when the
    // attribute types call for a newer one than the header states.
    const bool rewriteHeader =
        writer->hasVersionOverflow() || m_parser->versionByAttributeTypes() > m_parser->version();
    if (rewriteHeader)
        m_parser->setMapVersion(writer->mapVersion());
    if (!writer->close())
        failToFinish(mapCopy.absoluteFilePath());
    const bool outsideBounds = writer->wroteOutsideBounds();
    // The finished MAP copy is checked against the number of records in the DAT copy, so this has
    // to happen while the DAT copy is still open.
    if (graphics)
        verifyWrittenMap(mapCopy, copy.recordCount());
    writer.reset();
    reader.close();
    message(progress, QObject::tr("Закрываем копию регулярных данных"));
    // Checked before anything is moved: a DAT copy with a failed write must not replace the good
    // file.
    if (copy.hasError() || !datFile->flush())
        failToFinish(datCopy.absoluteFilePath());
    copy.close();
    source.close();

    // The last point at which a cancel is honoured. After it cancelling is switched off, so that
    // the replacement is not asked to stop between two files.
    if (cancelled(progress))
        return cancelledMap();
    if (progress)
        progress->disableCancelable();
    message(progress, QObject::tr("Обновляем исходные данные"));
    if (rewriteHeader) {
        // The header goes in with the other files, not after them.
        message(progress, QObject::tr("Перезаписываем версию tab-файла"));
        m_parser->save(m_parser->tableSchema(), QFileInfo(directory.filePath(tab.fileName())), true);
    }
    cleanCache(false);
    replaceByNewFiles(directory);
    // From here the new files are in place, so the parser keeps the version it was given.
    version.done();
    message(progress, QObject::tr("Обрабатываем произведенные изменения"));
    cleanCache(false);
    if (outsideBounds)
        reportOutsideBounds(QObject::tr("Сохранение"));
    return modifier.idPairs();
}

void TabTable::reportOutsideBounds(const QString &title) const
{
    const QString text = QObject::tr("Часть объектов таблицы '%1' вышла за границы её файла MAP: их координаты "
                                     "ограничены этими границами")
                             .arg(m_parser->tabFile().absoluteFilePath());
    // The engine's own warning is in the log already.
    NotificationManager::staticPush(title, text, Notification::Warning, 5000);
}

// Replaces the table's content with the cursor's features. They are appended to an empty DAT copy
// and a new MAP file, and both go in together with the header if its version changed.
dp::FeatureIdMap TabTable::exportCursor_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context)
{
    m_exportFailures = 0;
    // An empty cursor ends here, before any lock or file is touched, so the old content stays.
    if (cursor.atEnd())
        return {};
    const TableWriteLock lock(m_parser->tabFile());
    const OwnChange restamp{*this};
    // The header is read again only once the lock is held, so the paths and schema used below are
    // those of the current files.
    reloadUnderLock();
    const QFileInfo tab = m_parser->tabFile();
    utils::TemporaryDir directory = temporaryDirBeside(tab);
    const QFileInfo datCopy(directory.filePath(tab.completeBaseName() + QLatin1Char('.') + datSuffix()));
    const QFileInfo mapCopy(directory.filePath(mapCopyName(tab)));

    std::unique_ptr<dbf::DbfTable> table = createDbfTable();
    std::unique_ptr<map::MapReadFile> reader = openMapReadFile();
    // A table with a MAP file gets a new one even from features without
    // geometry: the old objects would otherwise stay with the new records.
    const bool geometry = m_parser->hasGraphics();
    std::unique_ptr<map::MapWriteFile> writer = geometry
        ? std::make_unique<map::MapWriteFile>(mapCopy, reader->coordSystem(), reader->rect())
        : std::make_unique<map::NullMapWriteFile>();
    writeSetup(*writer, packMapProperties());
    reader->resetReading();
    writer->open();
    writer->setTextCodec(reader->textCodec());

    utils::RandomFile *datFile = nullptr;
    dbf::DbfTable copy = makeDatCopy(*this, datCopy, table->schema(), m_parser->codecData(), datFile);
    TabDbfFeatureModifier modifier(table.get(), nullptr, &copy, writer.get(),
                                   *dp::attributeNames<TabSimpleAttributeDefinition>(m_parser->tableSchema()));
    // A cursor that already adapts styles is used directly; wrapping it again would put a second
    // adapter on top of the first.
    if (auto *adapter = dynamic_cast<render::CursorStyleAdapter *>(&cursor)) {
        exportWithWrappedCursor(modifier, *adapter, context);
    } else {
        render::CursorStyleAdapter wrapped(cursor);
        exportWithWrappedCursor(modifier, wrapped, context);
    }

    VersionGuard version(*m_parser);
    // The version is at least 800: a writer that reports 650 gives 800, one that reports 950 gives
    // 950. The guard above still holds the earlier version, which is how the code below sees
    // whether the header must be saved.
    m_parser->setMapVersion(std::max(writer->mapVersion(), 800));
    if (!writer->close())
        failToFinish(mapCopy.absoluteFilePath());
    const bool outsideBounds = writer->wroteOutsideBounds();
    if (geometry)
        verifyWrittenMap(mapCopy, copy.recordCount());
    writer.reset();
    reader.reset();
    // A DAT write that failed leaves the copy unusable: nothing is moved in.
    if (copy.hasError() || !datFile->flush())
        failToFinish(datCopy.absoluteFilePath());
    // Asked while the copy is open. If the cursor yielded neither a record nor a failure, the
    // export returns without replacing anything and the guard restores the version.
    const bool delivered = copy.recordCount() > 0 || m_exportFailures > 0;
    copy.close();
    table.reset();
    if (!delivered)
        return {};

    if (m_parser->version() != version.noted())
        m_parser->save(m_parser->tableSchema(), QFileInfo(directory.filePath(tab.fileName())), true);
    replaceByNewFiles(directory);
    version.done();
    cleanCache(false);
    if (m_exportFailures > 0) {
        const QString text = QObject::tr("Не удалось экспортировать объектов: %1").arg(m_exportFailures);
        LOG_WARNING() << text;
        NotificationManager::staticPush(QObject::tr("Экспорт"), text, Notification::Warning, 5000);
    }
    if (outsideBounds)
        reportOutsideBounds(QObject::tr("Экспорт"));
    return modifier.idPairs();
}

// Feeds the cursor to the modifier one feature at a time. The cursor is given the geometry
// definition and the export context before the first moveNext.
bool TabTable::exportWithWrappedCursor(TabDbfFeatureModifier &modifier, render::CursorStyleAdapter &adapter,
                                       const dp::ProviderExportContext &context)
{
    const dp::TableSchema schema = m_parser->tableSchema();
    // A schema without an "object" attribute gives a null definition, and the cursor is then told
    // of no geometry.
    const int at = schema.tryIndexOf(QStringLiteral("object"), Qt::CaseSensitive);
    adapter.withGeometry(at >= 0 ? schema.attributePtr(at) : dp::AttributeDefinitionPtr());
    adapter.withExportContext(context);
    modifier.setAllModified(true);
    while (adapter.moveNext()) {
        try {
            const dp::FeaturePtr feature = adapter.item();
            modifier.appendFeature(feature);
            emit dataChanged({dp::DataChangeEvent::Inserted, {feature ? feature->id() : QVariant()}});
        } catch (const std::exception &) {
            // One feature that can't be read or appended is counted and logged, and the loop goes
            // on with the next. exportCursor_impl reports the total at the end.
            ++m_exportFailures;
            LOG_ERROR() << QObject::tr("Ошибка экспорта: %1").arg(ErrorTracer::traceFatalError().join(QStringLiteral("; ")));
        }
    }
    return modifier.commit();
}

} // namespace norvia
