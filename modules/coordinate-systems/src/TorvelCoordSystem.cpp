/*
 * Keeps a catalogue of coordinate systems grouped in categories, builds them on demand and finds
 * the entry equal to a given system. A key, the pair of category and entry index, addresses both
 * the list and the cache of built systems, so a removal has to shift both. m_listLock guards the
 * list and m_cacheLock the cache; code holding both takes the list lock first. A background build
 * can fill the cache ahead of use, and clear() stops and awaits it through m_stop and m_build.
 */
#include "norvia/cs/TorvelCoordSystem.h"

#include "norvia/cs/Exceptions.h"
#include "norvia/cs/OrvexFactory.h"

#include <norvia/Logger.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/Text.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>
#include <QTextStream>
#include <QStringView>
#include <QThreadPool>
#include <QVector>
#include <optional>

#include <QtConcurrent>

#include <exception>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::TorvelCoordSystem", text); }

// Written out in full because ё and Ё lie outside the continuous Unicode range of the other
// letters.
const QString kCyrillic = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");

bool hasCyrillic(const QString &text)
{
    for (const QChar c : text)
        if (kCyrillic.contains(c))
            return true;
    return false;
}

// UTF-8 unless the first line reads as Cyrillic only in Windows-1251.
const char *encodingOf(const QString &path)
{
    // A file that can't be opened gets the default answer here; the caller opens it itself and
    // reports the failure.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "UTF-8";
    // UTF-8 is tried first because its Cyrillic bytes also read as Cyrillic letters in
    // Windows-1251: the byte 0xD0 is "Р" there. A first line without Cyrillic gives UTF-8,
    // whatever the later lines hold.
    const QByteArray line = file.readLine();
    if (line.isEmpty() || hasCyrillic(QString::fromUtf8(line)))
        return "UTF-8";
    QTextCodec *cp1251 = utils::defaultCodec();
    return cp1251 && hasCyrillic(cp1251->toUnicode(line)) ? "Windows-1251" : "UTF-8";
}

// Puts a space after each comma: "8,104" becomes "8, 104".
QString clauseOf(const CoordSystemParams &entry) { return entry.asPrjString().replace(QLatin1Char(','), QStringLiteral(", ")); }

// Projection kind (without the affine and bounds flags) and datum of a
// clause: an entry equal to a system has the same, so such entries are
// worth building first. None for a clause that does not start so or names
// no datum.
using KindAndDatum = std::pair<int, int>;

std::optional<KindAndDatum> kindAndDatum(QStringView kindText, QStringView datumText)
{
    bool kindRead = false;
    bool datumRead = false;
    // The remainder drops the thousands: 3008 gives 8. Failed conversions yield 0, which could
    // pass for a real number, so the two flags decide and not the values.
    const int kind = kindText.trimmed().toInt(&kindRead) % 1000;
    const int datum = datumText.trimmed().toInt(&datumRead);
    if (!kindRead || !datumRead)
        return std::nullopt;
    return KindAndDatum(kind, datum);
}

std::optional<KindAndDatum> kindAndDatum(QString text)
{
    // Leaves single spaces between words, which the keywords with their one trailing space rely
    // on. Both prefixes may be present, in this order.
    text = text.simplified();
    for (const QLatin1String keyword : {QLatin1String("CoordSys "), QLatin1String("Orvex ")})
        if (text.startsWith(keyword, Qt::CaseInsensitive))
            text.remove(0, keyword.size());
    const QLatin1String earth("Earth Projection ");
    if (!text.startsWith(earth, Qt::CaseInsensitive))
        return std::nullopt;
    // The parts point into the local text, which outlives them here. value() gives an empty part
    // when there are too few, and that fails to convert. "CoordSys Earth Projection 3008, 104"
    // gives (8, 104); without the second number the result is none.
    const QVector<QStringRef> parts = text.midRef(earth.size()).split(QLatin1Char(','));
    return kindAndDatum(parts.value(0), parts.value(1));
}

// The same for a catalogue entry, whose reader split and trimmed its parameters.
std::optional<KindAndDatum> kindAndDatum(const QStringList &params)
{
    if (params.size() < 2)
        return std::nullopt;
    return kindAndDatum(QStringView(params[0]), QStringView(params[1]));
}

} // namespace

