#pragma once
// Pen patterns: the drawing recipe behind a pen number, an ordered list of
// single-component stroke patterns grouped into drawing phases, stored one
// per text file ("pen_<number>.trtp").

#include <norvia/style/StrokePattern.h>

#include <QList>
#include <QVector>

#include <memory>

class QFile;
class QIODevice;

namespace norvia {

class TorvelStrokePattern
{
public:
    QList<std::shared_ptr<StrokePattern>> &subPatterns() { return m_subPatterns; }
    const QList<std::shared_ptr<StrokePattern>> &subPatterns() const { return m_subPatterns; }

    // A null pattern is ignored.
    void addSubPattern(const std::shared_ptr<StrokePattern> &pattern);
    // An index out of range is ignored.
    void removeSubPattern(int index);
    // Removes every entry holding the pattern.
    void removeSubPattern(const std::shared_ptr<StrokePattern> &pattern);

    int phasesCount() const { return m_phaseOffsets.size(); }
    // No range check.
    int phaseAt(int i) const { return m_phaseOffsets.at(i); }
    void appendPhase(int offset) { m_phaseOffsets.append(offset); }
    void insertPhase(int offset, int position) { m_phaseOffsets.insert(position, offset); }
    void removePhase(int i);

    // Appends one pattern per enabled component of `loaded`, each sharing
    // that component (line and outline travel together), and returns them.
    QList<std::shared_ptr<StrokePattern>> addLoadedSubPattern(const std::shared_ptr<StrokePattern> &loaded);

    // Does nothing for a file not open for writing.
    void writeSerializedTextFile(QFile *file) const;
    // The same text into any device open for writing (a QSaveFile, a buffer).
    void writeSerializedText(QIODevice *device) const;
    // Null for a file not open for reading; archive errors pass through.
    static std::unique_ptr<TorvelStrokePattern> readSerializedTextFile(QFile *file);

private:
    QList<std::shared_ptr<StrokePattern>> m_subPatterns;
    QVector<int> m_phaseOffsets;
};

void save(serialization::OutputArchive &archive, const TorvelStrokePattern &pattern, unsigned short version);
void load(serialization::InputArchive &archive, TorvelStrokePattern &pattern, unsigned short version);

} // namespace norvia
