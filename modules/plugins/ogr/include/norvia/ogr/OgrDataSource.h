#pragma once
// One opened GDAL vector dataset and its layers, in GDAL's order.
//
// Locks: sourceLock guards the dataset. A GDAL dataset serves one thread at
// a time, layers included, so every read of any layer holds it exclusively;
// whoever also holds a table's own lock takes that one first. Layer handles
// live until the next reopening: callers look a layer up by name at each use.

#include <norvia/ogr/OgrExport.h>
#include <norvia/ogr/OgrFieldSupport.h>

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Table.h>
#include <norvia/handles/Handles.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/utils/FileSetStamp.h>

#include <gdal.h>

#include <QFileInfo>
#include <QReadWriteLock>
#include <QVector>

#include <memory>
#include <utility>

class QTextCodec;

namespace norvia {

class OgrFileDefinition;
class OgrGeometryAttributeDefinition;
class OgrRenditionAttributeDefinition;
class OgrTable;

namespace utils {
class NamedMutex;
class TemporaryDir;
}

// The named lock of a file set, the TAB family's for a table of the same
// name, held while a rewrite fills its folder beside the files: an opening
// settles folders left beside the files only under it. Waits a while for
// another holder, then throws err::FileInUse.
class NORVIA_OGR_EXPORT OgrFileSetLock
{
public:
    explicit OgrFileSetLock(const QFileInfo &file);
    ~OgrFileSetLock();
    OgrFileSetLock(const OgrFileSetLock &) = delete;
    OgrFileSetLock &operator=(const OgrFileSetLock &) = delete;

    static QString nameOf(const QFileInfo &file);

private:
    std::unique_ptr<utils::NamedMutex> m_mutex;
};

class NORVIA_OGR_EXPORT OgrDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    using FieldPlan = std::shared_ptr<const std::vector<dp::AttributePlanItem<const OgrFieldSupport>>>;

    // Opens the dataset and lists its layers. std::invalid_argument for a
    // null definition; std::runtime_error when GDAL cannot open the path or
    // an existing file holds no layer. A path where nothing exists yet opens
    // an empty source. provider narrows the drivers a file is identified
    // by when it is the OGR provider.
    OgrDataSource(std::shared_ptr<OgrFileDefinition> definition, dp::DataProvider *provider);
    ~OgrDataSource() override;

    mutable QReadWriteLock sourceLock;

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override;
    dp::AccessMode accessMode() const override;
    QList<dp::DataObjectDefinitionPtr> contents() const override;

    const std::shared_ptr<OgrFileDefinition> &fileDefinition() const { return m_definition; }
    GDALDatasetH dataset() const { return m_dataset.get(); }
    // Names decoded as UTF-8, in GDAL's order.
    const QVector<std::pair<QString, OGRLayerH>> &layers() const { return m_layers; }

    // The driver GDAL identifies the path with; computed once per opening.
    GDALDriverH identifyDriver() const;
    bool transactionSupport() const { return m_transactionSupported; }
    bool isDirectEditingEnabled() const { return m_directEditing; }
    void directEditingEnable(bool enable) { m_directEditing = enable; }
    bool isTemporaryMemory() const;
    QFileInfo fileInfo() const;
    QTextCodec *dataSourceCodec() const;
    OGRStyleTableH styleTable() const;

    // The name of the dataset's driver contains the text, ignoring case.
    bool isOfDriver(const QString &name) const;
    bool isKML() const { return isOfDriver(QStringLiteral("LIBKML")); }
    bool isGML() const { return isOfDriver(QStringLiteral("GML")); }
    bool isGDB() const { return isOfDriver(QStringLiteral("OpenFileGDB")); }
    bool isDBF() const;
    bool isShapefile() const { return isOfDriver(QStringLiteral("Shapefile")) && !isDBF(); }

    // Ignoring case; null when none.
    OGRLayerH getLayerByName(const QString &name) const;
    OGRLayerH getLayerByValidName(const QString &name) const;

    // Geometry (when the layer has one), rendition (LIBKML and MapInfo
    // layers), then the fields in OGR order; a field "OGR_STYLE" in any case
    // is a rendition. A system passed in is imposed on the geometry; an
    // empty one receives the layer's.
    dp::TableSchema getSchemaForLayer(OGRLayerH layer, cs::CoordSystemPtr &coordSystem, const QString &geometryName) const;
    // A shapefile's ".prj" read as WKT, EPSG:3857 for vector tiles; null otherwise.
    cs::CoordSystemPtr getOrvexFromExternalSource() const;
    // An override naming the detected system of a layer that has none; null when nothing is to be done.
    std::shared_ptr<dp::NamedObjectDefinition> createObjDefWrapper(const dp::NamedObjectDefinition &definition,
                                                                   OGRLayerH layer) const;