// Marks "not found". Real indexes start at 0, so testing the first member for a negative value is
// enough.
const TorvelCoordSystem::Key TorvelCoordSystem::PairNone{-1, -1};

// The factory is fetched whenever an entry is built and not when this object is created.
TorvelCoordSystem::TorvelCoordSystem()
    : TorvelCoordSystem([](const QString &clause) {
          return OrvexFactory::defaultOrvexFactory()->createWithoutDescription(clause);
      })
{
}

// An empty creator is accepted here and shows up only when an entry is built, as
// std::bad_function_call.
TorvelCoordSystem::TorvelCoordSystem(Creator creator) : m_creator(std::move(creator)) {}

TorvelCoordSystem::~TorvelCoordSystem()
{
    try {
        // Besides freeing memory, this waits for a background build, which uses this object. Its
        // exceptions are logged because none may leave a destructor.
        clear();
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << tr("Ошибка при освобождении ресурсов %0")
                                     .replace(QLatin1String("%0"), QLatin1String("TorvelCoordSystem"))
                              << QString::fromUtf8(e.what());
    }
}

bool TorvelCoordSystem::loadFromPRJ(const QDir &dir, const QString &language)
{
    return loadFromPRJ(QFileInfo(dir, QStringLiteral("projections_%1.prj").arg(language)));
}

bool TorvelCoordSystem::loadFromPRJ(const QFileInfo &file)
{
    // Starts from the present list, so new categories are added behind the old ones, and existing
    // keys and cached systems keep their meaning. The copy is written back whole at the end, so a
    // load must not overlap another load or a remove().
    CoordSystemDirParamsList list = projectionList();
    const QFileInfo resolved = utils::lookUpExistingFileInDirectory(file);
    QFile device(resolved.absoluteFilePath());
    if (!device.open(QIODevice::ReadOnly))
        throw std::runtime_error(tr("Не могу открыть файл '%1'").arg(file.fileName()).toStdString());
    LOG_INFO().noquote() << tr("Файл с проекциями: %1").arg(resolved.absoluteFilePath());

    QTextStream stream(&device);
    // Set before the first read, as it decides how the bytes are decoded. encodingOf() opens the
    // file separately and leaves this device at its start.
    stream.setCodec(utils::codecForName(QLatin1String(encodingOf(resolved.absoluteFilePath()))));
    TorvelPrjReader reader(&stream, nullptr);
    CoordSystemDirParams current;
    int entries = 0;
    // Categories without entries are dropped and take no index: with the headers A and B and one
    // entry after B, B gets index 0 in an empty catalogue.
    const auto close = [&list](CoordSystemDirParams &category) {
        if (!category.entries.isEmpty())
            list.append(category);
    };
    // A step yields either a category name or an entry. A name closes the category before it;
    // entries ahead of the first name go into a category with an empty name.
    while (reader.readNext()) {
        const QString name = reader.capturedCategoryName();
        if (!name.isEmpty()) {
            close(current);
            current = CoordSystemDirParams{{}, name};
            continue;
        }
        CoordSystemParams entry = reader.prj();
        if (entry.params.isEmpty())
            continue;
        current.entries.append(std::move(entry));
        ++entries;
    }
    // No further name follows the last category, so it is closed here.
    close(current);
    LOG_DEBUG().noquote() << tr("Категорий: %1, Проекций: %2").arg(list.size()).arg(entries);
    // Locked only for the exchange, so readers are not held up while the file is parsed. An
    // exception before this point leaves the old list untouched.
    std::unique_lock<std::shared_mutex> locker(m_listLock);
    m_categories = std::move(list);
    // A catalogue loaded again after clear() builds its entries again.
    m_stop.store(false);
    return true;
}

CoordSystemDirParamsList TorvelCoordSystem::projectionList() const
{
    std::shared_lock<std::shared_mutex> locker(m_listLock);
    return m_categories;
}

int TorvelCoordSystem::categoryCount() const
{
    std::shared_lock<std::shared_mutex> locker(m_listLock);
    return m_categories.size();
}

