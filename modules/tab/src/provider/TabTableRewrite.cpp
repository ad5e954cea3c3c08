// The rewriting save, the export and the table's operations on its own files.
//
// New files are written into a temporary directory beside the table and then
// renamed over the old ones, so that every name always holds a whole file.
// Before the first rename a plan naming every target is written into that
// directory; a replacement that a crash interrupts is finished when the table
// next opens its data file, so the set is either the old one or the new one,
// never a mix.

#include <norvia/tab/provider/TabTable.h>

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
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/RandomFile.h>
#include <norvia/utils/TemporaryDir.h>

#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace norvia {

namespace {

// The plan and the kept old files lie in subdirectories, apart from the new files.
const QString PlanDir = QStringLiteral("plan");
const QString OldDir = QStringLiteral("old");
const QString PlanFile = QStringLiteral("replace");
// The names TemporaryDir gives the directories it makes beside a file.
const QString TempPattern = QStringLiteral(".norvia-*");

struct Move
{
    QString name;   // in the temporary directory
    QString target; // absolute path
};

bool cancelled(const concurrent::ProgressHandlerPtr &progress)
{
    return progress && progress->isCanceled();
}

void message(const concurrent::ProgressHandlerPtr &progress, const QString &text)
{
    if (progress)
        progress->setMessage(text);
}

dp::FeatureIdMap cancelledMap()
{
    return {{QVariant(), QVariant()}};
}

[[noreturn]] void failToFinish(const QString &path)
{
    throw std::runtime_error(QObject::tr("Ошибка завершения записи в файл '%1'").arg(path).toStdString());
}

[[noreturn]] void failToCreate(const QString &path)
{
    throw std::logic_error(
        utils::pathOpenError(QObject::tr("Ошибка создания файла '%1'%2"), path, QStringLiteral(". ")).toStdString());
}

void writePlan(const utils::TemporaryDir &directory, const QVector<Move> &moves)
{
    const QString dir = directory.filePath(PlanDir);
    const QString path = QDir(dir).filePath(PlanFile);
    QSaveFile file(path);
    bool ok = utils::fault::pass(utils::fault::Operation::Create, dir) && QDir().mkpath(dir)
        && utils::fault::pass(utils::fault::Operation::Write, path) && file.open(QIODevice::WriteOnly);
    if (ok) {
        QTextStream out(&file);
        out.setCodec("UTF-8");
        for (const Move &move : moves)
            out << move.name << '\t' << move.target << '\n';
        out.flush();
        ok = out.status() == QTextStream::Ok && utils::fault::pass(utils::fault::Operation::Rename, path) && file.commit();
    }
    if (!ok)
        failToCreate(path);
}

QVector<Move> readPlan(const QDir &directory)
{
    QVector<Move> moves;
    QFile file(QDir(directory.filePath(PlanDir)).filePath(PlanFile));
    if (!file.open(QIODevice::ReadOnly))
        return moves;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(QLatin1Char('\t'));
        if (parts.size() == 2)
            moves.push_back({parts[0], parts[1]});
    }
    return moves;
}

bool renameOver(const QString &from, const QString &to)
{
    // rename() replaces an existing target in one step.
    return utils::fault::pass(utils::fault::Operation::Rename, from)
        && std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Keeps the old target under the directory's "old" folder: a second name of
// the same file where the file system allows one, else a copy.
bool keepOld(const QString &target, const QString &kept)
{
    if (!utils::fault::pass(utils::fault::Operation::Create, kept))
        return false;
    return ::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) == 0
        || QFile::copy(target, kept);
}

