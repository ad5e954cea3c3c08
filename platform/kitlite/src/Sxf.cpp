// Exchange files: the passport read here, the objects through GDAL's SXF
// driver, written as a vector map of the library's own layout.

#include "KitState.h"

#include <kitlite/mapapi.h>
#include <kitlite/vectorlayout.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <variant>

using namespace kitlite;
using norvia::handles::GdalDataset;
using norvia::handles::OgrFeature;
using norvia::handles::OgrFieldDefn;
using norvia::handles::OgrGeometry;

namespace {

// Reads the passport of an exchange file and imports its objects into a new GeoPackage that uses
// the library's table layout. The two query functions need readPassport alone, while
// ImportFromAnySxf runs an Import, which checks the passport, opens the file through GDAL, copies
// the objects to a part file and renames that to the target. Progress goes through kitSendMessage
// to a procedure registered for a window number, and its answer can stop the import. The table of
// windows is shared by the whole process and guarded by one lock.
struct Window
{
    KITWINDOWPROC proc = nullptr;
    void *context = nullptr;
};

QMutex &windowsLock()
{
    static QMutex lock;
    return lock;
}

// Hold windowsLock while using the returned reference; the table has no locking of its own.
QHash<std::int64_t, Window> &windows()
{
    static QHash<std::int64_t, Window> registered;
    return registered;
}

constexpr int PassportSize = 400;
constexpr int DescriptorSize = 52;
// Opens each record's header; readPassport rejects a file where it is not found at the expected
// offset.
constexpr quint32 RecordId = 0x7FFF7FFF;

// What the library reads of a file's passport and records itself.
struct Passport
{
    QByteArray nomenclature, name; // Windows-1251
    qint32 scale = 0;
    quint32 records = 0;
    double corners[8] = {}; // X, Y pairs of the sheet's corners, X the northing
    QByteArray classifier;  // the trailing block's name, Windows-1251
};

// Copies up to the first zero or size bytes, whichever comes first, so a 32-byte field filled to
// its end needs no closing zero.
QByteArray zeroEnded(const char *bytes, int size)
{
    return QByteArray(bytes, int(qstrnlen(bytes, uint(size))));
}

// 0 or the error code.
int readPassport(const QString &path, Passport &passport)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KIT_OPEN;
    // Both blocks are read at once, so the fixed offsets below need no further length checks. Byte
    // 10 must be 4, the version GetInfoSxf reports.
    const QByteArray head = file.read(PassportSize + DescriptorSize);
    if (head.size() < PassportSize + DescriptorSize || std::memcmp(head.constData(), "SXF\0", 4) != 0
        || head[10] != 4)
        return KIT_STRUCTURE;
    const char *p = head.constData();
    passport.nomenclature = zeroEnded(p + 28, 32);
    passport.name = zeroEnded(p + 64, 32);
    // Numbers are copied as they are stored, so the host must share the file's byte order.
    std::memcpy(&passport.scale, p + 60, 4);
    std::memcpy(passport.corners, p + 104, sizeof passport.corners);
    std::memcpy(&passport.records, p + PassportSize + 40, 4);
    // The records, then an optional "RSC" block naming the classifier.
    qint64 offset = PassportSize + DescriptorSize;
    // The second header word is the record's full length, header included: a first record at 452
    // with length 100 puts the next at 552. The minimum of 32 also keeps the offset moving, since
    // a zero length would read the same record over and over.
    for (quint32 i = 0; i < passport.records; ++i) {
        quint32 header[2] = {};
        if (!file.seek(offset) || file.read(reinterpret_cast<char *>(header), 8) != 8 || header[0] != RecordId
            || header[1] < 32)
            return KIT_STRUCTURE;
        offset += header[1];
    }
    // Whatever is wrong or absent here is no error: the classifier's name just stays empty.
    if (file.seek(offset)) {
        const QByteArray block = file.read(8);
        quint32 length = 0;
        if (block.size() == 8 && std::memcmp(block.constData(), "RSC\0", 4) == 0) {
            std::memcpy(&length, block.constData() + 4, 4);
            // At most 1024 bytes are read whatever length says. The QByteArray ends in a zero of
            // its own, which stops zeroEnded when length is larger than what was read.
            passport.classifier = zeroEnded(file.read(qMin<qint64>(length, 1024)).constData(), int(length));
        }
    }
    return 0;
}