// An unknown category counts as empty, which lets loops simply end. The lock is released on
// return, so the number may be outdated when it is used, and entryAt() checks again.
int TorvelCoordSystem::entryCount(int category) const
{
    std::shared_lock<std::shared_mutex> locker(m_listLock);
    return category >= 0 && category < m_categories.size() ? m_categories[category].entries.size() : 0;
}

// Returns copies, so the caller can build the system without holding the lock. Indexes out of
// range throw std::out_of_range.
std::pair<CoordSystemParams, QString> TorvelCoordSystem::entryAt(int category, int entry) const
{
    std::shared_lock<std::shared_mutex> locker(m_listLock);
    if (category < 0 || category >= m_categories.size())
        throw std::out_of_range(
            tr("Каталог координатных систем Torvel не содержит категории с номером %1").arg(category).toStdString());
    const QList<CoordSystemParams> &entries = m_categories[category].entries;
    if (entry < 0 || entry >= entries.size())
        throw std::out_of_range(tr("Каталог координатных систем Torvel не содержит координатной системы с индексом %1,%2")
                                    .arg(category)
                                    .arg(entry)
                                    .toStdString());
    return {entries[entry], clauseOf(entries[entry])};
}

QString TorvelCoordSystem::getStrMB(int category, int entry) const { return entryAt(category, entry).second; }

// The first entry with the code wins; an empty string means there is none.
QString TorvelCoordSystem::seekByEPSG(int epsg) const
{
    std::shared_lock<std::shared_mutex> locker(m_listLock);
    for (const CoordSystemDirParams &category : m_categories)
        for (const CoordSystemParams &entry : category.entries)
            if (entry.epsg == epsg)
                return clauseOf(entry);
    return {};
}

// The caller must already hold m_listLock. It is not taken here because a std::shared_mutex must
// not be locked again by the thread that owns it.
bool TorvelCoordSystem::isCurrentKeyLocked(const Key &key) const
{
    return key.first >= 0 && key.first < m_categories.size() && key.second >= 0
        && key.second < m_categories[key.first].entries.size();
}

// Builds the entry even if it is cached, and without holding a lock, as building is slow. Returns
// null if the creator gave none, if clear() has begun, or if the entry is no longer at its key.
CoordSystemPtr TorvelCoordSystem::tryAddToCache(int category, int entry) const
{
    const auto [params, text] = entryAt(category, entry);
    const Key key(category, entry);
    CoordSystemPtr system;
    try {
        if (!m_creator)
            throw std::bad_function_call();
        system = m_creator(text);
    } catch (const std::exception &) {
        {
            std::unique_lock<std::shared_mutex> locker(m_cacheLock);
            // Remembers the failure as a null system. This call throws, but later getProj() calls
            // for the key find the null and return it without building again.
            m_cache.emplace(key, CoordSystemPtr());
        }
        std::throw_with_nested(CoordSystemException(
            tr("Инициализация СК: '%1'").arg(params.name.isEmpty() ? params.asPrjString() : params.name)));
    }
    if (!system)
        return {};
    // The system is completed before it enters the cache, where other threads can reach it.
    // Without a code in the entry, the system keeps the one its creator gave it.
    system->setDescription(params.name);
    if (params.epsg != CoordSystem::EPSG_UNDEFINDED)
        system->setEpsg(params.epsg);
    // A removal while the system was built shifts the keys: cache it only while its entry is still at its key,
    // checked under the list lock that removals take first.
    std::shared_lock<std::shared_mutex> listLocker(m_listLock);
    if (m_stop.load() || !isCurrentKeyLocked(key))
        return {};
    // A valid index is not enough: after entry 2 is removed, key (0, 2) names the former entry 3.
    // Name and parameters must therefore still be those that were built.
    const CoordSystemParams &current = m_categories[category].entries[entry];
    if (current.name != params.name || current.params != params.params)
        return {};
    std::unique_lock<std::shared_mutex> cacheLocker(m_cacheLock);
    // emplace() keeps a system already present, so if two threads build the same entry the first
    // stays cached and each returns its own.
    m_cache.emplace(key, system);
    return system;
}