// Puts the new files of the directory over their targets. A failure takes
// the new files back into the directory and the old ones back in place.
void replaceWithPlan(const utils::TemporaryDir &directory, const QVector<Move> &moves)
{
    const QDir dir(directory.path());
    const QString oldDir = dir.filePath(OldDir);
    if (!utils::fault::pass(utils::fault::Operation::Create, oldDir) || !QDir().mkpath(oldDir))
        failToCreate(oldDir);
    QVector<bool> hadOld;
    for (const Move &move : moves) {
        const bool exists = QFileInfo::exists(move.target);
        if (exists && !keepOld(move.target, QDir(oldDir).filePath(move.name)))
            throw err::FileError(
                utils::pathOpenError(QObject::tr("Не удалось заменить файл '%1'%2"), move.target, QStringLiteral(". ")));
        hadOld.append(exists);
    }
    // From here on a crash ends in the new set.
    writePlan(directory, moves);
    for (int i = 0; i < moves.size(); ++i) {
        if (renameOver(dir.filePath(moves[i].name), moves[i].target))
            continue;
        // Back to the old set. Until the plan is gone a crash on the way
        // ends in the new set instead: each new file is at its target or here.
        bool restored = true;
        for (int j = i - 1; j >= 0; --j) {
            restored = renameOver(moves[j].target, dir.filePath(moves[j].name)) && restored;
            if (hadOld[j])
                restored = renameOver(QDir(oldDir).filePath(moves[j].name), moves[j].target) && restored;
        }
        const QString plan = QDir(dir.filePath(PlanDir)).filePath(PlanFile);
        if (!restored || !utils::fault::pass(utils::fault::Operation::Remove, plan) || !QFile::remove(plan)) {
            // The plan finishes the new set at the next opening: the
            // directory with the new files must outlive its owner.
            const_cast<utils::TemporaryDir &>(directory).setFinally(utils::TemporaryDir::Keep);
            LOG_ERROR() << "The old files could not all be restored; the next opening completes the new set from"
                        << directory.path();
        }
        throw err::FileError(
            utils::pathOpenError(QObject::tr("Не удалось заменить файл '%1'%2"), moves[i].target, QStringLiteral(". ")));
    }
}