QString localPath(const char *name)
{
    return QFileInfo(QString::fromLocal8Bit(name ? name : "")).absoluteFilePath();
}

// The order of fields sets their indexes, and addRow fills them by position. The returned layer
// belongs to the dataset and must not be used after that is closed.
OGRLayerH createTable(GDALDatasetH dataset, const char *name,
                      const std::vector<std::pair<const char *, OGRFieldType>> &fields,
                      OGRSpatialReferenceH srs = nullptr, OGRwkbGeometryType type = wkbNone)
{
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, name, srs, type, nullptr);
    if (!layer)
        return nullptr;
    for (const auto &[field, fieldType] : fields) {
        OgrFieldDefn definition(OGR_Fld_Create(field, fieldType));
        if (OGR_L_CreateField(layer, definition.get(), TRUE) != OGRERR_NONE)
            return nullptr;
    }
    return layer;
}

// One row of texts (UTF-8), integers and reals in the table's field order.
bool addRow(OGRLayerH layer, const std::vector<std::variant<QByteArray, int, double>> &values,
            OGRGeometryH geometry = nullptr)
{
    OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    // Value i goes into field i, so a list must follow the createTable call of its table; a
    // shorter list leaves the last fields unset.
    for (int i = 0; i < int(values.size()); ++i) {
        const auto &v = values[std::size_t(i)];
        if (const auto *text = std::get_if<QByteArray>(&v))
            OGR_F_SetFieldString(feature.get(), i, text->constData());
        else if (const auto *number = std::get_if<int>(&v))
            OGR_F_SetFieldInteger(feature.get(), i, *number);
        else
            OGR_F_SetFieldDouble(feature.get(), i, std::get<double>(v));
    }
    // OGR stores a copy here, so the caller keeps ownership of its geometry.
    if (geometry)
        OGR_F_SetGeometry(feature.get(), geometry);
    return OGR_L_CreateFeature(layer, feature.get()) == OGRERR_NONE;
}

// The localization of an object GDAL gives: a text when it has one, else by its geometry.
int localOf(OGRGeometryH geometry, const char *text)
{
    // Text comes before shape: a line that carries text is a 3, not a 0.
    if (text && *text)
        return 3;
    switch (wkbFlatten(OGR_G_GetGeometryType(geometry))) {
    case wkbPolygon:
    case wkbMultiPolygon:
        return 1;
    case wkbPoint:
    case wkbMultiPoint:
        return 2;
    default:
        return 0;
    }
}

// A single part stays single: the kit keeps the object and its subjects in one geometry.
OGRGeometryH simplified(OGRGeometryH geometry)
{
    // Changes the caller's geometry in place, before the copy is made. The result is a clone in
    // both branches, and the caller has to free it.
    OGR_G_FlattenTo2D(geometry);
    const auto type = wkbFlatten(OGR_G_GetGeometryType(geometry));
    if ((type == wkbMultiPoint || type == wkbMultiLineString || type == wkbMultiPolygon)
        && OGR_G_GetGeometryCount(geometry) == 1)
        return OGR_G_Clone(OGR_G_GetGeometryRef(geometry, 0));
    return OGR_G_Clone(geometry);
}

// Carries out one import. The window number is its only state; the rest is passed from run to
// write.
class Import
{
public:
    Import(std::int64_t window) : m_window(window) {}