CoordSystemPtr TorvelCoordSystem::getProj(int category, int entry) const
{
    {
        // The block releases the shared lock before tryAddToCache(), which locks the same mutex
        // exclusively and would otherwise wait for its own thread. The value found may be the null
        // of a failed build.
        std::shared_lock<std::shared_mutex> locker(m_cacheLock);
        const auto it = m_cache.find(Key(category, entry));
        if (it != m_cache.end())
            return it->second;
    }
    return tryAddToCache(category, entry);
}

// Returns the key of the first equal entry in catalogue order, or PairNone. Entries are built
// through getProj(), so a search also fills the cache and later ones get faster.
TorvelCoordSystem::Key TorvelCoordSystem::seekProj(const CoordSystem &cs, bool withoutBounds) const
{
    const CoordSystem::TypeExtraChecks checks = withoutBounds ? CoordSystem::NoExtraCheck : CoordSystem::CheckInternalRect;
    // Building an entry costs milliseconds and the catalogue has hundreds.
    // Systems of another projection kind or datum are never equal, so for a
    // clause that names both only those entries are built.
    if (const std::optional<std::vector<Key>> keys = entriesOfKindAndDatum(cs)) {
        for (const Key &key : *keys) {
            CoordSystemPtr system;
            try {
                system = getProj(key);
            } catch (const std::exception &) {
                LOG_ERROR().noquote() << ErrorTracer::traceFatalError().join(QLatin1Char('\n'));
                continue;
            }
            if (system && cs.isEqual(*system, checks))
                return key;
        }
        return PairNone;
    }
    // Reached only if the clause names no readable kind and datum; then every entry may have to be
    // built. Entries removed meanwhile make getProj() throw, which is logged and passed over like
    // a broken entry.
    const int categories = categoryCount();
    for (int c = 0; c < categories; ++c) {
        const int entries = entryCount(c);
        for (int e = 0; e < entries; ++e) {
            CoordSystemPtr system;
            try {
                system = getProj(c, e);
            } catch (const std::exception &) {
                // One broken entry must not fail the look-up of an unrelated system.
                LOG_ERROR().noquote() << ErrorTracer::traceFatalError().join(QLatin1Char('\n'));
                continue;
            }
            if (system && cs.isEqual(*system, checks))
                return {c, e};
        }
    }
    return PairNone;
}

// No value and an empty list differ: without a value seekProj() must try the whole catalogue,
// while an empty list means no entry can match.
std::optional<std::vector<TorvelCoordSystem::Key>> TorvelCoordSystem::entriesOfKindAndDatum(const CoordSystem &cs) const
{
    std::optional<KindAndDatum> wanted;
    try {
        wanted = kindAndDatum(cs.prjStr());
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!wanted)
        return std::nullopt;
    std::vector<Key> keys;
    std::shared_lock<std::shared_mutex> locker(m_listLock);
    // An entry whose own kind or datum can't be read compares unequal and is left out. Keys are
    // collected in catalogue order, so the first match is the earliest.
    for (int c = 0; c < m_categories.size(); ++c)
        for (int e = 0; e < m_categories[c].entries.size(); ++e)
            if (kindAndDatum(m_categories[c].entries[e].params) == wanted)
                keys.emplace_back(c, e);
    return keys;
}

TorvelCoordSystem::Key TorvelCoordSystem::seekProj(const CoordSystemPtr &cs, bool withoutBounds) const
{
    return cs ? seekProj(*cs, withoutBounds) : PairNone;
}

QPair<QString, int> TorvelCoordSystem::getHumanReadableTextWithEpsg(const CoordSystem &cs, bool withoutBounds) const
{
    const Key key = seekProj(cs, withoutBounds);
    if (key.first >= 0) {
        std::shared_lock<std::shared_mutex> locker(m_listLock);
        // The lock was free between the search and this point, so the key is checked again before
        // it is used as an index.
        if (key.first < m_categories.size() && key.second < m_categories[key.first].entries.size()) {
            const CoordSystemParams &entry = m_categories[key.first].entries[key.second];
            return {entry.name, entry.epsg};
        }
    }
    return {QString(), CoordSystem::EPSG_UNDEFINDED};
}