bool samePath(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

// Finishes a move of new files over `file` that a crash interrupted; true
// when the TAB header was among the files put in place.
bool finishInterruptedReplace(const QFileInfo &file, const QFileInfo &tab)
{
    bool tabReplaced = false;
    const QDir dir = file.absoluteDir();
    for (const QFileInfo &temp : dir.entryInfoList({TempPattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QDir directory(temp.absoluteFilePath());
        const QVector<Move> moves = readPlan(directory);
        const bool ours = std::any_of(moves.begin(), moves.end(),
                                      [&](const Move &move) { return samePath(move.target, file.absoluteFilePath()); });
        if (!ours)
            continue;
        LOG_WARNING() << "Finishing the interrupted replacement of" << file.absoluteFilePath();
        for (const Move &move : moves) {
            const QString from = directory.filePath(move.name);
            if (!QFileInfo::exists(from))
                continue;
            if (!renameOver(from, move.target))
                throw std::runtime_error(utils::pathOpenError(QObject::tr("Не удалось заменить файл '%1'%2"),
                                                              move.target, QStringLiteral(". "))
                                             .toStdString());
            tabReplaced = tabReplaced || samePath(move.target, tab.absoluteFilePath());
        }
        QDir(temp.absoluteFilePath()).removeRecursively();
    }
    return tabReplaced;
}

// Where the option word keeps the tree properties of one kind of save: search
// mode (2 bits), fill threshold (2 bits) and the flag (1 bit).
struct TreeBits
{
    int search;
    int fill;
    int flag;
};
constexpr TreeBits DifferentialBits{2, 6, 10};
constexpr TreeBits PackBits{4, 8, 11};
constexpr int CompressionShift = 24;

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
    const quint32 mask = (0x3u << bits.search) | (0x3u << bits.fill) | (0x1u << bits.flag);
    return (word & ~mask) | ((p & 0x3) << bits.search) | (((p >> 2) & 0x3) << bits.fill) | (((p >> 4) & 0x1) << bits.flag);
}

// The DAT copy: an empty table of the source's structure, open read-write.
dbf::DbfTable makeDatCopy(const TabTable &table, const QFileInfo &path, const dbf::DbfSchema &schema,
                          QTextCodec *codec, utils::RandomFile *&device)
{
    device = new utils::RandomFile(path.absoluteFilePath(), 4096, utils::RandomFileSetup(1, 1, 8, 1000));
    dbf::DbfTable copy(device);
    copy.destroyDeviceAtExit(true);
    copy.overrideTextCodec(codec);
    if (!copy.create(schema))
        failToCreate(path.absoluteFilePath());
    copy = table.setupDbf(std::move(copy), QIODevice::ReadWrite);
    if (!copy.isOpen())
        failToCreate(path.absoluteFilePath());
    return copy;
}

// The MAP engine does not report a write that fails while its files close:
// the new MAP file must open and hold one ID entry per record.
void verifyMapCopy(const QFileInfo &map, int records)
{
    MapReadFile check(map.absoluteFilePath());
    try {
        check.open();
    } catch (const std::exception &) {
        std::throw_with_nested(
            std::runtime_error(QObject::tr("Ошибка завершения записи в файл '%1'").arg(map.absoluteFilePath()).toStdString()));
    }
    if (check.recordCount() != records)
        failToFinish(map.absoluteFilePath());
}

utils::TemporaryDir makeTemporaryDir(const QFileInfo &tab)
{
    utils::TemporaryDir directory(tab, utils::TemporaryDir::Remove);
    if (!directory.isValid())
        failToCreate(tab.absolutePath());
    return directory;
}

// The version the header keeps unless the new set is moved in.
class VersionGuard
{
public:
    explicit VersionGuard(TorvelTabFileParser &parser) : m_parser(parser), m_version(parser.version()) {}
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

} // namespace

dbf::DbfTable TabTable::createDbfTable(const QString &path, QIODevice::OpenMode mode) const
{
    // First, as an interrupted replacement may be what left the file missing.
    if (finishInterruptedReplace(QFileInfo(path), m_parser->tabFile()))
        m_parser->reload();
    const QFileInfo file = utils::findExistingFile(QFileInfo(path));
    if (!file.exists())
        throw std::logic_error(QObject::tr("DAT-файл '%1' не найден").arg(file.absoluteFilePath()).toStdString());
    const bool writing = mode & QIODevice::WriteOnly;
    const auto setup = writing ? utils::RandomFileSetup(1, 1, 8, 1000) : utils::RandomFileSetup(1, 8, 16, 1000);
    return setupDbf(dbf::DbfTable(new utils::RandomFile(file.absoluteFilePath(), 4096, setup)), mode);
}

void TabTable::writeSetup(MapWriteFile &writer, mimap::rtree::MapTreeProperties properties) const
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

void TabTable::setMapTreeProperties(mimap::rtree::MapTreeProperties properties)
{
    setDifferentialMapProperties(properties);
    setPackMapProperties(properties);
}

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

void TabTable::replaceByNewFiles(const utils::TemporaryDir &directory)
{
    const QDir target = m_parser->tabFile().absoluteDir();
    const QString dat = datSuffix();
    const QFileInfo data = dataFileName();
    QVector<Move> moves;
    for (const QFileInfo &file : directory.dir().entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QFileInfo to = utils::hasSuffix(file, dat) ? data : utils::findExistingFile(QFileInfo(target, file.fileName()));
        moves.push_back({file.fileName(), to.absoluteFilePath()});
    }
    replaceWithPlan(directory, moves);
}

dp::FeatureIdMap TabTable::pack(const concurrent::ProgressHandlerPtr &progress, dbf::DbfTable &source,
                                MapReadFile &reader, const dp::HistorySnapshot &snapshot)
{
    const bool graphics = m_parser->hasGraphics();
    const QFileInfo tab = m_parser->tabFile();
    utils::TemporaryDir directory = makeTemporaryDir(tab);
    const QFileInfo datCopy(directory.filePath(tab.completeBaseName() + QLatin1Char('.') + datSuffix()));
    const QFileInfo mapCopy(directory.filePath(tab.completeBaseName() + QStringLiteral(".map")));
    if (progress)
        progress->setProgressRange({0, double(source.recordCount() + snapshot.inserted().size())});

    std::unique_ptr<MapWriteFile> writer = graphics
        ? std::make_unique<MapWriteFile>(mapCopy, reader.coordSystem(), reader.csRect())
        : std::make_unique<NullMapWriteFile>();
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
    if (!cancelled(progress)) {
        message(progress, QObject::tr("Перезапись"));
        if (!cancelled(progress))
            modifier.invoke(progress, snapshot);
    }

    message(progress, QObject::tr("Закрываем копию геометрических данных"));
    VersionGuard version(*m_parser);
    m_parser->updateGeoRect(writer->rect());
    const bool rewriteHeader =
        writer->hasVersionOverflow() || m_parser->versionByAttributeTypes() > m_parser->version();
    if (rewriteHeader)
        m_parser->setMapVersion(writer->mapVersion());
    if (!writer->close())
        failToFinish(mapCopy.absoluteFilePath());
    if (graphics)
        verifyMapCopy(mapCopy, copy.recordCount());
    writer.reset();
    reader.close();
    message(progress, QObject::tr("Закрываем копию регулярных данных"));
    if (copy.hasError() || !datFile->flush())
        failToFinish(datCopy.absoluteFilePath());
    copy.close();
    source.close();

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
    version.done();
    message(progress, QObject::tr("Обрабатываем произведенные изменения"));
    cleanCache(false);
    return modifier.idPairs();
}

dp::FeatureIdMap TabTable::exportCursor_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context)
{
    m_exportFailures = 0;
    if (cursor.atEnd())
        return {};
    cleanCache(false);
    const QFileInfo tab = m_parser->tabFile();
    utils::TemporaryDir directory = makeTemporaryDir(tab);
    const QFileInfo datCopy(directory.filePath(tab.completeBaseName() + QLatin1Char('.') + datSuffix()));
    const QFileInfo mapCopy(directory.filePath(tab.completeBaseName() + QStringLiteral(".map")));

    std::unique_ptr<dbf::DbfTable> table = createDbfTable();
    std::unique_ptr<MapReadFile> reader = openMapReadFile();
    // A table with a MAP file gets a new one even from features without
    // geometry: the old objects would otherwise stay with the new records.
    const bool geometry = m_parser->hasGraphics();
    std::unique_ptr<MapWriteFile> writer = geometry
        ? std::make_unique<MapWriteFile>(mapCopy, reader->coordSystem(), reader->rect())
        : std::make_unique<NullMapWriteFile>();
    writeSetup(*writer, packMapProperties());
    reader->resetReading();
    writer->open();
    writer->setTextCodec(reader->textCodec());

    utils::RandomFile *datFile = nullptr;
    dbf::DbfTable copy = makeDatCopy(*this, datCopy, table->schema(), m_parser->codecData(), datFile);
    TabDbfFeatureModifier modifier(table.get(), nullptr, &copy, writer.get(),
                                   *dp::attributeNames<TabSimpleAttributeDefinition>(m_parser->tableSchema()));
    if (auto *adapter = dynamic_cast<render::CursorStyleAdapter *>(&cursor)) {
        exportWithWrappedCursor(modifier, *adapter, context);
    } else {
        render::CursorStyleAdapter wrapped(cursor);
        exportWithWrappedCursor(modifier, wrapped, context);
    }

    VersionGuard version(*m_parser);
    m_parser->setMapVersion(std::max(writer->mapVersion(), 800));
    if (!writer->close())
        failToFinish(mapCopy.absoluteFilePath());
    if (geometry)
        verifyMapCopy(mapCopy, copy.recordCount());
    writer.reset();
    reader.reset();
    // A DAT write that failed leaves the copy unusable: nothing is moved in.
    if (copy.hasError() || !datFile->flush())
        failToFinish(datCopy.absoluteFilePath());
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
    return modifier.idPairs();
}

bool TabTable::exportWithWrappedCursor(TabDbfFeatureModifier &modifier, render::CursorStyleAdapter &adapter,
                                       const dp::ProviderExportContext &context)
{
    const dp::TableSchema schema = m_parser->tableSchema();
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
            ++m_exportFailures;
            LOG_ERROR() << QObject::tr("Ошибка экспорта: %1").arg(ErrorTracer::traceFatalError().join(QStringLiteral("; ")));
        }
    }
    return modifier.commit();
}

} // namespace norvia