    // 1 imported, 0 stopped or failed (the code set).
    int run(const QString &sxf, const QString &rsc, const QString &target)
    {
        Passport passport;
        // Read before GDAL opens the file, so a malformed passport ends the import early and the
        // target is not touched.
        if (const int code = readPassport(sxf, passport))
            return fail(code);
        if (!QFileInfo(rsc).isFile())
            return fail(KIT_NOT_FOUND);
        GdalDataset source;
        {
            QuietGdal quiet;
            const QByteArray rscOption = "SXF_RSC_FILENAME=" + QFile::encodeName(rsc);
            // GDAL expects both lists to end in a null pointer. Naming the driver keeps other
            // formats from being tried.
            const char *options[] = {rscOption.constData(), "SXF_LAYER_FULLNAME=YES", nullptr};
            const char *drivers[] = {"SXF", nullptr};
            source.reset(GDALOpenEx(QFile::encodeName(sxf).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers,
                                    options, nullptr));
        }
        if (!source)
            return fail(KIT_STRUCTURE);
        // Writing beside the target leaves an existing map intact until the new one is complete. A
        // part file left by an interrupted run is removed first, as it would stand in the way of
        // creating the dataset.
        const QString part = target + QStringLiteral(".importing");
        QFile::remove(part);
        const int result = write(source.get(), passport, part);
        // Closed after write has returned, because write borrows the coordinate system from it.
        source.reset();
        if (result != 1) {
            // Reached on a stop as well as on a failure. The output dataset was closed when write
            // returned, so the file can be deleted.
            QFile::remove(part);
            return result;
        }
        // QFile::rename does not overwrite, so the old target has to go first.
        if ((QFile::exists(target) && !QFile::remove(target)) || !QFile::rename(part, target)) {
            QFile::remove(part);
            return fail(KIT_OPEN);
        }
        // The last step done: a window may still stop nothing.
        progress(100);
        // Set after the last message, so that a code left by kit calls inside the window's
        // procedure does not outlive a successful import.
        setError(0);
        return 1;
    }

private:
    static int fail(int code)
    {
        setError(code);
        return 0;
    }

    // False when the window asks to stop.
    bool progress(int percent)
    {
        // The procedure asks to stop by returning the message's own number. A window that is not
        // registered yields 0, so the import goes on.
        return kitSendMessage(m_window, KIT_MESSAGE_PROGRESS, percent, 0) != std::intptr_t(KIT_MESSAGE_PROGRESS);
    }