    // A framework feature whose id is the OGR FID (64 bits).
    std::shared_ptr<dp::Feature> featureFromOgr(OGRFeatureH feature, const dp::TableSchema &schema, const FieldPlan &plan,
                                                const OgrReadContext &context) const;
    std::shared_ptr<dp::Feature> featureFromOgr(OGRFeatureH feature, const dp::TableSchema &schema,
                                                OGRStyleTableH styleTable) const;
    // The same into a feature of that schema, whatever it held before.
    void readFeature(OGRFeatureH feature, dp::Feature &target, const FieldPlan &plan, const OgrReadContext &context) const;

    virtual std::unique_ptr<OgrGeometryAttributeDefinition> makeGeometryAttributeDefinition() const;
    virtual std::unique_ptr<OgrRenditionAttributeDefinition> makeRenditionAttributeDefinition() const;

    // Reopens the path (also after its files were rewritten) and relists the
    // layers. A rewrite of the files that a crash interrupted is finished
    // first, and what an interrupted rewrite left before its plan goes.
    void initDataSource(const QString &path);
    void initLayers(GDALDatasetH dataset);

    // Writes the history of the table's edits, holding the table's lock and
    // then sourceLock for the whole save. A dataset with transactions (or
    // direct editing) is changed in place, inside one transaction; any
    // other is rewritten beside its file and its file set replaced whole.
    // A failure leaves the data as it was and passes on. Answers old id to
    // new id for every insert and every stored feature whose FID moved.
    dp::FeatureIdMap commit(const dp::SaveInfo &info, OgrTable *table);

    // Puts the files of `directory` (a new set written beside the file) in
    // place of the old set through a plan, with the dataset closed while
    // they move; the source is reopened afterwards, also on failure.
    void replaceFilesFrom(utils::TemporaryDir &directory);
    // Under the file set's lock, before a rewrite: err::FilesChangedElsewhere
    // when another program changed the files since this source opened them
    // (its features' FIDs, which the edits name, may stand for other rows now).
    void refuseFilesChangedElsewhere() const;
    // Another program changed the files since this source took them for its own.
    bool filesChangedElsewhere() const { return !m_filesStamp.changedFile().isEmpty(); }
    // Counts the times it took them (openings, its own changes in place); never 0.
    quint64 filesGeneration() const { return m_filesGeneration; }
    // Takes the files as they are now for this source's own: after it
    // changed them in place (and at each opening).
    void stampFiles();
    // A directory beside the file for a rewrite of its set; err::FileError when it cannot be made.
    utils::TemporaryDir rewriteDirectory() const;

    // A new dataset of the open dataset's driver; std::runtime_error when it cannot be made.
    handles::GdalDataset newDataSource(const QFileInfo &file) const;
    // A layer like `layer` in `dataset` (shapefile layers in the source's code page).
    OGRLayerH newLayer(GDALDatasetH dataset, OGRLayerH layer) const;
    // The same under another name and without fields.
    OGRLayerH newLayer(GDALDatasetH dataset, OGRLayerH layer, const QByteArray &name) const;
    // The fields of `definition` on `layer`; std::runtime_error naming the first that fails.
    static void createFields(OGRLayerH layer, OGRFeatureDefnH definition);

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;
    // A new layer of the JSON attribute list (the framework's form): without
    // a geometry attribute of type wkbNone, else wkbUnknown in the geometry's
    // system; "OGR_STYLE" only in a temporary source. std::runtime_error
    // when GDAL refuses the layer or one of its fields.
    dp::DataObjectPtr createDataObjectFromJson_impl(const QString &name, const QJsonValue &attributes) override;

private:
    dp::FeatureIdMap directCommit(const dp::HistorySnapshot &snapshot, OgrTable &table, GEOSContextHandle_t geos);
    dp::FeatureIdMap rollbackCommit(const dp::HistorySnapshot &snapshot, OgrTable &table, GEOSContextHandle_t geos);
    // `path`: the file the features go to, for the fault tests.
    dp::FeatureIdMap writeInsertedFeatures(const OgrWriteContext &context, const QList<dp::FeaturePtr> &features,
                                           const QString &path) const;
    void replaceFileSet(utils::TemporaryDir &directory);
    static void settleInterruptedRewrites(const QFileInfo &file);
    void reopen();

    dp::AccessMode accessModeImpl() const;
    QString driverName() const;

    std::shared_ptr<OgrFileDefinition> m_definition;
    handles::GdalDataset m_dataset;
    QVector<std::pair<QString, OGRLayerH>> m_layers;
    bool m_transactionSupported = false;
    bool m_directEditing = false;
    mutable GDALDriverH m_driver = nullptr;
    mutable bool m_driverKnown = false;
    // The dataset's files as it opened them.
    utils::FileSetStamp m_filesStamp;
    quint64 m_filesGeneration = 0;
};

} // namespace norvia
