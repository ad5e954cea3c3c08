#pragma once
// Tables: data objects of features with a schema, queried through cursors;
// editable tables save the edits a history collected.

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataObject.h>
#include <norvia/dp/Query.h>
#include <norvia/utils/PageRange.h>

#include <QList>
#include <QRectF>

#include <exception>
#include <set>
#include <typeindex>

namespace norvia::dp {

class DataCatalog;

// The query kinds a table answers.
class QuerySupport
{
public:
    virtual ~QuerySupport();
    virtual std::set<std::type_index> supportedQueries() const = 0;
    virtual bool isSupported(const TableQuery &query) const = 0;
    // err::UnsupportedQuery for a kind the table does not answer.
    virtual quint64 count(const TableQuery &query) const = 0;
    // Every failure arrives as err::QueryRuntimeError with the cause nested.
    virtual CursorPtr select(const TableQuery &query, const utils::PageRange &range = {}) const = 0;
};

class Table : public DataObject, public virtual QuerySupport
{
    Q_OBJECT
public:
    // What may be done with a table's features.
    enum Operation { None_ = 0, Insert = 1, Update = 2, Delete = 4, Write = 7, Read = 8, ReadWrite = 15 };
    Q_DECLARE_FLAGS(OperationFlags, Operation)

    virtual TableSchema tableSchema() const = 0;
    // What the table allows: what its kind and source can do (Read; Write
    // too for an editable table open read-write), less what was taken away.
    OperationFlags supportedOperations() const { return availableOperations() & m_allowed; }
    // Allows at most these operations; never more than the table can do.
    void setSupportedOperations(OperationFlags operations) { m_allowed = operations; }
    virtual const TableSchemaDriver *tableSchemaDriver() const;
    // Whether the schema has a geometry attribute.
    bool isSpatial() const override;
    // The system of the first geometry attribute; null without one.
    virtual cs::CoordSystemPtr coordSystem() const;
    virtual FeatureIdComparator featureIdComparator() const;
    // The bounds of the table's geometries.
    QRectF getMBR() const { return getMBR_impl(); }

    // Tells views that the table's data changed as a whole.
    void dataReset() { emit dataWasReset(); }
    // The table whose edits this one shows: itself, or the base of a derived table.
    virtual const Table *sourceOfChanges() const { return this; }

signals:
    void dataWasReset();

protected:
    using DataObject::DataObject;
    virtual QRectF getMBR_impl() const;
    virtual OperationFlags availableOperations() const;

private:
    OperationFlags m_allowed = ReadWrite;
};

using TablePtr = std::shared_ptr<Table>;

// Answers the listed query kinds by calling T's select_impl and count_impl
// overloads, trying the kinds in the order listed.
template <class T, class... Queries>
class TableImpl : public virtual QuerySupport
{
public:
    std::set<std::type_index> supportedQueries() const override { return {std::type_index(typeid(Queries))...}; }

    bool isSupported(const TableQuery &query) const override
    {
        return (... || (dynamic_cast<const Queries *>(&query) != nullptr));
    }

    quint64 count(const TableQuery &query) const override
    {
        quint64 result = 0;
        if (!(... || countAs<Queries>(query, result)))
            throw err::UnsupportedQuery(self().name(), query);
        return result;
    }

    CursorPtr select(const TableQuery &query, const utils::PageRange &range = {}) const override
    {
        try {
            CursorPtr result;
            if (!(... || selectAs<Queries>(query, range, result)))
                throw err::UnsupportedQuery(self().name(), query);
            return result;
        } catch (...) {
            std::throw_with_nested(err::QueryRuntimeError(self().name(), query));
        }
    }

private:
    const T &self() const { return static_cast<const T &>(*this); }

    template <class Q>
    bool countAs(const TableQuery &query, quint64 &result) const
    {
        const auto *typed = dynamic_cast<const Q *>(&query);
        if (typed)
            result = self().count_impl(*typed);
        return typed != nullptr;
    }