    int write(GDALDatasetH source, const Passport &passport, const QString &part)
    {
        static QTextCodec *const cp1251 = QTextCodec::codecForName("Windows-1251");
        using namespace kitlite::layout;
        QuietGdal quiet;
        GdalDataset dataset(GDALCreate(GDALGetDriverByName("GPKG"), QFile::encodeName(part).constData(), 0, 0, 0,
                                       GDT_Unknown, nullptr));
        if (!dataset)
            return fail(KIT_OPEN);
        GDALDatasetH d = dataset.get();
        const int layerCount = GDALDatasetGetLayerCount(source);
        // The first layer's system serves for the one object table, whichever layer an object
        // comes from. It is null when the source has no layers or the layer has no system.
        OGRSpatialReferenceH srs = layerCount ? OGR_L_GetSpatialRef(GDALDatasetGetLayer(source, 0)) : nullptr;

        // The corners need not form an upright rectangle, so the bounds are taken over all four:
        // northings 100, 200, 198 and 101 give x1 = 100 and x2 = 200.
        double x1 = passport.corners[0], y1 = passport.corners[1], x2 = x1, y2 = y1;
        for (int i = 2; i < 8; i += 2) {
            x1 = std::min(x1, passport.corners[i]);
            x2 = std::max(x2, passport.corners[i]);
            y1 = std::min(y1, passport.corners[i + 1]);
            y2 = std::max(y2, passport.corners[i + 1]);
        }
        // The passport's texts are in Windows-1251, while the tables take UTF-8.
        const QByteArray name = cp1251->toUnicode(passport.name).toUtf8();
        const QByteArray nomenclature = cp1251->toUnicode(passport.nomenclature).toUtf8();
        OGRLayerH info = createTable(d, MapTable, {{"name", OFTString}, {"kind", OFTInteger}, {"x1", OFTReal},
                                                   {"y1", OFTReal}, {"x2", OFTReal}, {"y2", OFTReal}});
        OGRLayerH sheets = createTable(d, SheetTable, {{"number", OFTInteger}, {"nomenclature", OFTString},
                                                       {"name", OFTString}});
        OGRLayerH layers = createTable(d, LayerTable, {{"number", OFTInteger}, {"name", OFTString}});
        OGRLayerH kinds = createTable(d, ClassifierTable, {{"layer", OFTInteger}, {"excode", OFTInteger},
                                                           {"local", OFTInteger}, {"name", OFTString},
                                                           {"color", OFTInteger}});
        OGRLayerH objects = createTable(d, ObjectTable,
                                        {{"key", OFTInteger}, {"sheet", OFTInteger}, {"layer", OFTInteger},
                                         {"excode", OFTInteger}, {"local", OFTInteger}, {"text", OFTString},
                                         {"semantics", OFTString}, {"bot_scale", OFTInteger},
                                         {"top_scale", OFTInteger}, {"deleted", OFTInteger},
                                         {"subjects", OFTString}},
                                        srs, wkbUnknown);
        // The tests run from left to right, so no row is added unless all five tables exist. Kind
        // is 2 without a nomenclature and 1 with one, the same rule as in GetInfoSxf.
        if (!info || !sheets || !layers || !kinds || !objects
            || !addRow(info, {name, passport.nomenclature.isEmpty() ? 2 : 1, x1, y1, x2, y2})
            || !addRow(sheets, {1, nomenclature, name}))
            return fail(KIT_OPEN);

        GIntBig total = 0;
        // A layer that cannot tell its count may answer with a negative number, which is taken as
        // 0 to keep it from lowering the total.
        for (int i = 0; i < layerCount; ++i)
            total += std::max<GIntBig>(0, OGR_L_GetFeatureCount(GDALDatasetGetLayer(source, i), TRUE));
        if (!progress(0))
            return 0;
        // Keyed by layer, code and localization. Kinds are collected while objects are read and
        // written out afterwards, in key order.
        std::map<std::tuple<int, int, int>, QByteArray> classifier;
        GIntBig done = 0;
        int key = 0, percent = 0;
        // One transaction spares a commit for each row. An early return leaves it uncommitted, and
        // run then deletes the part file.
        GDALDatasetStartTransaction(d, FALSE);
        for (int i = 0; i < layerCount; ++i) {
            OGRLayerH layer = GDALDatasetGetLayer(source, i);
            // Layers are numbered from 0 in source order, and the objects below refer to them by
            // the same number.
            if (!addRow(layers, {i, QByteArray(OGR_L_GetName(layer))}))
                return fail(KIT_OPEN);
            OGR_L_ResetReading(layer);
            while (OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
                OGRFeatureH f = feature.get();
                OGRGeometryH geometry = OGR_F_GetGeometryRef(f);
                if (geometry) {
                    const auto field = [f](const char *fieldName) { return OGR_F_GetFieldIndex(f, fieldName); };
                    const char *text = field("TEXT") >= 0 ? OGR_F_GetFieldAsString(f, field("TEXT")) : "";
                    const int excode = OGR_F_GetFieldAsInteger(f, field("CLCODE"));
                    const int local = localOf(geometry, text);
                    // emplace keeps the first name met for a kind; later objects of that kind do
                    // not change it.
                    classifier.emplace(std::make_tuple(i, excode, local),
                                       QByteArray(OGR_F_GetFieldAsString(f, field("CLNAME"))));
                    QByteArrayList semantics;
                    OGRFeatureDefnH definition = OGR_F_GetDefnRef(f);
                    for (int k = 0; k < OGR_FD_GetFieldCount(definition); ++k) {
                        const QByteArray fieldName = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, k));
                        // Attributes lose their prefix and become lines of text: SC_4 with the
                        // value 12 is stored as 4=12. Unset and null ones are left out.
                        if (fieldName.startsWith("SC_") && OGR_F_IsFieldSetAndNotNull(f, k))
                            semantics << fieldName.mid(3) + '=' + OGR_F_GetFieldAsString(f, k);
                    }
                    OgrGeometry stored(simplified(geometry));
                    // Keys count stored objects from 1. The values after the semantics are the two
                    // scale limits, where paintVector takes 0 as no limit, the deleted mark and
                    // the empty subjects.
                    if (!addRow(objects, {++key, 1, i, excode, local, QByteArray(text), semantics.join('\n'), 0, 0, 0,
                                          QByteArray()},
                                stored.get()))
                        return fail(KIT_OPEN);
                }
                // Objects without geometry are not stored but still count here, since the total
                // includes them.
                ++done;
                // With 50 of 400 done this is 12. A total of 0 gives 100 and avoids the division.
                const int now = total ? int(done * 100 / total) : 100;
                if (now != percent) {
                    percent = now;
                    // Held at 99 because run sends 100 itself, once the file has its final name.
                    if (!progress(std::min(percent, 99)))
                        return 0;
                }
            }
        }
        // A colour of -1 means none is known, and paintVector then draws the kind in black.
        for (const auto &[kind, kindName] : classifier)
            if (!addRow(kinds, {std::get<0>(kind), std::get<1>(kind), std::get<2>(kind), kindName, -1}))
                return fail(KIT_OPEN);
        if (GDALDatasetCommitTransaction(d) != OGRERR_NONE)
            return fail(KIT_OPEN);
        // Closes the file before run renames it.
        dataset.reset();
        return 1;
    }

    std::int64_t m_window;
};

} // namespace

