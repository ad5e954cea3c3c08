// Schema change and coordinate-system change of a TAB table. Both build the
// new files in a temporary directory beside the table (a rename, not a copy,
// puts them in place) and replace the old files only once every new file
// exists; a failure on the way leaves the old set as it was.

#include <norvia/tab/provider/TabTable.h>

#include "TabFileSet.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabReaderPool.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/dp/SchemaIndexes.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/TemporaryDir.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace norvia {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("TabTable", text); }

bool positive(const QRectF &rect) { return rect.width() > 0 && rect.height() > 0; }

// The MAP bounds fix the integer grid: a rectangle without area, as a new
// geometry attribute has, gives way to the system's own bounds.
QRectF mapBounds(const dp::GeoRect &rect)
{
    if (positive(rect.rect()) || !rect.coordSystem())
        return rect.rect();
    return rect.coordSystem()->rectNumericOrvex();
}

// The bounds taking in the box too. QRectF's union leaves out boxes without
// area, which points and axis-parallel lines have.
QRectF takingIn(const QRectF &bounds, const QRectF &box)
{
    if (bounds.isNull())
        return box;
    return QRectF(QPointF(std::min(bounds.left(), box.left()), std::min(bounds.top(), box.top())),
                  QPointF(std::max(bounds.right(), box.right()), std::max(bounds.bottom(), box.bottom())));
}

std::runtime_error fileError(const QString &path)
{
    return std::runtime_error(
        utils::pathOpenError(tr("Ошибка при работе с файлом '%1'%2"), path, QStringLiteral(". ")).toStdString());
}

} // namespace

void TabTable::modifyTableSchema_impl(const dp::ModifiedTableSchema &requested)
{
    const TableWriteLock lock(m_source->tabFile());
    const OwnChange restamp{*this};
    reloadUnderLock();
    const dp::TableSchema current = tableSchema();
    // Fields reach the header and the DAT file only as TAB definitions of the table's kind.
    const bool dbfKind = m_parser->typeSource() == dp::TabFileParser::Dbf;
    dp::AttributeList attributes;
    for (const auto &attribute : requested.attributes()) {
        const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(attribute.data());
        const bool fits = dbfKind ? bool(dynamic_cast<const TabDbfSimpleAttributeDefinition *>(simple))
                                  : dynamic_cast<const TabSimpleAttributeDefinition *>(simple)
                                        && !dynamic_cast<const TabDbfSimpleAttributeDefinition *>(simple);
        attributes.append(simple && !fits ? m_parser->createTabAttribute(*simple) : attribute);
    }
    dp::ModifiedTableSchema schema(attributes, {});
    dp::resetIndexes(schema, current);
    if (schema.isEmpty())
        throw std::logic_error(
            QCoreApplication::translate("TorvelTabFileParser", "Необходимо наличие хотя бы одного атрибута.").toStdString());

    utils::TemporaryDir temporary = temporaryDirBeside(m_source->tabFile());
    const QFileInfo tab = m_parser->tabFile();
    m_pool->clear();

    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
    const dp::GeometryAttributeDefinition *geometry = geometries->empty() ? nullptr : geometries->front().definition;
    const bool hadGraphics = m_parser->hasGraphics();
    std::unique_ptr<dbf::DbfTable> dat = createDbfTable();

    TorvelTabFileParser header(*m_parser);
    const QStringList lostIndexes = keepAttributeIndexes(current, schema, header);
    if (hadGraphics && geometry) {
        const int version = changeGeometryCoordsystem(geometry->geoRect(), temporary.path());
        if (version > 0) {
            header.setCoordSystemRecord(geometry->coordSystem());
            if (version > header.version())
                header.setMapVersion(version);
        }
    } else if (hadGraphics) {
        header.setCoordSystemRecord(nullptr);
    } else if (geometry) {
        writeEmptyMap(temporary.path(), geometry->geoRect(), dat->recordCount());
        header.setCoordSystemRecord(geometry->coordSystem());
    }
    header.save(schema, QFileInfo(temporary.filePath(tab.fileName())), true);

    // Each new column takes the old column of its source attribute; values
    // pass the new column's converter, so a retyped field is converted.
    QVector<int> oldColumns(current.count(), -1);
    int column = 0;
    for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(current))
        oldColumns[item.position] = column++;
    QVector<int> sources;
    for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(schema)) {
        const int from = schema.indexInSource(item.position);
        sources.append(from < 0 ? -1 : oldColumns.value(from, -1));
    }
    dbf::DbfSchema columns = TabDataSource::makeDbfSchema(schema);
    columns.setCodec(m_parser->codecData());
    const QString datPath = temporary.filePath(dataFileName().fileName());
    {
        // The copy closes the file; a failed flush shows in its error.
        QFile file(datPath);
        const bool copied = dat->copyAndTransform(&file, dbf::DbfSchemaTransform(columns, sources));
        file.close();
        if (!copied || file.error() != QFileDevice::NoError)
            throw fileError(datPath);
    }
    {
        dbf::DbfTable check(new QFile(datPath));
        check.destroyDeviceAtExit(true);
        check.overrideTextCodec(m_parser->codecData());
        if (!check.open(QIODevice::ReadWrite) || check.recordCount() != dat->recordCount())
            throw fileError(datPath);
    }
    dat.reset();

    m_pool->clear();
    // Without geometry the old MAP and ID files go with the replacement.
    replaceByNewFiles(temporary, hadGraphics && !geometry ? QStringList{QStringLiteral("map"), QStringLiteral("id")}
                                                          : QStringList());
    if (!lostIndexes.isEmpty() && deleteAttributeIndex())
        NotificationManager::staticPush(tr("Структура таблицы"),
                                        tr("Удалены поисковые индексы полей: %1").arg(lostIndexes.join(QStringLiteral(", "))),
                                        0, 5000);
    m_parser->reload();
}

