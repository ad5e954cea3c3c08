#pragma once
// The table from pen number to pen pattern. Drawing threads read it while
// the GUI thread reloads the pen catalogue, so the table is immutable once
// published: every change builds a new table and swaps it in whole, and
// patterns are handed out by shared pointer, so a reload never pulls a
// pattern away from a style that is drawing with it.
//
// The shared instance fills itself from the default pen folder on first
// use, unless a catalogue was loaded into it before; so a program that never
// chooses a catalogue still knows the standard pens and keeps their numbers.

#include <norvia/style/TorvelStrokePattern.h>

#include <QDir>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace norvia {

class TorvelPatternManager
{
public:
    using Table = QHash<int, std::shared_ptr<TorvelStrokePattern>>;

    TorvelPatternManager();
    TorvelPatternManager(const TorvelPatternManager &) = delete;
    TorvelPatternManager &operator=(const TorvelPatternManager &) = delete;

    static TorvelPatternManager &instance();

    // Null when the number is absent.
    std::shared_ptr<TorvelStrokePattern> pattern(int number) const;
    // Replaces an earlier entry of the number.
    void addPattern(int number, const std::shared_ptr<TorvelStrokePattern> &pattern);
    // Sorted ascending.
    QList<int> idList() const;
    // A file that does not open or read changes nothing.
    void loadFile(const QString &path, int number);
    // Adds the folder's "pen_<number>.trtp" files; other entries stay.
    void loadPatterns(const QDir &folder);
    // The folder's patterns become the whole table in one step, so readers
    // see either the old catalogue or the new one, never an empty table.
    void reloadPatterns(const QDir &folder);
    void clear();

private:
    explicit TorvelPatternManager(bool fillsItself);

    std::shared_ptr<const Table> snapshot() const;
    std::shared_ptr<const Table> filledSnapshot() const;
    void publish(Table table) const;
    void fillOnFirstUse() const;

    const bool m_fillsItself; // else it starts and stays empty until loaded
    mutable std::atomic<bool> m_published{false};
    mutable std::mutex m_tableMutex; // guards the pointer only
    mutable std::mutex m_writeMutex; // one change at a time
    mutable std::shared_ptr<const Table> m_table;
};

} // namespace norvia
