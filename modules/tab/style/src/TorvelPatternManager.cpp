#include <norvia/style/TorvelPatternManager.h>

#include "StyleResources.h"

#include <norvia/PathSettings.h>
#include <norvia/utils/ThreadedTransform.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvia {

namespace {

std::shared_ptr<TorvelStrokePattern> readPatternFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    try {
        return TorvelStrokePattern::readSerializedTextFile(&file);
    } catch (const std::logic_error &) {
        // A damaged file is skipped like one that does not open.
        return nullptr;
    }
}

// The folder's pen files added to `table`; a later file of the same number wins.
void addFolder(TorvelPatternManager::Table &table, const QDir &folder)
{
    // The match may lie anywhere in the name and the dot matches any
    // character, as the catalogue has always been read.
    static const QRegularExpression penFile(QStringLiteral("pen_(\\d+).trtp"));
    std::vector<std::pair<int, QString>> files;
    for (const QString &name : folder.entryList(QDir::Files, QDir::NoSort)) {
        const QRegularExpressionMatch match = penFile.match(name);
        const int number = match.hasMatch() ? match.captured(1).toInt(nullptr, 10) : 0;
        if (number != 0)
            files.emplace_back(number, folder.filePath(name));
    }
    // Each file parses on its own: the catalogue that the start loads reads
    // on several threads.
    std::vector<std::shared_ptr<TorvelStrokePattern>> patterns(files.size());
    utils::threadedTransformImpl(files.cbegin(), files.cend(), patterns.begin(),
                                 [](const std::pair<int, QString> &file) { return readPatternFile(file.second); });
    for (std::size_t i = 0; i < files.size(); ++i)
        if (patterns[i])
            table.insert(files[i].first, std::move(patterns[i]));
}

} // namespace

TorvelPatternManager::TorvelPatternManager() : TorvelPatternManager(false) {}

TorvelPatternManager::TorvelPatternManager(bool fillsItself)
    : m_fillsItself(fillsItself), m_table(std::make_shared<const Table>())
{
}

TorvelPatternManager &TorvelPatternManager::instance()
{
    static TorvelPatternManager manager(true);
    return manager;
}

std::shared_ptr<const TorvelPatternManager::Table> TorvelPatternManager::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_tableMutex);
    return m_table;
}

std::shared_ptr<const TorvelPatternManager::Table> TorvelPatternManager::filledSnapshot() const
{
    fillOnFirstUse();
    return snapshot();
}

void TorvelPatternManager::fillOnFirstUse() const
{
    if (!m_fillsItself || m_published.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_published.load(std::memory_order_relaxed))
        return; // another thread, or a catalogue loaded meanwhile
    Table table;
    addFolder(table, QDir(style_detail::styleResourcePath(PathSettings()) + QStringLiteral("/Pen")));
    publish(std::move(table));
}

void TorvelPatternManager::publish(Table table) const
{
    auto published = std::make_shared<const Table>(std::move(table));
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        m_table.swap(published);
    }
    m_published.store(true, std::memory_order_release);
    // The old table goes when the last reader lets go of its snapshot.
}

std::shared_ptr<TorvelStrokePattern> TorvelPatternManager::pattern(int number) const
{
    return filledSnapshot()->value(number);
}

void TorvelPatternManager::addPattern(int number, const std::shared_ptr<TorvelStrokePattern> &pattern)
{
    fillOnFirstUse(); // the standard pens stay beside the added one
    std::lock_guard<std::mutex> lock(m_writeMutex);
    Table table = *snapshot();
    table.insert(number, pattern);
    publish(std::move(table));
}

QList<int> TorvelPatternManager::idList() const
{
    QList<int> ids = filledSnapshot()->keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

void TorvelPatternManager::loadFile(const QString &path, int number)
{
    if (auto pattern = readPatternFile(path))
        addPattern(number, pattern);
}

void TorvelPatternManager::loadPatterns(const QDir &folder)
{
    fillOnFirstUse();
    std::lock_guard<std::mutex> lock(m_writeMutex);
    Table table = *snapshot();
    addFolder(table, folder);
    publish(std::move(table));
}

void TorvelPatternManager::reloadPatterns(const QDir &folder)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    Table table;
    addFolder(table, folder);
    publish(std::move(table));
}

void TorvelPatternManager::clear()
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    publish(Table());
}

} // namespace norvia