QStringList TabTable::keepAttributeIndexes(const dp::TableSchema &current, const dp::ModifiedTableSchema &schema,
                                           TorvelTabFileParser &header) const
{
    // The old fields by position among the simple attributes.
    const QVector<dp::TabField> &fields = m_parser->attributeList();
    QVector<int> oldColumns(current.count(), -1);
    int column = 0;
    for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(current))
        oldColumns[item.position] = column++;
    // An index stays valid while its field keeps its values: the records keep
    // their order, so only the field's own type and size matter.
    QHash<QString, int> marks;
    QStringList kept;
    for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(schema)) {
        const int from = schema.indexInSource(item.position);
        const int old = from < 0 ? -1 : oldColumns.value(from, -1);
        if (old < 0 || old >= fields.size() || fields[old].indexNumber() <= 0)
            continue;
        const dp::TabField &field = fields[old];
        const TabSimpleAttributeDefinition &now = *item.definition;
        if (now.tabType() == field.type() && now.length() == field.length() && now.precision() == field.precision()) {
            marks.insert(now.name(), field.indexNumber());
            kept.append(field.name());
        }
    }
    QStringList indexed;
    for (const dp::TabField &field : fields)
        if (field.indexNumber() > 0)
            indexed.append(field.name());
    // One index file holds them all: it stays whole or goes whole.
    if (kept.size() != indexed.size())
        return indexed;
    header.setIndexMarks(marks);
    return {};
}