bool TorvelCoordSystem::remove(int category, int entry)
{
    std::unique_lock<std::shared_mutex> listLocker(m_listLock);
    if (category < 0 || category >= m_categories.size() || entry < 0
        || entry >= m_categories[category].entries.size())
        return false;
    // A category that becomes empty stays in the list, so the keys of other categories do not
    // change.
    m_categories[category].entries.removeAt(entry);
    std::unique_lock<std::shared_mutex> cacheLocker(m_cacheLock);
    m_cache.erase(Key(category, entry));
    // The map is ordered by category, then entry, so the systems to shift follow one another from
    // here. With entry 2 removed and 3 and 5 cached, they move to 2 and 4, and 4 moves nowhere as
    // it was never built.
    auto it = m_cache.lower_bound(Key(category, entry + 1));
    while (it != m_cache.end() && it->first.first == category) {
        CoordSystemPtr system = std::move(it->second);
        const int moved = it->first.second - 1;
        // erase() returns the following element. The new key is lower than that one, so the loop
        // does not meet it again, and ascending order guarantees that its place is already free.
        it = m_cache.erase(it);
        m_cache.emplace(Key(category, moved), std::move(system));
    }
    return true;
}

TorvelCoordSystem::BuildFailures TorvelCoordSystem::buildAll() const
{
    BuildFailures failures;
    const int categories = categoryCount();
    for (int c = 0; c < categories; ++c) {
        // Backwards, so that a removal during the build skips no entry. If entry 1 goes after 4
        // was built, index 3 holds the former 4, which is built twice, and the former 3 follows at
        // 2.
        for (int e = entryCount(c) - 1; e >= 0; --e) {
            if (m_stop.load())
                return failures;
            try {
                tryAddToCache(c, e);
            } catch (const std::exception &) {
                const QString text = ErrorTracer::traceFatalError().join(QLatin1Char('\n'));
                LOG_ERROR().noquote() << text;
                failures.append({Key(c, e), text});
            }
        }
    }
    return failures;
}

// The future is kept so that clear() can wait for the task, which uses this object. Only the
// latest is kept, so start another build only when the previous one has finished.
QFuture<TorvelCoordSystem::BuildFailures> TorvelCoordSystem::initInternalCache()
{
    m_build = QtConcurrent::run(QThreadPool::globalInstance(), [this] { return buildAll(); });
    return m_build;
}

void TorvelCoordSystem::clear()
{
    // Set before waiting, so the build ends early. No lock may be held during the wait, as the
    // build needs both. The flag stays set until the next load, and a build started before that
    // returns at once.
    m_stop.store(true);
    // A running build reads the categories; it ends before its next entry.
    m_build.waitForFinished();
    {
        std::unique_lock<std::shared_mutex> locker(m_listLock);
        m_categories.clear();
    }
    std::unique_lock<std::shared_mutex> locker(m_cacheLock);
    m_cache.clear();
}

// Returns the entries of second that first lacks, under second's category names. The parameters
// are compared first, which is cheap and ignores name and code; only entries unknown by them are
// built and searched for in first, bounds included.
CoordSystemDirParamsList TorvelCoordSystem::difference(const TorvelCoordSystem &first, const TorvelCoordSystem &second)
{
    const CoordSystemDirParamsList known = first.projectionList();
    const auto isKnown = [&known](const CoordSystemParams &entry) {
        for (const CoordSystemDirParams &category : known)
            for (const CoordSystemParams &other : category.entries)
                if (other.params == entry.params)
                    return true;
        return false;
    };
    CoordSystemDirParamsList result;
    for (const CoordSystemDirParams &category : second.projectionList()) {
        CoordSystemDirParams kept{{}, category.name};
        for (const CoordSystemParams &entry : category.entries) {
            if (isKnown(entry))
                continue;
            try {
                const CoordSystemPtr system = OrvexFactory::defaultOrvexFactory()->createFromPrj(entry.asPrjString());
                if (system && first.seekProj(system, false) != PairNone)
                    continue;
            } catch (const std::exception &e) {
                LOG_ERROR().noquote() << QString::fromUtf8(e.what());
            }
            // Reached also when the entry could not be built: with nothing to compare, it counts
            // as a difference.
            kept.entries.append(entry);
        }
        if (!kept.entries.isEmpty())
            result.append(kept);
    }
    return result;
}

} // namespace norvia::cs