    template <class Q>
    bool selectAs(const TableQuery &query, const utils::PageRange &range, CursorPtr &result) const
    {
        const auto *typed = dynamic_cast<const Q *>(&query);
        if (typed)
            result = self().select_impl(*typed, range);
        return typed != nullptr;
    }
};

// One id as the history knows it.
class FeatureSnapshot
{
public:
    FeatureSnapshot() = default;
    FeatureSnapshot(bool known, FeaturePtr feature) : m_known(known), m_feature(std::move(feature)) {}

    // The history knows the id.
    bool isValid() const { return m_known; }
    // The feature was deleted.
    bool isGone() const { return m_known && !m_feature; }
    // Hands over the changed feature.
    FeaturePtr moveTo() { return std::move(m_feature); }

private:
    bool m_known = false;
    FeaturePtr m_feature;
};

// The edits of a history at one moment: changed and deleted stored features
// (id to feature, null for deleted) and new features in insertion order.
class HistorySnapshot
{
public:
    using Modifications = std::map<FeatureId, FeaturePtr, FeatureIdComparator>;

    explicit HistorySnapshot(FeatureIdComparator comparator = FeatureIdLess());
    HistorySnapshot(Modifications modifications, QList<FeaturePtr> inserted);

    const Modifications &modifications() const { return m_modifications; }
    const QList<FeaturePtr> &inserted() const { return m_inserted; }
    bool isEmpty() const { return m_modifications.empty() && m_inserted.isEmpty(); }
    FeatureSnapshot featureSnapshot(const FeatureId &id) const;

private:
    Modifications m_modifications;
    QList<FeaturePtr> m_inserted;
};

// What a save is given: the edits, how the progress is shown, who reports it.
struct SaveInfo
{
    enum Flag { DetailedProgress = 1 };

    HistorySnapshot snapshot;
    int flags = 0;
    concurrent::ProgressHandlerPtr progress;
};

// What an export fills a table from: the schema the cursor's features have
// and the schema the target takes.
struct ProviderExportContext
{
    TableSchema sourceSchema;
    ModifiedTableSchema targetSchema;
    // Where open destinations are found; may be null.
    DataCatalog *dataCatalog = nullptr;
    void setTargetSchema(const ModifiedTableSchema &schema) { targetSchema = schema; }
    void setDataCatalog(DataCatalog *catalog) { dataCatalog = catalog; }
};

// A change of a table's data, for views.
struct DataChangeEvent
{
    enum Kind { Inserted, Modified, Deleted, Reset };
    Kind kind = Reset;
    QList<FeatureId> ids;
};

class EditableTable : public Table
{
    Q_OBJECT
public:
    // Writes the edits; answers old id to new id for renumbered features.
    FeatureIdMap save(const SaveInfo &info) { return save_impl(info); }
    void modifyTableSchema(const ModifiedTableSchema &schema) { modifyTableSchema_impl(schema); }
    // Replaces the table's contents by the cursor's features.
    FeatureIdMap exportCursor(Cursor &cursor, const ProviderExportContext &context)
    {
        return exportCursor_impl(cursor, context);
    }

signals:
    void dataChanged(const norvia::dp::DataChangeEvent &event);
    void informSchemaChange();
    // The table asks its owner to reopen it (mode 1: the files changed under it).
    void restoreRequested(int mode);

protected:
    using Table::Table;
    virtual FeatureIdMap save_impl(const SaveInfo &info) = 0;
    virtual void modifyTableSchema_impl(const ModifiedTableSchema &schema);
    virtual FeatureIdMap exportCursor_impl(Cursor &cursor, const ProviderExportContext &context);
};

using EditableTablePtr = std::shared_ptr<EditableTable>;

} // namespace norvia::dp

Q_DECLARE_OPERATORS_FOR_FLAGS(norvia::dp::Table::OperationFlags)
Q_DECLARE_METATYPE(norvia::dp::DataChangeEvent)