int TabTable::changeGeometryCoordsystem(const dp::GeoRect &rect, const QString &directory)
{
    const cs::CoordSystemPtr &target = rect.coordSystem();
    try {
        const auto plan = dp::attributePlan<dp::GeometryAttributeDefinition>(tableSchema());
        if (plan->empty())
            throw std::logic_error("the table has no geometry attribute");
        if (geometry::Geometry::orvexEqual(plan->front().definition->coordSystem(), target))
            return 0;

        const std::shared_ptr<map::MapReadFile> reader = m_pool->borrowMap(QueryIdleCount);
        m_pool->clear();
        reader->resetReading();
        // Every id in order, so that the new ID file has the length of the old one.
        const auto forEachObject = [&](const std::function<void(int, const map::GeometryWithRender &)> &visit) {
            for (int id = 1; id <= reader->recordCount(); ++id) {
                if (!reader->seek(id))
                    throw std::runtime_error(QStringLiteral("object %1 cannot be found").arg(id).toStdString());
                const map::GeometryWithRender &object = reader->getCurrGeometry();
                if (object.code != 0)
                    throw std::runtime_error(QStringLiteral("object %1: %2").arg(id).arg(object.message).toStdString());
                if (!object.geometry)
                    continue;
                map::GeometryWithRender moved{object.geometry->transformed(target), object.style, {}, 0};
                if (!moved.geometry)
                    throw std::runtime_error(QStringLiteral("object %1 cannot be transformed").arg(id).toStdString());
                visit(id, moved);
            }
        };
        // The bounds fix the grid; an object outside them would be clamped to
        // their edge, so they are widened to take in every object.
        QRectF bounds = mapBounds(rect);
        forEachObject([&](int, const map::GeometryWithRender &object) {
            const QRectF box = object.geometry->boundingRect();
            QPointF centre;
            // An empty geometry's box is no place.
            if (!box.isNull() || object.geometry->calcCentroid(centre))
                bounds = takingIn(bounds, box);
        });

        const QFileInfo map(QDir(directory), m_source->fileBySuffix(QStringLiteral("map")).fileName());
        map::MapWriteFile writer(map, target, bounds);
        writeSetup(writer, packMapProperties());
        writer.open();
        writer.setTextCodec(reader->textCodec());
        forEachObject([&](int id, const map::GeometryWithRender &object) { writer.writeGeometry(object.geometry, object.style, id); });
        writer.sync();
        const int version = writer.mapVersion();
        if (!writer.close())
            failToFinish(map.absoluteFilePath());
        verifyWrittenMap(map, reader->recordCount());
        return qMax(version, 1);
    } catch (...) {
        std::throw_with_nested(std::runtime_error(tr("Не удалось установить координатную систему %1 для TAB-файла %2")
                                                      .arg(target ? target->description() : QStringLiteral("(null)"),
                                                           m_source->name())
                                                      .toStdString()));
    }
}

void TabTable::changeGeometryCoordsystem(const dp::GeoRect &rect)
{
    const TableWriteLock lock(m_source->tabFile());
    const OwnChange restamp{*this};
    reloadUnderLock();
    utils::TemporaryDir temporary = temporaryDirBeside(m_source->tabFile());
    const int version = changeGeometryCoordsystem(rect, temporary.path());
    if (version == 0)
        return;
    // The header's record of the old system would win over the new MAP file at reopening.
    TorvelTabFileParser header(*m_parser);
    bool rewrite = header.setCoordSystemRecord(rect.coordSystem());
    if (version > header.version()) {
        header.setMapVersion(version);
        rewrite = true;
    }
    if (rewrite)
        header.save(m_parser->tableSchema(), QFileInfo(temporary.filePath(m_parser->tabFile().fileName())), true);
    m_pool->clear();
    replaceByNewFiles(temporary);
    m_parser->reload();
}

void TabTable::writeEmptyMap(const QString &directory, const dp::GeoRect &rect, int objects) const
{
    const QFileInfo map(QDir(directory), m_source->fileBySuffix(QStringLiteral("map")).fileName());
    map::MapWriteFile writer(map, rect.coordSystem(), mapBounds(rect));
    writeSetup(writer, packMapProperties());
    writer.open();
    // One empty object per record, so that the ID file matches the DAT file.
    for (int id = 1; id <= objects; ++id)
        writer.writeGeometry(nullptr, nullptr, id);
    writer.sync();
    if (!writer.close())
        failToFinish(map.absoluteFilePath());
    verifyWrittenMap(map, objects);
}

} // namespace norvia
