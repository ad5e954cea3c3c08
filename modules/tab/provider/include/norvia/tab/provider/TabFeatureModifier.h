#pragma once
// Writes the edits of a TAB table into its DAT records and MAP objects.
// In place (need-pack false) the source and target DAT table are one open
// table: changed records are rewritten where they are, deleted ones marked,
// new ones appended, MAP objects rewritten under their old ids. In rewrite
// mode (the default) every source record is copied into a new, empty target
// with the edits applied and deleted records left out; records and MAP
// objects are renumbered and new records follow at the end.
//
// Any record or object that cannot be written fails the run: a save that
// skipped it would report success for lost data.

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/dp/Feature.h>
#include <norvia/dp/Table.h>
#include <norvia/map/GeometryWithRender.h>

#include <QStringList>

namespace dbf {
class DbfTable;
class DbfRecord;
} // namespace dbf

namespace norvia {

namespace map {
class MapReadFile;
class MapWriteFile;
} // namespace map

class TabDbfFeatureModifier
{
public:
    // How a MAP object is to be written: anew, or in place of a changed one.
    enum TypeOper { NewObject = 1, ChangedObject = 2 };

    // None of the pointers is owned; a reader that is not open is dropped.
    TabDbfFeatureModifier(dbf::DbfTable *source, map::MapReadFile *reader, dbf::DbfTable *target, map::MapWriteFile *writer,
                          QStringList fieldNames);
    ~TabDbfFeatureModifier();

    void setNeedPack(bool needPack) { m_needPack = needPack; }
    void setAllModified(bool allModified) { m_allModified = allModified; }

    // Applies the snapshot; stops between items when the progress is cancelled.
    // A failed item throws std::runtime_error "Ошибка перезаписи геометрии: ...".
    void invoke(const concurrent::ProgressHandlerPtr &progress, const dp::HistorySnapshot &snapshot);

    void appendFeature(const dp::FeaturePtr &feature);
    // mapId is the record number + 1; a null feature deletes the record.
    void updateFeature(int mapId, const dp::FeaturePtr &feature);
    void copySingleDbfRecord(int record, const dp::HistorySnapshot &snapshot);

    void fillRecord(dbf::DbfRecord &record, const dp::FeaturePtr &feature, bool all) const;
    // Throws for a number wider than its field; a longer text is only reported.
    void validateDbfRecordOverflow(const dbf::DbfRecord &record);
    void setIdPair(const dp::FeatureId &oldId, const dp::FeatureId &newId);

    void copyMapItem(int sourceMapId, int targetMapId);
    // Code 0: write the result; 1: nothing to write; -1: geometry or style missing.
    map::GeometryWithRender fillMapFeature(const dp::FeaturePtr &feature, int mapId, TypeOper kind);
    // True when an object was written.
    bool writeMap(const dp::FeaturePtr &feature, int mapId);
    void updateMap(const dp::FeaturePtr &feature, int mapId);
    void deleteMap(int mapId);
    void flushMap() const;
    bool commit() const;

    // Old feature id to new feature id of every renumbered or inserted record.
    const dp::FeatureIdMap &idPairs() const { return m_idPairs; }

private:
    dbf::DbfTable *m_source;
    map::MapReadFile *m_reader;
    dbf::DbfTable *m_target;
    map::MapWriteFile *m_writer;
    QStringList m_fieldNames;
    int m_overflowReports = 0;
    dp::FeatureIdMap m_idPairs;
    bool m_needPack = true;
    bool m_allModified = false;
};

} // namespace norvia
