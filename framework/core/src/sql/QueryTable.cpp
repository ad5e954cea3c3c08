/*
 * Keeps the rows of a query result in memory as a temporary table and answers selections from
 * them. The constructor turns raw rows into features numbered from 1, and rowOf leads from such an
 * id back to the row. The selections gather features, reduce them to the requested attributes and
 * cut out the page last. Dialect ids and names are translated here too.
 */
#include <norvia/core/sql/QueryTable.h>

#include <norvia/dp/TableSchema.h>

namespace norvia::sql {

namespace {

dp::CursorPtr page(const QVector<dp::FeaturePtr> &features, const utils::PageRange &range)
{
    // Cropping comes first so that the position and count handed to mid lie within the list.
    const utils::PageRange cropped = range.croppedToSize(quint64(features.size()));
    return std::make_unique<dp::InMemorySequence>(features.mid(int(cropped.first), int(cropped.count)));
}

// The feature with only the named attributes; all of them when none is named.
dp::FeaturePtr project(const dp::FeaturePtr &feature, const QStringList &names)
{
    if (names.isEmpty())
        return feature;
    const dp::ModifiedTableSchema schema(feature->schema(), names, Qt::CaseInsensitive);
    auto result = std::make_shared<dp::Feature>(schema, feature->id());
    // The reduced schema has its own column numbers; indexInSource leads back to the column in the
    // full feature.
    for (int i = 0; i < schema.count(); ++i)
        result->setAttribute(i, feature->getAttribute(schema.indexInSource(i)), true);
    // Filling the copy is not an edit, so the modified marks are cleared before it is handed out.
    result->resetModified();
    return result;
}

} // namespace

QString dialectName(int id)
{
    switch (id) {
    case NorviaDialect:
        return QStringLiteral("norvia");
    case SqliteDialect:
        return QStringLiteral("sqlite");
    default:
        return {};
    }
}

int dialectId(const QString &nameOrId)
{
    bool number = false;
    const int id = nameOrId.trimmed().toInt(&number);
    // Text that parses as a number is settled here: an unknown id gives -1 without a look at the
    // names.
    if (number)
        return dialectName(id).isEmpty() ? -1 : id;
    for (int known : {NorviaDialect, SqliteDialect})
        if (nameOrId.trimmed().compare(dialectName(known), Qt::CaseInsensitive) == 0)
            return known;
    return -1;
}

QueryTable::QueryTable(const QString &name, dp::TableSchema schema, QVector<QVector<QVariant>> rows, DialectQuery query,
                       QStringList sources)
    : m_schema(std::move(schema)), m_query(std::move(query)), m_sources(std::move(sources))
{
    m_rows.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        // Ids follow the row order from 1, and rowOf depends on that. The rows were taken by
        // value, so they can be moved out.
        auto feature = std::make_shared<dp::Feature>(m_schema, dp::FeatureId(qlonglong(i + 1)), std::move(rows[i]));
        feature->resetModified();
        m_rows.append(std::move(feature));
    }
    setName(name);
    setTemporary(true);
}

QueryTable::~QueryTable() = default;

QString QueryTable::defaultName_impl() const { return QStringLiteral("Query"); }

int QueryTable::rowOf(const dp::FeatureId &id) const
{
    bool ok = false;
    const qlonglong n = id.toLongLong(&ok);
    // With 3 rows, id 1 gives 0 and id 3 gives 2; 0, 4 and an id that is not a number give -1.
    return ok && n >= 1 && n <= m_rows.size() ? int(n - 1) : -1;
}

dp::CursorPtr QueryTable::select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const
{
    // Without names the stored features can be shared as they are, which saves building a second
    // list.
    if (query.names().isEmpty())
        return page(m_rows, range);
    QVector<dp::FeaturePtr> features;
    features.reserve(m_rows.size());
    for (const dp::FeaturePtr &row : m_rows)
        features.append(project(row, query.names()));
    return page(features, range);
}

dp::CursorPtr QueryTable::select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const
{
    QVector<dp::FeaturePtr> features;
    // Unknown ids are skipped before paging, so the range counts rows found. With 3 rows, ids 3,
    // 9, 1 yield rows 3 and 1.
    for (const dp::FeatureId &id : query.ids())
        if (const int row = rowOf(id); row >= 0)
            features.append(project(m_rows[row], query.names()));
    return page(features, range);
}

quint64 QueryTable::count_impl(const dp::QuerySelectById &query) const
{
    quint64 n = 0;
    // The same test as in the selection by id, so the count agrees with its rows before paging.
    for (const dp::FeatureId &id : query.ids())
        n += rowOf(id) >= 0 ? 1 : 0;
    return n;
}

} // namespace norvia::sql
