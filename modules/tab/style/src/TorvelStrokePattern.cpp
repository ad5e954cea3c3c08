/*
 * Keeps the sub-patterns and phase offsets that make up a line pattern, and stores them as text.
 * Saving writes each sub-pattern as its own item, followed by the offsets. Loading splits each
 * stored item into parts with one component apiece, so the list may come back longer than it was
 * written. An item whose written components are all disabled returns as one hidden part instead of
 * vanishing.
 */
#include <norvia/style/TorvelStrokePattern.h>

#include <norvia/serialization/Serialization.h>
#include <norvia/serialization/TextArchive.h>

#include <QFile>
#include <QTextStream>

namespace norvia {

using serialization::ItemKey;

namespace {

// The type of the first component the open sub-pattern item holds; 0 when it holds none.
StrokePattern::PatternTypes firstWrittenComponent(const serialization::InputArchive &archive)
{
    // The checks run in the order addLoadedSubPattern splits in, and an outline counts as part of
    // the line. The item must still be open here, as its own children are looked up.
    if (archive.hasItem(QStringLiteral("mainLine")) || archive.hasItem(QStringLiteral("outline")))
        return StrokePattern::LineType;
    if (archive.hasItem(QStringLiteral("beginMarker")))
        return StrokePattern::BeginMarkerType;
    if (archive.hasItem(QStringLiteral("endMarker")))
        return StrokePattern::EndMarkerType;
    if (archive.hasItem(QStringLiteral("continuousMarker")))
        return StrokePattern::ContinuousMarkerType;
    return {};
}

// Written components that are all disabled are a sub-pattern the user hid:
// it comes back as one hidden sub-pattern sharing that component.
std::shared_ptr<StrokePattern> hiddenSubPattern(const StrokePattern &loaded, StrokePattern::PatternTypes type)
{
    auto part = std::make_shared<StrokePattern>();
    // The flags are cast to int for the switch. firstWrittenComponent gives at most one flag, so
    // the default branch stands for the line.
    switch (int(type)) {
    case StrokePattern::BeginMarkerType:
        part->beginMarker = loaded.beginMarker;
        part->setCurrentAttr(part->beginMarker);
        break;
    case StrokePattern::EndMarkerType:
        part->endMarker = loaded.endMarker;
        part->setCurrentAttr(part->endMarker);
        break;
    case StrokePattern::ContinuousMarkerType:
        part->continuousMarker = loaded.continuousMarker;
        part->setCurrentAttr(part->continuousMarker);
        break;
    default:
        part->line = loaded.line;
        part->setCurrentAttr(part->line);
        break;
    }
    part->setType(type);
    return part;
}

} // namespace

void TorvelStrokePattern::addSubPattern(const std::shared_ptr<StrokePattern> &pattern)
{
    // Null is refused here because the painter and save dereference each entry without a check.
    if (pattern)
        m_subPatterns.append(pattern);
}

void TorvelStrokePattern::removeSubPattern(int index)
{
    if (index >= 0 && index < m_subPatterns.size())
        m_subPatterns.removeAt(index);
}

void TorvelStrokePattern::removeSubPattern(const std::shared_ptr<StrokePattern> &pattern)
{
    // Compares pointers, not contents, and drops each entry that holds this same object; an equal
    // but separate pattern stays.
    m_subPatterns.removeAll(pattern);
}

void TorvelStrokePattern::removePhase(int i)
{
    if (i >= 0 && i < m_phaseOffsets.size())
        m_phaseOffsets.removeAt(i);
}

// Splits a loaded pattern into one sub-pattern for each enabled component and returns those just
// added. With the line and the end marker enabled it adds two, line first. An empty result tells
// load that nothing was enabled. The argument must not be null.
QList<std::shared_ptr<StrokePattern>> TorvelStrokePattern::addLoadedSubPattern(const std::shared_ptr<StrokePattern> &loaded)
{
    QList<std::shared_ptr<StrokePattern>> parts;
    // An enabled outline keeps the line component even where the line itself is disabled.
    if (loaded->line->enabled || loaded->line->outline.enabled) {
        auto part = std::make_shared<StrokePattern>();
        part->line = loaded->line;
        part->setCurrentAttr(part->line);
        parts.append(part);
    }
    if (loaded->beginMarker->enabled) {
        auto part = std::make_shared<StrokePattern>();
        part->beginMarker = loaded->beginMarker;
        part->setCurrentAttr(part->beginMarker);
        parts.append(part);
    }
    if (loaded->endMarker->enabled) {
        auto part = std::make_shared<StrokePattern>();
        part->endMarker = loaded->endMarker;
        part->setCurrentAttr(part->endMarker);
        parts.append(part);
    }
    if (loaded->continuousMarker->enabled) {
        auto part = std::make_shared<StrokePattern>();
        part->continuousMarker = loaded->continuousMarker;
        part->setCurrentAttr(part->continuousMarker);
        parts.append(part);
    }
    m_subPatterns.append(parts);
    return parts;
}

void TorvelStrokePattern::writeSerializedTextFile(QFile *file) const
{
    writeSerializedText(file);
}

void TorvelStrokePattern::writeSerializedText(QIODevice *device) const
{
    if (!device->isWritable())
        return;
    QTextStream stream(device);
    serialization::TextOutputArchive archive(stream);
    // The version goes out before the content, since readSerializedTextFile takes it off the
    // archive first.
    archive.saveVersion(0);
    save(archive, *this, 0);
}

std::unique_ptr<TorvelStrokePattern> TorvelStrokePattern::readSerializedTextFile(QFile *file)
{
    // A null result means the file was not open for reading; the caller opens it beforehand.
    if (!file->isReadable())
        return nullptr;
    QTextStream stream(file);
    serialization::TextInputArchive archive(stream);
    auto pattern = std::make_unique<TorvelStrokePattern>();
    load(archive, *pattern, archive.loadVersion());
    return pattern;
}

void save(serialization::OutputArchive &archive, const TorvelStrokePattern &pattern, unsigned short)
{
    for (const auto &subPattern : pattern.subPatterns())
        serialization::saveNestedItem(archive, ItemKey("torvelSubPattern", 0), *subPattern);
    QVector<int> offsets;
    for (int i = 0; i < pattern.phasesCount(); ++i)
        offsets.append(pattern.phaseAt(i));
    // Without offsets no item is written, and load then puts in a single phase of 0.
    if (!offsets.isEmpty())
        serialization::saveNestedItem(archive, ItemKey("phaseOffset", 3), offsets);
}

// Adds to the given pattern without clearing it, so pass a fresh one to get just the stored
// content.
void load(serialization::InputArchive &archive, TorvelStrokePattern &pattern, unsigned short)
{
    // Sub-patterns share one key, so the loop goes on until no further item of that key opens.
    while (archive.openItem(ItemKey("torvelSubPattern", 0))) {
        auto loaded = std::make_shared<StrokePattern>();
        const StrokePattern::PatternTypes firstWritten = firstWrittenComponent(archive);
        load(archive, *loaded, archive.loadVersion());
        archive.closeItem();
        // Nothing enabled but something written means hidden; nothing written at all adds no
        // sub-pattern.
        if (pattern.addLoadedSubPattern(loaded).isEmpty() && firstWritten)
            pattern.addSubPattern(hiddenSubPattern(*loaded, firstWritten));
    }
    QVector<int> offsets;
    serialization::loadNestedItem(archive, ItemKey("phaseOffset", 3), offsets);
    for (const int offset : offsets)
        pattern.appendPhase(offset);
    if (pattern.phasesCount() == 0)
        pattern.appendPhase(0);
}

} // namespace norvia
