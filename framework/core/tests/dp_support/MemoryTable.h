/*
 * Rows live in a map ordered by id, and selects never hand out the stored features: project copies
 * the wanted columns of each matching row, then page crops the copies and wraps them in a cursor.
 * Saving applies an edit snapshot to the same map, while exporting a cursor into the table
 * replaces its whole content. Both take new ids from one counter, which must stay above every id
 * in use, and both answer a map from the incoming ids to the stored ones.
 */
#pragma once
// A small editable table in memory for the data-model tests: rows keyed by
// int ids, a file definition so that its edit log has a place, and switches
// that make its queries or saves fail.

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Table.h>

#include <functional>

#include <map>
#include <stdexcept>

namespace norvia::dp::fixtures {

// Exists to give the table a definition with a file path. Opening an object through it yields
// null, so tests construct MemoryTable directly.
class MemorySource : public DataSource
{
public:
    explicit MemorySource(const QString &path) : DataSource(nullptr), m_definition(std::make_shared<FileDefinition>(path)) {}
    DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<DataObjectDefinitionPtr> contents() const override { return {std::make_shared<NamedObjectDefinition>("memory")}; }

protected:
    DataObjectPtr openDataObject_impl(const DataObjectDefinitionPtr &) override { return nullptr; }

private:
    std::shared_ptr<FileDefinition> m_definition;
};

inline TableSchema memorySchema()
{
    return TableSchema({AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("name", QMetaType::QString, 30)),
                        AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("value", QMetaType::Int))});
}

// Each query type listed for TableImpl has its own select_impl and count_impl overload below, and
// the two must agree on which rows match.
class MemoryTable : public EditableTable, public TableImpl<MemoryTable, QuerySelectAll, QuerySelectById>
{
public:
    // With the default 3 rows the ids are 0, 1 and 2, holding "row 0" and 0 up to "row 2" and 20,
    // and the next new id is 3. The values follow the column order of memorySchema.
    explicit MemoryTable(const QString &path, int rows = 3)
        : EditableTable(std::make_shared<MemorySource>(path)), m_schema(memorySchema())
    {
        for (int i = 0; i < rows; ++i)
            m_rows[i] = std::make_shared<Feature>(m_schema, i, QVector<QVariant>{QStringLiteral("row %1").arg(i), i * 10});
        m_nextId = rows;
    }

    // An empty table of that schema.
    MemoryTable(const QString &path, const TableSchema &schema)
        : EditableTable(std::make_shared<MemorySource>(path)), m_schema(schema)
    {
    }

    TableSchema tableSchema() const override { return m_schema; }
    const std::map<int, FeaturePtr> &rows() const { return m_rows; }

    // Rows come in ascending id order. All of them are projected before the range is cut out.
    CursorPtr select_impl(const QuerySelectAll &query, const utils::PageRange &range) const
    {
        QVector<FeaturePtr> features;
        for (const auto &row : m_rows)
            features.append(project(*row.second, query.names()));
        return page(features, range);
    }
    CursorPtr select_impl(const QuerySelectById &query, const utils::PageRange &range) const
    {
        QVector<FeaturePtr> features;
        // Results follow the order of the asked ids, and an id given twice gives two rows. Unknown
        // ids are skipped without an error.
        for (const FeatureId &id : query.ids()) {
            bool ok = false;
            // A failed toInt gives 0, which is a real row's id, so ok has to be checked as well as
            // the iterator.
            const auto it = m_rows.find(id.toInt(&ok));
            if (ok && it != m_rows.end())
                features.append(project(*it->second, query.names()));
        }
        return page(features, range);
    }
    quint64 count_impl(const QuerySelectAll &) const { return m_rows.size(); }
    quint64 count_impl(const QuerySelectById &query) const { return countOf(query); }

    // The next select fails with this text.
    mutable QString failSelect;
    // The next save throws / answers the cancelled map.
    bool failSave = false;
    bool cancelSave = false;
    // Counts every attempt, including those that then fail or are cancelled.
    int saves = 0;
    // Runs as each save begins, on the saving thread.
    std::function<void()> duringSave;

protected:
    QString defaultName_impl() const override { return QStringLiteral("memory"); }

