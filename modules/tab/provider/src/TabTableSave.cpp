/*
 * Saves a table's edits, in place where that pays off and otherwise by rewriting the files. A save
 * takes the table's lock, refuses files that were changed elsewhere, rolls back a log left by an
 * earlier save and then chooses the strategy. The in-place save edits the table's own files under
 * a rollback log: committing the log makes the edits final, while a failure or a cancel restores
 * the old contents. A failed attempt that was rolled back falls through to the rewrite. The TAB
 * header is written after the commit and, if that fails, retried by the next save.
 */
#include <norvia/tab/provider/TabTable.h>

#include "TabFileSet.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabFeatureModifier.h>
#include <norvia/tab/provider/TabReaderPool.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskPresenter.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/NamedMutex.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/RollbackFile.h>
#include <norvia/utils/SecuredFile.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <stdexcept>

namespace norvia {

namespace {

const QString LogSuffix = QStringLiteral("$rb");

// The rollback log of an in-place save with the named lock that keeps a
// second save of the same table, in this or another process, away from it
// and from a rollback of its log.
class UniqueRollbackFile : public utils::RollbackFile
{
public:
    // The lock exists and another holder has it.
    bool heldByAnother() const { return m_mutex.isOpened() && !m_mutex.isLocked(); }

protected:
    // If this thread holds the table's lock, the mutex is left unopened and heldByAnother answers
    // false. It is also false when the mutex can't be opened; callers then report a bad or
    // uncreatable log, not one in use. tryLock is there so that a second save is turned away and
    // not made to wait.
    bool lock() override
    {
        const QString name = TabTable::rollbackLockName(QFileInfo(fileName()));
        // This thread's own change of the table holds the lock already.
        if (TableWriteLock::heldHere(name))
            return true;
        if (!m_mutex.open(name))
            return false;
        return m_mutex.tryLock();
    }

private:
    utils::NamedMutex m_mutex;
};

// The only files a log of the table may restore, by bare name.
QStringList ownFileNames(const QFileInfo &file)
{
    QStringList names;
    // For "roads.tab" these are roads.dat, roads.dbf, roads.map and roads.id. The TAB header is
    // not among them: it is written only after the log has been committed.
    for (const char *suffix : {"dat", "dbf", "map", "id"})
        names << file.completeBaseName() + QLatin1Char('.') + QLatin1String(suffix);
    return names;
}

QFileInfo logFileOf(const QFileInfo &file)
{
    return utils::makeByExtension(file, LogSuffix, QString());
}

// The format is passed untranslated and needs %1 for the path and %2 for the reason. As a plain
// logic_error it lets saveWithStrategy go on to the rewrite, which err::FileInUse and
// err::RollbackFailed do not.
std::logic_error openError(const char *format, const QFileInfo &file)
{
    return std::logic_error(
        utils::pathOpenError(QObject::tr(format), file.absoluteFilePath(), QStringLiteral(". ")).toStdString());
}

std::runtime_error finishError(const QFileInfo &file)
{
    return std::runtime_error(QObject::tr("Ошибка завершения записи в файл '%1'").arg(file.absoluteFilePath()).toStdString());
}

// Returned once a cancelled in-place save has been rolled back; a snapshot without edits gives an
// empty map instead.
dp::FeatureIdMap cancelledMap()
{
    return dp::FeatureIdMap{{QVariant(), QVariant()}};
}

} // namespace

// Rewrites when the modified rows come to at least half of the live ones, estimated from a sample
// of rows. With 1000 records the step is 10; if 10 of the 100 rows looked at are deleted, about
// 900 are live, so 450 modifications mean a rewrite and 449 an in-place save.
TabTable::SaveStrategy TabTable::chooseSaveStrategy(bool mapVersionActual, int records, int modifications,
                                                    const std::function<bool(int row)> &isDeleted)
{
    // An outdated MAP version can't be edited in place. The test for no records also keeps the
    // sample above zero, as it is a divisor below.
    if (!mapVersionActual || records <= 0)
        return SaveStrategy::Rewrite;
    // Edits that only insert or delete nothing by modification stay in place. Without this, a
    // table whose sampled rows are all deleted would compare 0 >= 0 and be rewritten.
    if (modifications == 0)
        return SaveStrategy::InPlace;
    const int sample = std::min(records, 100);
    const int step = records / sample;
    int deleted = 0;
    for (int row = 0; row < records; row += step)
        deleted += isDeleted(row) ? 1 : 0;
    const qint64 live = sample - deleted;
    // The products are computed in 64 bits, so large record counts don't overflow an int.
    return 2 * qint64(modifications) >= live * records / sample ? SaveStrategy::Rewrite : SaveStrategy::InPlace;
}

QString TabTable::rollbackLockName(const QFileInfo &log)
{
    return utils::NamedMutex::nameOfFile(log);
}

namespace {

// RolledBack means the files have just changed on disk, so handles opened earlier are stale. InUse
// and Broken both leave the log where it is, and a save must stop on either.
enum class LeftOver { None, RolledBack, InUse, Broken };

// Restores the files from a log that an unfinished in-place save left behind. The allowed names
// are set before the log is opened, so its contents can't direct the restore to other files.
LeftOver rollBackLeftOver(const QFileInfo &file)
{
    const QFileInfo log = logFileOf(file);
    if (!log.exists())
        return LeftOver::None;
    UniqueRollbackFile rollback;
    rollback.setAllowedNames(ownFileNames(file));
    const QString path = log.absoluteFilePath();
    if (rollback.openByName(path, QIODevice::ReadOnly)) {
        if (rollback.rollback())
            return LeftOver::RolledBack;
        LOG_ERROR() << "Can not rollback changes logged in " + path;
        return LeftOver::Broken;
    }
    // Opening fails both for a log that is held and for one that is damaged; only the state of the
    // mutex tells them apart.
    if (rollback.heldByAnother()) {
        LOG_WARNING() << "Rollback file " + path + " is in use";
        return LeftOver::InUse;
    }
    LOG_ERROR() << "Rollback file " + path + " present, but its structure is incorrect";
    return LeftOver::Broken;
}

} // namespace

// Brings the parser up to date with the header on disk, and skips the parsing when the bytes are
// the same as last time. An unreadable header leaves the parser as it is.
void TabTable::reloadUnderLock()
{
    m_pool->clear();
    QFile header(m_source->tabFile().absoluteFilePath());
    if (!header.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = header.readAll();
    if (bytes == m_parsedHeader)
        return;
    m_parser->reload();
    // Remembered only after the reload has succeeded; if it throws, the old bytes stay and the
    // next call tries again.
    m_parsedHeader = std::move(bytes);
}

// Records the state of the TAB, data, MAP and ID files, against which refuseFilesChangedElsewhere
// later compares. Our own writes need a new stamp too, or the next save would take them for
// another program's.
void TabTable::stampFiles()
{
    const QFileInfo tab = utils::lookUpExistingFileInDirectory(m_source->tabFile());
    QStringList paths{tab.absoluteFilePath(), dataFileName().absoluteFilePath()};
    for (const char *suffix : {"map", "id"})
        paths << utils::findExistingFileWithExtension(tab, QLatin1String(suffix)).absoluteFilePath();
    m_filesStamp = utils::FileSetStamp::of(paths);
}

void TabTable::refuseFilesChangedElsewhere() const
{
    const QString changed = m_filesStamp.changedFile();
    if (changed.isEmpty())
        return;
    throw err::FilesChangedElsewhere(
        QObject::tr("Таблицу '%1' изменила другая программа (файл '%2'), после того как были прочитаны "
                    "несохранённые правки. Сохранение отменено, чтобы правки не легли на чужие записи; "
                    "правки не потеряны. Отмените их и откройте таблицу заново, чтобы увидеть её новое содержимое.")
            .arg(m_source->tabFile().absoluteFilePath(), changed));
}

// The outcome is dropped on purpose of opening: a log that can't be rolled back stays on disk, and
// saveWithStrategy meets it again and refuses to save.
void TabTable::checkRollback(const QFileInfo &file)
{
    rollBackLeftOver(file);
}

dp::FeatureIdMap TabTable::save_impl(const dp::SaveInfo &info)
{
    // Comes before the test for an empty snapshot, so a save without new edits still writes a
    // header that failed last time.
    if (m_headerPending)
        saveHeaderAfterCommit();
    if (info.snapshot.isEmpty())
        return {};
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) {
        // The code further down uses the handler without a null check, so a missing one is
        // replaced by one that never cancels.
        return saveWithStrategy(info, info.progress ? info.progress : concurrent::ProgressHandler::neverCanceled());
    }
    // On the application's thread the save runs as a task behind the
    // progress dialog, the thread processing its events (user input
    // excluded) until the task is done.
    auto *task = new concurrent::FunctionTask<dp::FeatureIdMap>(
        [this, &info](const concurrent::ProgressHandlerPtr &progress) { return saveWithStrategy(info, progress); });
    // Taken before the task is handed to presentTask; the raw task pointer is not used after that.
    // The lambda may hold info by reference because this function waits for the result before it
    // returns.
    auto future = task->future();
    // A cancel that came before the connection below would not be signalled again, so it is passed
    // on by hand.
    if (info.progress && info.progress->isCanceled())
        task->progressHandler()->cancel();
    if (info.progress)
        QObject::connect(info.progress.get(), &concurrent::ProgressHandler::canceled, task->progressHandler().get(),
                         [handler = task->progressHandler()] { handler->cancel(); }, Qt::DirectConnection);
    // Bit 0 of the flags: a save that must not stop half way.
    concurrent::presentTask(task, {QObject::tr("Сохранение в формате Torvel"), !(info.flags & 1)});
    return future.get();
}

// Expects a progress handler that is not null. The order matters: lock, check for foreign changes,
// reload, leftover log, and only then the choice of strategy.
dp::FeatureIdMap TabTable::saveWithStrategy(const dp::SaveInfo &info, const concurrent::ProgressHandlerPtr &progress)
{
    // Held from the first read to the last file put in place: another
    // program's change of the table comes wholly before or after this one.
    const TableWriteLock lock(m_source->tabFile());
    refuseFilesChangedElsewhere();
    const OwnChange restamp{*this};
    // Removes the search index on the way out, whether by return or by exception. It is declared
    // after the lock and so destroyed before it, which keeps the removal under the lock.
    struct AttributeIndexCleanup
    {
        TabTable &table;
        const concurrent::ProgressHandlerPtr &progress;
        ~AttributeIndexCleanup()
        {
            // A cancelled save leaves the records as they were, so the index still fits them.
            if (progress->isCanceled())
                return;
            // An exception must not leave a destructor, least of all while another one is on its
            // way.
            try {
                if (table.deleteByExtension(QStringLiteral("ind")))
                    NotificationManager::staticPush(QObject::tr("Сохранение"),
                                                    QObject::tr("При сохранении удален поисковый индекс"), 0, 5000);
            } catch (const std::exception &e) {
                LOG_WARNING() << "IND file not removed:" << e.what();
            }
        }
    } cleanup{*this, progress};

    const dp::HistorySnapshot &snapshot = info.snapshot;
    progress->setMessage(QObject::tr("Открываем файл регулярных данных"));
    reloadUnderLock();
    std::shared_ptr<dbf::DbfTable> dat = m_pool->borrowDat(QueryIdleCount);
    progress->setMessage(QObject::tr("Открываем файл геометрических данных"));
    std::shared_ptr<map::MapReadFile> reader = m_pool->borrowMap(QueryIdleCount);
    m_pool->clear();

    // A log that is still there could not be rolled back at opening (or
    // another save holds it): neither save may touch the files then.
    const QString logPath = logFileOf(m_source->tabFile()).absoluteFilePath();
    // This has to be settled before the record count is read and a strategy chosen, since a
    // rollback changes the files both rely on.
    switch (rollBackLeftOver(m_source->tabFile())) {
    case LeftOver::InUse:
        throw err::FileInUse(QObject::tr("Файла отката %1 уже используется").arg(logPath));
    case LeftOver::Broken:
        throw err::RollbackFailed(QObject::tr("Ошибка отката изменений по файлу ") + logPath);
    case LeftOver::RolledBack:
        // The borrowed handles were opened before the files were restored.
        dat = createDbfTable();
        reader = openMapReadFile();
        break;
    case LeftOver::None:
        break;
    }

    const int records = dat->recordCount();
    const SaveStrategy strategy =
        chooseSaveStrategy(reader->isVersionActual(), records, int(snapshot.modifications().size()),
                           [&dat](int row) { return dat->isRecordDeleted(row); });
    if (strategy == SaveStrategy::InPlace) {
        // Our read handle is given up first, as differentialSave opens the DAT itself for reading
        // and writing.
        dat.reset();
        progress->setMessage(QObject::tr("Используем запись изменений"));
        try {
            // The two rethrown kinds must be caught before std::exception, because handlers are
            // tried in order. After either of them a rewrite would work on files that another save
            // holds or that are half changed.
            return differentialSave(progress, *reader, snapshot);
        } catch (const err::FileInUse &) {
            throw;
        } catch (const err::RollbackFailed &) {
            throw;
        } catch (const std::exception &e) {
            // The files are as before: the rewrite may apply the edits instead.
            LOG_WARNING() << "In-place save failed, rewriting:" << e.what();
        }
        // The DAT handle was given up above and the reader may have been closed by the failed
        // attempt, so both are opened anew.
        dat = createDbfTable();
        reader = openMapReadFile();
    }
    progress->setMessage(QObject::tr("Используем перезапись"));
    return pack(progress, *dat, *reader, snapshot);
}

// Applies the edits to the table's own files. The log is opened first and passed to each file
// opened after it, and the outcome is settled by it alone: commit keeps the edits, rollback undoes
// them.
dp::FeatureIdMap TabTable::differentialSave(const concurrent::ProgressHandlerPtr &progress, map::MapReadFile &reader,
                                            const dp::HistorySnapshot &snapshot)
{
    const QFileInfo tab = m_source->tabFile();
    const QFileInfo logFile = logFileOf(tab);
    const QString logPath = logFile.absoluteFilePath();
    UniqueRollbackFile log;
    log.setAllowedNames(ownFileNames(tab));
    progress->setProgressRange({0, double(snapshot.modifications().size() + size_t(snapshot.inserted().size()))});

    progress->setMessage(QObject::tr("Открываем файл отката изменений"));
    if (!log.openByName(logPath, QIODevice::WriteOnly)) {
        if (log.heldByAnother())
            throw err::FileInUse(QObject::tr("Файла отката %1 уже используется").arg(logPath));
        throw std::logic_error(QObject::tr("Ошибка создания файла отката %1").arg(logPath).toStdString());
    }

    const QFileInfo mapInfo = reader.fileInfo();
    const QFileInfo idInfo = utils::findExistingFileWithExtension(mapInfo, QStringLiteral("id"));
    const QFileInfo datInfo = dataFileName();
    std::unique_ptr<utils::SecuredFile> mapFile;
    std::unique_ptr<utils::SecuredFile> idFile;
    std::unique_ptr<map::MapWriteFile> writer;
    std::unique_ptr<dbf::DbfTable> dat;
    utils::SecuredFile *datFile = nullptr;
    std::unique_ptr<TabDbfFeatureModifier> modifier;
    // Goes from user to used: the modifier points to the table and the writer, and the writer
    // works on the MAP and ID files. Called before each commit or rollback so that no open file
    // still holds pages to write. datFile dangles afterwards, because the table owned it.
    const auto release = [&] {
        modifier.reset();
        dat.reset();
        writer.reset();
        idFile.reset();
        mapFile.reset();
    };

    // What the header takes from the writer, given to it only once the edits are committed.
    QRectF bounds;
    bool versionOverflow = false;
    bool outsideBounds = false;
    int mapVersion = 0;
    dp::FeatureIdMap pairs;
    // True until the log is committed, so leaving the try block in any other way without an
    // exception ends in the rollback below.
    bool cancelled = true;
    try {
        progress->setMessage(QObject::tr("Подготавливаем исходные файлы для записи изменений"));
        if (m_parser->hasGraphics()) {
            mapFile = std::make_unique<utils::SecuredFile>(1000, utils::RandomFileSetup(256, 128, 512, 1024000));
            if (!mapFile->open(mapInfo.absoluteFilePath(), log))
                throw openError("Ошибка открытия файла геометрий '%1'%2", mapInfo);
            idFile = std::make_unique<utils::SecuredFile>(1000, utils::RandomFileSetup(16, 8, 32, 3200));
            if (!idFile->open(idInfo.absoluteFilePath(), log))
                throw openError("Ошибка открытия файла идентификаторов геометрий '%1'%2", idInfo);
        }
        auto securedDat = std::make_unique<utils::SecuredFile>();
        if (!securedDat->open(datInfo.absoluteFilePath(), log))
            throw openError("Ошибка открытия файла данных '%1'%2", datInfo);
        // The DAT table opens its device itself.
        securedDat->close();

        if (mapFile)
            writer = std::make_unique<map::MapWriteFile>(*mapFile, *idFile, reader.nativeCoordSystem(), reader.csRect());
        else
            writer = std::make_unique<map::NullMapWriteFile>();
        reader.resetReading();
        writer->setTreeProperties(differentialMapProperties());
        writer->setLoVersionMapFile(int((options() & MinVersionMask) >> MinVersionShift));
        writer->setHiVersionMapFile(m_parser->version());
        writer->setAccess(QIODevice::ReadWrite);
        writer->open();
        writer->setTextCodec(reader.textCodec());
        if (mapFile)
            reader.sync(*writer);

        // The raw pointer is kept before release() hands ownership to the table; the write checks
        // further down need it.
        datFile = securedDat.get();
        dat = std::make_unique<dbf::DbfTable>(setupDbf(dbf::DbfTable(securedDat.release()), QIODevice::ReadWrite));
        if (!dat->isOpen())
            throw openError("Ошибка открытия файла данных '%1'%2", datInfo);

        // The same table is both source and target here, whereas pack reads one and writes
        // another.
        modifier = std::make_unique<TabDbfFeatureModifier>(
            dat.get(), &reader, dat.get(), writer.get(),
            *dp::attributeNames<TabSimpleAttributeDefinition>(m_parser->tableSchema()));
        modifier->setNeedPack(false);

        if (!progress->isCanceled()) {
            progress->setMessage(QObject::tr("Запись изменений"));
            modifier->invoke(progress, snapshot);
        }
        bounds = writer->rect();
        versionOverflow = writer->hasVersionOverflow();
        mapVersion = writer->mapVersion();

        progress->setMessage(QObject::tr("Закрываем измененные файлы"));
        // A failed page write of the MAP engine or the DAT table may have had
        // no caller to report it to: the files keep the failure.
        const auto written = [](utils::SecuredFile *file) {
            // A missing file counts as written, which covers tables without graphics. An open file
            // is flushed first; for a closed one only the recorded error counts.
            return !file || ((!file->isOpen() || file->flush()) && !file->hasWriteError());
        };
        if (!writer->close() || !written(mapFile.get()) || !written(idFile.get()))
            throw finishError(mapInfo);
        outsideBounds = writer->wroteOutsideBounds();
        writer.reset();
        reader.close();
        if (!written(datFile))
            throw finishError(datInfo);
        dat->close();
        // Asked again because closing may itself write to the file, after the check above has
        // passed.
        if (datFile->hasWriteError())
            throw finishError(datInfo);

        if (!progress->isCanceled()) {
            // Cancelling is switched off before the commit, so a late cancel can't be reported for
            // edits that are already final.
            progress->disableCancelable();
            progress->setMessage(QObject::tr("Удаляем файл отката изменений"));
            // Taken before release(), which destroys the modifier.
            pairs = modifier->idPairs();
            release();
            // Makes the changed files durable before the log goes.
            if (!log.commit())
                throw std::runtime_error(log.errorString().toStdString());
            cancelled = false;
        }
    } catch (...) {
        // The files are closed before the rollback writes their old contents back. If it succeeds,
        // the original exception goes on and saveWithStrategy may rewrite; if not, RollbackFailed
        // carries the original nested inside and stops the save.
        release();
        if (!log.rollback()) {
            LOG_ERROR() << "Ошибка отката изменений по файлу " + logPath;
            // No second attempt on half-changed files: the log stays for the next opening.
            std::throw_with_nested(
                err::RollbackFailed(QObject::tr("Ошибка отката изменений по файлу ") + logPath));
        }
        throw;
    }

    // Cancelling is no error, so it does not pass through the handler above and needs its own
    // rollback.
    if (cancelled) {
        release();
        progress->disableCancelable();
        progress->setMessage(QObject::tr("Откат изменений"));
        if (!log.rollback())
            throw err::RollbackFailed(QObject::tr("Ошибка отката изменений по файлу ") + logPath);
        return cancelledMap();
    }

    m_parser->updateGeoRect(bounds);
    if (versionOverflow || m_parser->versionByAttributeTypes() > m_parser->version()) {
        m_parser->setMapVersion(mapVersion);
        progress->setMessage(QObject::tr("Перезаписываем версию tab-файла"));
        // Set before the attempt and cleared only when it succeeds, so a failure is remembered for
        // the next save_impl.
        m_headerPending = true;
        saveHeaderAfterCommit();
    }
    m_pool->clear();
    progress->setMessage(QObject::tr("Обрабатываем произведенные изменения"));
    if (outsideBounds)
        reportOutsideBounds(QObject::tr("Сохранение"));
    return pairs;
}

void TabTable::saveHeaderAfterCommit()
{
    // The edits are in the DAT and MAP files already: a failure here must
    // neither roll them back nor let a rewrite apply them a second time.
    try {
        m_parser->save(tableSchema(), m_source->tabFile(), true);
        m_headerPending = false;
        // The header just written changes the TAB file, so the stamp is taken again.
        stampFiles();
    } catch (const std::exception &e) {
        LOG_ERROR() << "TAB header not written after an in-place save:" << e.what();
        NotificationManager::staticPush(
            QObject::tr("Сохранение"),
            QObject::tr("Изменения сохранены, но заголовок %1 не записан; запись повторится при следующем сохранении")
                .arg(m_source->tabFile().absoluteFilePath()),
            2, 5000);
    }
}

} // namespace norvia
