// Saving the edits of a SqliteTable and listing its stored styles.

#include "SqliteTable.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteDataSource.h"
#include "SqliteGeometryAttributeDefinition.h"
#include "SqliteSqlMaker.h"

#include <norvia/Logger.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/render/Style.h>

#include <QCoreApplication>

#include <sqlite3.h>

#include <mutex>
#include <optional>
#include <stdexcept>

namespace norvia {

namespace {

QString idText(const dp::FeatureId &id) { return id.toString(); }

void logStatement(const char *label, const QString &sql)
{
    LOG_TRACE() << "SqliteTable:" << label << sql;
}

// A statement that must change exactly one row: otherwise the id is stale and
// the edit would be lost silently.
void requireOneRow(sqlite3 *database, const dp::FeatureId &id, const QString &table)
{
    // sqlite3_changes speaks of the last completed insert, update or delete on the connection, so
    // this must run right after the statement it checks. Rows changed by triggers are not counted,
    // and a row rewritten with equal values still is.
    if (sqlite3_changes(database) != 1)
        throw std::runtime_error(QCoreApplication::translate("SqliteTable", "В таблице '%1' нет записи с ключом '%2'")
                                     .arg(table, idText(id))
                                     .toStdString());
}

// The bounding box of a geometry value, or nothing for a NULL or a value that holds no geometry.
// Normalizing puts left below right and top below bottom, which unite() and the extent update rely
// on.
std::optional<QRectF> envelopeOf(const QVariant &value)
{
    const auto stored = value.value<serialization::SerializablePtr>();
    const auto *geometry = dynamic_cast<const geometry::Geometry *>(stored.get());
    if (!geometry)
        return std::nullopt;
    return geometry->boundingRect().normalized();
}

// QRectF::united drops empty rectangles, and a point's envelope is one.
void unite(std::optional<QRectF> &all, const std::optional<QRectF> &one)
{
    if (!one)
        return;
    if (!all) {
        all = one;
        return;
    }
    // Plain minima and maxima let a point widen the box: (0,0)-(2,2) with the point (5,5) gives
    // (0,0)-(5,5).
    all = QRectF(QPointF(qMin(all->left(), one->left()), qMin(all->top(), one->top())),
                 QPointF(qMax(all->right(), one->right()), qMax(all->bottom(), one->bottom())));
}

} // namespace

// Needs a valid m_idIndex, which save_impl checks before any statement is built.
bool SqliteTable::keyIsRowId() const
{
    const QString key = m_schema.attribute(m_idIndex).internalName();
    if (key == m_source->sqlMaker()->systemRowidFieldName(QString()))
        return true;
    // An INTEGER PRIMARY KEY of one column is the row id under another name.
    const auto query = m_source->database()->prepare(
        QStringLiteral("select count(*) from pragma_table_info(?) where pk > 0 "
                       "having count(*) = 1 and sum(pk = 1 and name = ? collate nocase and upper(type) = 'INTEGER') = 1"));
    // The aggregate gives one row or, when HAVING fails, none, so moveNext() is the answer itself.
    // A single key column "id INTEGER" gives a row; a key of two columns has count 2 and gives
    // none, and neither does "id INT", which SQLite does not treat as the row id.
    query->bind(1, m_definition->name());
    query->bind(2, key);
    return query->moveNext();
}

QVector<int> SqliteTable::writtenAttributes(const dp::Feature &feature, bool inserting) const
{
    const bool rowIdKey = inserting && keyIsRowId();
    const auto collect = [&](bool modifiedOnly) {
        QVector<int> indexes;
        for (int i = 0; i < feature.count(); ++i) {
            if (modifiedOnly && !feature.isModified(i))
                continue;
            const QVariant &value = feature.getAttribute(i);
            const bool empty = !value.isValid() || value.isNull();
            // An empty key is never written by an update, and an insert leaves it out only where
            // SQLite fills it. With any other key an insert still names the column, so the table's
            // own constraints decide about the NULL.
            if (i == m_idIndex && (rowIdKey || !inserting) && empty)
                continue;
            if (!modifiedOnly) {
                // Rewriting what nobody changed: read-only columns and
                // geometries (their heights and measures are not kept) stay.
                const dp::AttributeDefinition &attribute = feature.schema().attribute(i);
                if (attribute.isReadOnly() && i != m_idIndex)
                    continue;
                if (dynamic_cast<const dp::GeometryAttributeDefinition *>(&attribute))
                    continue;
                // An update that falls back to all attributes does not rewrite the key, while an
                // insert still carries one the user typed.
                if (i == m_idIndex && !inserting)
                    continue;
            }
            indexes.append(i);
        }
        return indexes;
    };
    // If only attribute 2 is marked modified, the result is {2}. The wider pass runs only when the
    // first one finds nothing, and it may come back empty too, so both callers handle an empty
    // list.
    const QVector<int> modified = collect(true);
    return modified.isEmpty() ? collect(false) : modified;
}

void SqliteTable::bindAttributes(dp::SqliteStatementAccess &statement, const dp::Feature &feature,
                                 const QVector<int> &indexes, std::optional<QRectF> &written,
                                 const QVariant &storedGeometry) const
{
    // Parameters count from 1 in the order of the indexes, so the statement's text must list its
    // columns from the same vector. The envelopes are gathered here, before the statement has run;
    // they count only if the whole save commits, since save_impl drops them on failure.
    int position = 1;
    for (int i : indexes) {
        const dp::AttributeDefinition &attribute = feature.schema().attribute(i);
        const QVariant &value = feature.getAttribute(i);
        if (const auto *geometry = dynamic_cast<const SqliteGeometryAttributeDefinition *>(&attribute)) {
            AmbrelDatabaseAccess::bindGeometry(statement, position, *geometry, value, storedGeometry);
            unite(written, envelopeOf(value));
        } else if (dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(&attribute)) {
            AmbrelDatabaseAccess::bindStyle(statement, position, value);
        } else {
            statement.bind(position, value);
        }
        ++position;
    }
}

namespace {

// The column's name in the database; the attribute's own name serves when no internal one is set.
QString columnOf(const dp::AttributeDefinition &attribute)
{
    const QString internal = attribute.internalName();
    return internal.isEmpty() ? attribute.name() : internal;
}

} // namespace

QVariant SqliteTable::storedGeometry(const dp::FeatureId &id, const QVector<int> &indexes) const
{
    if (m_geometryIndex < 0 || !indexes.contains(m_geometryIndex))
        return QVariant();
    const auto &geometry = static_cast<const SqliteGeometryAttributeDefinition &>(m_schema.attribute(m_geometryIndex));
    // A plain XY column has no heights or measures to carry over, so the extra read is spared.
    if (geometry.dimension() == SqliteGeometryAttributeDefinition::XY)
        return QVariant();
    const auto statement = m_source->database()->prepare(
        QStringLiteral("select %1 from %2 where %3 = ?")
            .arg(quoteId(columnOf(geometry)), quoteId(defaultName_impl()),
                 quoteId(m_schema.attribute(m_idIndex).internalName())));
    statement->bind(1, id);
    // A missing row gives an invalid value rather than an error here; the update that follows then
    // changes no row and requireOneRow throws.
    return statement->moveNext() ? statement->read(0) : QVariant();
}

void SqliteTable::updateFeature(const dp::Feature &feature, std::optional<QRectF> &written)
{
    const QVector<int> indexes = writtenAttributes(feature, false);
    // With no columns the set list would be empty, which is not valid SQL.
    if (indexes.isEmpty())
        return;
    QStringList set;
    for (int i : indexes)
        set.append(quoteId(columnOf(feature.schema().attribute(i))) + QStringLiteral(" = ?"));
    // Indexes {2, 4} naming columns a and b give "update t set a = ?, b = ? where id = ?":
    // parameters 1 and 2 are the values, and 3 is the id.
    const QString sql = QStringLiteral("update %1 set %2 where %3 = ?")
                            .arg(quoteId(defaultName_impl()), set.join(QStringLiteral(", ")),
                                 quoteId(m_schema.attribute(m_idIndex).internalName()));
    logStatement("Update (sqlite):", sql);
    // Must be read before the update runs, which overwrites the very geometry whose heights and
    // measures are wanted.
    const QVariant stored = storedGeometry(feature.id(), indexes);
    const auto &database = m_source->database();
    const auto statement = database->prepare(sql);
    bindAttributes(*statement, feature, indexes, written, stored);
    // The row is looked up by the feature's id, while an edited key value travels in the set list,
    // so the two may differ when the key itself is changed.
    statement->bind(indexes.size() + 1, feature.id());
    statement->moveNext();
    requireOneRow(database->handle(), feature.id(), defaultName_impl());
}

void SqliteTable::deleteFeature(const dp::FeatureId &id)
{
    const QString sql = QStringLiteral("delete from %1 where %2 = ?")
                            .arg(quoteId(defaultName_impl()), quoteId(m_schema.attribute(m_idIndex).internalName()));
    logStatement("Delete (sqlite):", sql);
    const auto &database = m_source->database();
    const auto statement = database->prepare(sql);
    statement->bind(1, id);
    // The statement returns no rows; stepping it once is what executes it.
    statement->moveNext();
    requireOneRow(database->handle(), id, defaultName_impl());
}

dp::FeatureId SqliteTable::insertFeature(const dp::Feature &feature, std::optional<QRectF> &written)
{
    const QVector<int> indexes = writtenAttributes(feature, true);
    const QString table = quoteId(defaultName_impl());
    QString sql;
    // SQLite does not accept an empty column list, so a row with nothing to write takes the form
    // that fills every column with its default.
    if (indexes.isEmpty()) {
        sql = QStringLiteral("insert into %1 default values").arg(table);
    } else {
        QStringList columns, marks;
        for (int i : indexes) {
            columns.append(quoteId(columnOf(feature.schema().attribute(i))));
            marks.append(QStringLiteral("?"));
        }
        sql = QStringLiteral("insert into %1 (%2) values (%3)")
                  .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    logStatement("Insert (sqlite):", sql);
    const auto &database = m_source->database();
    const auto statement = database->prepare(sql);
    bindAttributes(*statement, feature, indexes, written);
    statement->moveNext();
    const qlonglong rowId = sqlite3_last_insert_rowid(database->handle());
    // For such a key the row id is the key's value, whether SQLite generated it or the user typed
    // it, so nothing has to be read back.
    if (keyIsRowId())
        return rowId;
    // The key as the table reads it back (the column's affinity applied).
    const QString key = quoteId(m_schema.attribute(m_idIndex).internalName());
    const auto stored = database->prepare(QStringLiteral("select %1 from %2 where %1 = ?").arg(key, table));
    // Text "007" typed into a key column declared INT is stored as 7; the comparison applies the
    // same affinity, finds the row and returns 7. A NULL key equals nothing, so then the feature's
    // own value is returned.
    stored->bind(1, feature.getAttribute(m_idIndex));
    return stored->moveNext() ? stored->read(0) : feature.getAttribute(m_idIndex);
}

void SqliteTable::widenGpkgExtent(const std::optional<QRectF> &written)
{
    if (!m_source->isGpkg() || m_geometryIndex < 0 || !written)
        return;
    // A stored extent of NULLs means "unknown": it stays so rather than shrink to what was written.
    const auto statement = m_source->database()->prepare(QStringLiteral(
        "update gpkg_contents set min_x = min(min_x, ?), min_y = min(min_y, ?), max_x = max(max_x, ?), "
        "max_y = max(max_y, ?) where table_name = ? collate nocase and min_x is not null and min_y is not null "
        "and max_x is not null and max_y is not null"));
    // Top is the smaller y of a normalized rectangle, hence min_y. A stored x range of 0 to 10 and
    // a written one of 4 to 12 become 0 to 12; the extent never shrinks here, not even after
    // deletes.
    statement->bind(1, written->left());
    statement->bind(2, written->top());
    statement->bind(3, written->right());
    statement->bind(4, written->bottom());
    statement->bind(5, m_definition->name());
    statement->moveNext();
}

dp::FeatureIdMap SqliteTable::save_impl(const dp::SaveInfo &info)
{
    const dp::HistorySnapshot &snapshot = info.snapshot;
    if (snapshot.isEmpty())
        return {};
    // Every statement below finds its row by the key column. A row number is no such key: it is a
    // position in a result, not a value stored in the row.
    if (m_idIndex < 0 || m_numberedRows)
        throw std::logic_error(
            QCoreApplication::translate("norvia::dp::EditableTable", "Отсутствует уникальное поле").toStdString());
    const auto &database = m_source->database();
    // SpatiaLite's functions run in the index triggers: its connection state is not shared with a reading thread.
    std::lock_guard<std::recursive_mutex> lock(database->databaseMutex());
    const QString transaction = defaultName_impl();
    // Read before the savepoint opens, since opening one ends autocommit mode. True means no
    // transaction was running, so whatever is open later belongs to this save.
    const bool outermost = sqlite3_get_autocommit(database->handle()) != 0;
    database->beginTransaction(transaction);
    dp::FeatureIdMap ids;
    try {
        std::optional<QRectF> written;
        // An entry without a feature stands for a deletion. All updates and deletes run before the
        // inserts, so a new row can take a key that a deleted one has just freed.
        for (const auto &[id, feature] : snapshot.modifications()) {
            if (feature)
                updateFeature(*feature, written);
            else
                deleteFeature(id);
        }
        // Only new rows enter the map: the id the feature had before the save leads to the key it
        // got in the table.
        for (const dp::FeaturePtr &feature : snapshot.inserted())
            ids[feature->id()] = insertFeature(*feature, written);
        // Inside the savepoint, so the stored extent and the rows it covers are committed or
        // undone together.
        widenGpkgExtent(written);
        database->commitTransaction(transaction);
        // Reached only after the commit, so a failed save leaves the remembered extent alone. The
        // database mutex is already held here; code that takes both must keep this order.
        std::lock_guard<std::mutex> extentLock(m_savedExtentMutex);
        unite(m_savedExtent, written);
    } catch (...) {
        // The first failure is the one the caller must see; a savepoint that
        // could not be rolled back must not stay open under later statements.
        try {
            database->rollbackTransaction(transaction);
        } catch (...) {
            try {
                // A plain rollback ends the whole transaction, so it is used only when this save
                // started it; otherwise it would also discard the work of whoever opened the outer
                // one.
                if (outermost && !sqlite3_get_autocommit(database->handle()))
                    database->exec(QStringLiteral("rollback"));
            } catch (...) {
            }
        }
        // Rethrows the error of the save itself, as the rollback's own exceptions have been
        // handled by now.
        throw;
    }
    return ids;
}

render::StyleWithDataList SqliteTable::usedStyles_impl() const
{
    const dp::AttributeDefinition *style = nullptr;
    // Stops at the first style column, the one that also decides how features are drawn.
    for (int i = 0; i < m_schema.count() && !style; ++i) {
        if (dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(&m_schema.attribute(i)))
            style = &m_schema.attribute(i);
    }
    if (!style)
        return {};
    // Selecting from the table's statement makes this work for views and free queries too.
    // Duplicates are dropped by stored text, so two spellings of one style are listed twice.
    const QString sql = QStringLiteral("select distinct %1 from (%2)").arg(quoteId(columnOf(*style)), m_sql);
    LOG_TRACE() << "SqliteTable:" << sql;
    const auto &database = m_source->database();
    // Held until the last row is read, because the statement steps on the shared connection
    // throughout the loop.
    std::lock_guard<std::recursive_mutex> lock(database->databaseMutex());
    const auto statement = database->prepare(sql);
    render::StyleWithDataList styles;
    while (statement->moveNext()) {
        const QString text = statement->read(0).toString();
        // Rows with no style text, NULL included, add nothing to the list.
        if (text.isEmpty())
            continue;
        const QVariant value = render::MapBasicRenditionAttributeDefinition::mbStringToVariant(text);
        auto found = std::dynamic_pointer_cast<render::Style>(value.value<serialization::SerializablePtr>());
        // Text that does not parse into a Style is passed over, so one unreadable row does not
        // stop the listing.
        if (found)
            styles.append(render::StyleWithData(found, QVariant()));
    }
    return styles;
}

} // namespace norvia