    // The switches are tested before the map is touched, so a failed or cancelled save leaves the
    // rows as they were.
    FeatureIdMap save_impl(const SaveInfo &info) override
    {
        ++saves;
        if (duringSave)
            duringSave();
        if (failSave)
            throw std::runtime_error("disk full");
        if (cancelSave)
            return {{QVariant(), QVariant()}};
        FeatureIdMap ids;
        for (const auto &change : info.snapshot.modifications()) {
            // A modification without a feature stands for a deletion.
            if (change.second)
                m_rows[change.first.toInt()] = change.second;
            else
                m_rows.erase(change.first.toInt());
        }
        for (const FeaturePtr &feature : info.snapshot.inserted()) {
            // Inserted features trade their provisional id for the next free one: in a fresh table
            // of three rows the first gets 3. Values are copied by position, so they must be in
            // the order of this table's schema.
            const int id = m_nextId++;
            ids[feature->id()] = id;
            m_rows[id] = std::make_shared<Feature>(m_schema, id, feature->values());
        }
        return ids;
    }

    FeatureIdMap exportCursor_impl(Cursor &cursor, const ProviderExportContext &) override
    {
        // The old content goes first and numbering restarts at 0, so exported rows are numbered in
        // cursor order.
        m_rows.clear();
        m_nextId = 0;
        FeatureIdMap ids;
        while (cursor.moveNext()) {
            const FeaturePtr feature = cursor.item();
            const int id = m_nextId++;
            ids[feature->id()] = id;
            auto row = std::make_shared<Feature>(m_schema, id);
            for (int i = 0; i < feature->count(); ++i) {
                // Columns are matched by name, not by position. Source columns unknown here are
                // dropped, and columns the source lacks stay unset.
                const int at = m_schema.tryIndexOf(feature->schema().attribute(i).name());
                if (at >= 0)
                    row->setAttribute(at, feature->getAttribute(i));
            }
            m_rows[id] = row;
        }
        return ids;
    }

private:
    // Copies one row into a feature that has only the named columns. It is also where failSelect
    // strikes, so a select that matches no row leaves the text waiting for a later one.
    FeaturePtr project(const Feature &feature, const QStringList &names) const
    {
        if (!failSelect.isEmpty()) {
            // Emptied before the throw, so just one select fails; the member is mutable because
            // selects are const.
            const QString text = std::exchange(failSelect, QString());
            throw std::runtime_error(text.toStdString());
        }
        const ModifiedTableSchema schema(m_schema, names, Qt::CaseInsensitive);
        auto result = std::make_shared<Feature>(schema, feature.id());
        // indexInSource leads from a position in the reduced schema back to the one in the full
        // row.
        for (int i = 0; i < schema.count(); ++i)
            result->setAttribute(i, feature.getAttribute(schema.indexInSource(i)), true);
        // Filling in the copy must not make it look like an edited feature.
        result->resetModified();
        return result;
    }
    // Counts a repeated id each time, as the select by id returns it each time.
    quint64 countOf(const QuerySelectById &query) const
    {
        quint64 n = 0;
        for (const FeatureId &id : query.ids()) {
            bool ok = false;
            // toInt runs in the left operand, so ok is already set when the right one reads it.
            n += m_rows.count(id.toInt(&ok)) && ok ? 1 : 0;
        }
        return n;
    }
    static CursorPtr page(const QVector<FeaturePtr> &features, const utils::PageRange &range)
    {
        const auto cropped = range.croppedToSize(quint64(features.size()));
        return std::make_unique<InMemorySequence>(features.mid(int(cropped.first), int(cropped.count)));
    }

    TableSchema m_schema;
    std::map<int, FeaturePtr> m_rows;
    int m_nextId = 0;
};

// Every feature of a cursor.
inline QVector<FeaturePtr> all(Cursor &cursor)
{
    // Starts from wherever the cursor stands and leaves it at its end, so a second call on it
    // finds nothing more.
    QVector<FeaturePtr> features;
    while (cursor.moveNext())
        features.append(cursor.item());
    return features;
}

} // namespace norvia::dp::fixtures