// Registering a window again replaces its procedure and context.
void kitRegisterWindow(std::int64_t window, KITWINDOWPROC proc, void *context)
{
    QMutexLocker locker(&windowsLock());
    windows().insert(window, Window{proc, context});
}

// Does not wait for a call under way: kitSendMessage works on a copy of the entry, so the context
// must outlive a message already being sent.
void kitUnregisterWindow(std::int64_t window)
{
    QMutexLocker locker(&windowsLock());
    windows().remove(window);
}

std::intptr_t kitSendMessage(std::int64_t window, std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam)
{
    Window target;
    {
        QMutexLocker locker(&windowsLock());
        // An unknown window gives a default entry with a null procedure, and the message is
        // answered with 0.
        target = windows().value(window);
    }
    // Called unlocked: the procedure may register or send itself.
    return target.proc ? target.proc(target.context, message, wparam, lparam) : 0;
}

int GetInfoSxf(const char *name, SXFINFO *info)
{
    if (!info) {
        setError(KIT_PARAMETERS);
        return 0;
    }
    Passport passport;
    if (const int code = readPassport(localPath(name), passport)) {
        setError(code);
        return 0;
    }
    // Clearing first gives both texts their closing zero, as at most size - 1 bytes are copied
    // into them. They stay in Windows-1251 here.
    std::memset(info, 0, sizeof *info);
    info->Length = sizeof *info;
    std::memcpy(info->Nomenclature, passport.nomenclature.constData(),
                std::min<std::size_t>(std::size_t(passport.nomenclature.size()), sizeof info->Nomenclature - 1));
    std::memcpy(info->Name, passport.name.constData(),
                std::min<std::size_t>(std::size_t(passport.name.size()), sizeof info->Name - 1));
    info->Scale = passport.scale;
    info->RecordCount = qint32(passport.records);
    info->MapKind = passport.nomenclature.isEmpty() ? 2 : 1;
    info->Version = 4;
    setError(0);
    return 1;
}

int GetRscNameFromSxf(const char *name, char *rsc, int size)
{
    Passport passport;
    if (const int code = readPassport(localPath(name), passport)) {
        setError(code);
        return 0;
    }
    // Naming none is no failure of the call.
    setError(0);
    // The return is 0 with code 0, which lets a caller tell a file that names no classifier from a
    // failed call.
    if (passport.classifier.isEmpty())
        return 0;
    // Room for the closing zero is required: a name of 8 bytes needs a size of at least 9.
    if (!rsc || size <= passport.classifier.size()) {
        setError(KIT_PARAMETERS);
        return 0;
    }
    std::memcpy(rsc, passport.classifier.constData(), std::size_t(passport.classifier.size()) + 1);
    setError(0);
    return 1;
}

int ImportFromAnySxf(HMAP map, const char *sxf, const char *rsc, const char *mapName, const char *, std::int64_t window,
                     int)
{
    // The map handle must be 0, as the import makes a new file and does not add to an open map.
    if (map || !sxf || !rsc || !mapName || !*mapName) {
        setError(KIT_PARAMETERS);
        return 0;
    }
    return Import(window).run(localPath(sxf), localPath(rsc), localPath(mapName));
}
