#pragma once
// Attribute indices of one table: small SQLite tables holding, per feature,
// the values of a few attributes and the feature's engine id under a primary
// key over those columns. The code that maps tables into the engine asks
// which index serves a set of conditions, creates and fills indices, finds
// the ids of rows meeting conditions, enumerates distinct keys and reads
// row-count statistics for cost estimates.
//
// States: without storage (isCorrect() false; every operation answers as
// absent: nothing done, -1, 0, an empty set, the empty record) and with
// storage (createStorage: a fresh database file and a copy of the schema).
// Index ids rise for the life of the store, across re-created storage.
// A store has no lock: one thread at a time.

#include <norvia/dp/Feature.h>
#include <norvia/dp/TableSchema.h>

#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace norvia::engine {

class EngineCache;

// The settings of a store: "Collate" (text: the collation of index text
// columns; "locale" in any case also registers that collation),
// "UseCaseInsensitiveLike" and "UseCaseInsensitiveGlob" (bool: register the
// case-insensitive matchers and narrow LIKE / GLOB by their literal prefix).
struct EngineIndicesSetup
{
    std::map<std::string, QVariant> values;

    QVariant value(const std::string &key, const QVariant &defaultValue) const;
};

struct VariantLess
{
    bool operator()(const QVariant &a, const QVariant &b) const;
};
using VariantSet = std::set<QVariant, VariantLess>;

class EngineIndices
{
public:
    // 1 "=", 2 " Is " (the equalities), 3 ">", 4 "<=", 5 "<", 6 ">=", 7 "<>",
    // 8 " Is Not ", 9 " Like ", 10 " Glob ", 11 " Regexp ", 12 " Not Like ",
    // 13 " Not Glob ", 14 " In ", 15 " Not In ".
    enum Operation : quint8 {
        Equal = 1, Is, Greater, LessOrEqual, Less, GreaterOrEqual, NotEqual, IsNot, Like, Glob, Regexp, NotLike,
        NotGlob, In, NotIn
    };
    static QString operationText(int operation);

    struct Column
    {
        int attribute;
        quint8 operation;
    };
    using ColumnList = std::vector<Column>;

    struct Constant
    {
        int attribute;
        quint8 operation;
        QVariant value; // a QVariantList for In and Not In
    };
    using ConstantList = std::vector<Constant>;

    struct Conformance
    {
        double score = 0;
        bool equalityOnly = false;
    };

    // 0 ends an enumeration, anything else continues it.
    using Status = int;

    struct Statistics
    {
        enum Valid : unsigned { Rows = 1, LargestGroup = 2, SmallestGroup = 4, Keys = 8 };
        unsigned valid = 0;
        qint64 rows = 0;
        qint64 largestGroup = 0;
        qint64 smallestGroup = 0;
        qint64 keys = 0;
    };

    class InserterInterface
    {
    public:
        virtual ~InserterInterface();
        virtual void addFeature(const dp::Feature &feature) = 0;
        virtual QString statement() const;
        virtual QString indexTable() const;
        virtual int indexId() const = 0;
    };

    class Supports
    {
    public:
        virtual ~Supports();
        virtual bool orderedScan() const = 0;
        virtual bool distinctScan() const = 0;
        virtual bool partialKeys() const = 0;
        virtual bool sharedUse() const = 0;
    };

    explicit EngineIndices(EngineCache &cache);
    EngineIndices(const EngineIndicesSetup &setup, EngineCache &cache);
    virtual ~EngineIndices();
    EngineIndices(const EngineIndices &) = delete;
    EngineIndices &operator=(const EngineIndices &) = delete;

    // Drops what there was and opens fresh storage for the schema.
    virtual bool createStorage(const dp::TableSchema &schema);
    virtual void dropStorage() = 0;
    virtual bool isCorrect() const = 0;
    virtual std::unique_ptr<Supports> supports() const = 0;
    // The best index for the columns, -1 when none scores above 0.
    virtual int findIndex(const ColumnList &columns, Conformance *conformance);
    // An index that serves the columns fully: an existing one or a new one; -1 on failure.
    virtual int addIndex(const ColumnList &columns);
    virtual void dropIndex(int id) = 0;
    virtual void clearIndex(int id) = 0;
    virtual std::unique_ptr<InserterInterface> getInserter(int id) = 0;
    // Writes the inserter's rows and renews the statistics; an index whose
    // fill fails is dropped.
    virtual void flushInserter(std::unique_ptr<InserterInterface> inserter) = 0;
    // The ids of the rows that meet every constant on the index's columns
    // (all ids when no constant is on them).
    virtual VariantSet findRows(int id, const ConstantList &constants) = 0;
    virtual void enumUnique(int id, const std::function<Status(const QList<QVariant> &)> &fn) = 0;
    virtual const Statistics &statistics(int id) const = 0;
    virtual quint64 quantity() const = 0;
    virtual void setQuantity(quint64 quantity) = 0;
    virtual qint64 estimateRows(int id, const ColumnList &columns) const = 0;
    virtual void enumColumns(int id, const std::function<Status(int)> &fn) const = 0;

protected:
    virtual void createStorageImpl(const dp::TableSchema &schema) = 0;
    virtual int addIndexImpl(const ColumnList &columns) = 0;
    virtual int findIndexImpl(const ColumnList &columns, Conformance &conformance) = 0;

    EngineCache &cache() const { return m_cache; }
    const dp::TableSchema *schema() const { return m_schema.get(); }
    void setSchema(std::unique_ptr<dp::TableSchema> schema) { m_schema = std::move(schema); }

private:
    EngineCache &m_cache;
    std::unique_ptr<dp::TableSchema> m_schema;
};

class EngineIndicesSqlite : public EngineIndices
{
public:
    EngineIndicesSqlite(const EngineIndicesSetup &setup, EngineCache &cache);
    ~EngineIndicesSqlite() override;

    void dropStorage() override;
    bool isCorrect() const override;
    std::unique_ptr<Supports> supports() const override;
    void dropIndex(int id) override;
    void clearIndex(int id) override;
    std::unique_ptr<InserterInterface> getInserter(int id) override;
    void flushInserter(std::unique_ptr<InserterInterface> inserter) override;
    VariantSet findRows(int id, const ConstantList &constants) override;
    void enumUnique(int id, const std::function<Status(const QList<QVariant> &)> &fn) override;
    const Statistics &statistics(int id) const override;
    quint64 quantity() const override;
    void setQuantity(quint64 quantity) override;
    qint64 estimateRows(int id, const ColumnList &columns) const override;
    void enumColumns(int id, const std::function<Status(int)> &fn) const override;

    // The database file while storage is open (tests, diagnostics).
    QString path() const;
    // The constants with the range conditions a LIKE or GLOB prefix implies.
    ConstantList prefixRanges(const ConstantList &constants) const;

protected:
    void createStorageImpl(const dp::TableSchema &schema) override;
    int addIndexImpl(const ColumnList &columns) override;
    int findIndexImpl(const ColumnList &columns, Conformance &conformance) override;

private:
    struct Internal;
    std::unique_ptr<Internal> d;
};

class EngineIndicesFactory
{
public:
    static EngineIndicesFactory &instance();
    std::unique_ptr<EngineIndices> construct(const EngineIndicesSetup &setup, EngineCache &cache) const;
};

} // namespace norvia::engine
