/*
 * Keeps search indices over table attributes as temporary tables in a private SQLite database
 * whose file is deleted on close. An index is a table of attribute values plus the feature id, and
 * a search returns the ids of matching rows. The calls build on each other: createStorage opens
 * the database and stores the schema, addIndex makes or reuses a table, getInserter collects rows,
 * flushInserter writes them and measures the table, and findRows or enumUnique read it. Planning
 * calls such as findIndex and estimateRows work from the index list and the stored statistics
 * without touching the database.
 */
#include <norvia/engine/EngineIndices.h>

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineExpression.h>
#include <norvia/engine/EngineFunctions.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/SqlTypes.h>
#include <norvia/TypedSettings.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/utils/Paths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace norvia::engine {

QString EngineStyleCache::styleText(const QVariant &) const { return {}; }

QVariant EngineIndicesSetup::value(const std::string &key, const QVariant &defaultValue) const
{
    const auto found = values.find(key);
    return found == values.end() ? defaultValue : found->second;
}

bool VariantLess::operator()(const QVariant &a, const QVariant &b) const { return variantCompare(a, b); }

// The code is the position in this table, so its order must follow the operation codes. Word
// operators carry their own spaces because findRows joins column, operator and mark directly, as
// in c3 Like ?. Other codes give an empty text, which findRows takes as a condition to leave out.
QString EngineIndices::operationText(int operation)
{
    static const char *const texts[] = {"",       "=",      " Is ",       ">",          "<=",      "<",
                                        ">=",     "<>",     " Is Not ",   " Like ",     " Glob ",  " Regexp ",
                                        " Not Like ", " Not Glob ", " In ", " Not In "};
    return operation >= 1 && operation <= 15 ? QString::fromLatin1(texts[operation]) : QString();
}

EngineIndices::InserterInterface::~InserterInterface() = default;
QString EngineIndices::InserterInterface::statement() const { return {}; }
QString EngineIndices::InserterInterface::indexTable() const { return {}; }
EngineIndices::Supports::~Supports() = default;

EngineIndices::EngineIndices(EngineCache &cache) : m_cache(cache) {}
EngineIndices::EngineIndices(const EngineIndicesSetup &, EngineCache &cache) : m_cache(cache) {}
EngineIndices::~EngineIndices() = default;

// The old storage goes first, so a failure leaves none at all. The result is also false for a
// schema without attributes, since isCorrect asks for at least one.
bool EngineIndices::createStorage(const dp::TableSchema &schema)
{
    dropStorage();
    try {
        createStorageImpl(schema);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << "Cannot create index storage:" << e.what();
        dropStorage();
    }
    return isCorrect();
}

// Without a usable storage the caller's conformance stays untouched; otherwise findIndexImpl
// resets it before filling it in.
int EngineIndices::findIndex(const ColumnList &columns, Conformance *conformance)
{
    if (!isCorrect())
        return -1;
    Conformance scratch;
    return findIndexImpl(columns, conformance ? *conformance : scratch);
}

int EngineIndices::addIndex(const ColumnList &columns)
{
    if (!isCorrect())
        return -1;
    return addIndexImpl(columns);
}

namespace {

// Both operators pin a key column to one value, so columns after it in the key can still narrow
// the search.
bool isEquality(quint8 operation) { return operation == EngineIndices::Equal || operation == EngineIndices::Is; }

// Names built from numbers need no quoting and cannot clash with the id column.
QString tableName(int id) { return QStringLiteral("i%1").arg(id); }
QString columnName(int attribute) { return QStringLiteral("c%1").arg(attribute); }

class SqliteSupport : public EngineIndices::Supports
{
public:
    bool orderedScan() const override { return false; }
    bool distinctScan() const override { return false; }
    bool partialKeys() const override { return false; }
    bool sharedUse() const override { return false; }
};

int styleMetaType()
{
    // Registered once, on first use, and the same id is returned from then on.
    static const int type = qRegisterMetaType<std::shared_ptr<serialization::Serializable>>(
        "std::shared_ptr<norvia::serialization::Serializable>");
    return type;
}

} // namespace

struct Index
{
    // Schema positions in key order, which is also the order of values in a buffered row and in
    // enumUnique.
    std::vector<int> attributes;
    EngineIndices::Statistics statistics;
};

// State shared by the methods of EngineIndicesSqlite. The database and path are set together by
// openStorage and cleared together by closeStorage; an empty path means there is no file to
// delete.
struct EngineIndicesSqlite::Internal
{
    QString path;
    QString collate;
    QCollator collator = engine::collator();
    std::unique_ptr<dp::SqliteDatabaseAccess> database;
    std::map<int, std::shared_ptr<Index>> indices;
    EngineCache *cache = nullptr;
    bool like = false;
    bool glob = false;
    // Last id given out. It only grows, even across dropIndex and a new storage, so an old id
    // cannot come to mean another index.
    int counter = 0;
    // Row count set from outside; 0 means not set, and quantity() then turns to the statistics.
    quint64 quantity = 0;
    // Returned by reference for an unknown id, so it has to live as long as this object.
    EngineIndices::Statistics empty;

    std::shared_ptr<Index> index(int id) const
    {
        const auto found = indices.find(id);
        return found == indices.end() ? nullptr : found->second;
    }

    QString columnNames(const Index &index) const
    {
        QStringList names;
        for (const int a : index.attributes)
            names << columnName(a);
        return names.join(QLatin1Char(','));
    }

    void closeStorage()
    {
        indices.clear();
        // The connection must close before the file is removed, since some platforms refuse to
        // delete an open file.
        database.reset();
        if (!path.isEmpty())
            QFile::remove(path);
        path.clear();
    }

    static QString cacheDirectory()
    {
        QString directory;
        if (auto *settings = serviceLocator.get<TypedSettings>())
            directory = settings->value(DefaultSettingsList::DefaultPathCache).toString();
        // A configured directory that does not exist is passed over in favour of the default one.
        if (directory.isEmpty() || !QFileInfo(directory).isDir())
            directory = utils::defaultPathCache(true).absolutePath();
        // The file name is appended directly, so the separator has to be there.
        if (!directory.isEmpty() && !directory.endsWith(QLatin1Char('/')))
            directory += QLatin1Char('/');
        return directory;
    }

    // Throws on failure and leaves the cleaning up to createStorage, which then calls dropStorage.
    void openStorage()
    {
        closeStorage();
        const QString directory = cacheDirectory();
        QString file;
        do
            file = directory + QUuid::createUuid().toString();
        while (QFileInfo::exists(file));
        database = std::make_unique<dp::SqliteDatabaseAccess>(file);
        // Set before the registrations below, so that closeStorage can still find and delete the
        // file if one of them throws.
        path = file;
        sqlite3 *db = database->handle();
        // Only the name "locale", in any case, is registered here. Another name goes unchanged
        // into the Create statement and must be one SQLite already knows, such as NoCase.
        if (collate.compare(QLatin1String("locale"), Qt::CaseInsensitive) == 0 && !registerLocaleCollation(db))
            throw err::SqliteException(db, QStringLiteral("Cannot register the collation %1").arg(collate));
        if (!registerMatchers(db, cache, like, glob))
            throw err::SqliteException(db, QStringLiteral("Cannot register the matchers"));
    }

    // No exception leaves: failures are logged and rolled back.
    bool transacted(const QString &name, const QString &statement, const std::function<void()> &work)
    {
        if (!database)
            return false;
        try {
            database->beginTransaction(name);
            // The statement argument serves only the log; the database work is what this callback
            // does.
            work();
            database->commitTransaction(name);
            return true;
        } catch (const std::exception &e) {
            LOG_ERROR().noquote() << "Error executing query: " + statement << e.what();
            // The rollback may fail too, for example if the transaction never began, so it gets
            // its own handler.
            try {
                database->rollbackTransaction(name);
            } catch (const std::exception &rollback) {
                LOG_ERROR().noquote() << "Rollback failed:" << rollback.what();
            }
            return false;
        }
    }

    // The inner query counts the rows of each distinct key and the outer one sums these up: keys
    // a, a, a, b give 4 rows, largest group 3, smallest 1 and 2 keys. A query that fails leaves
    // the old figures in place.
    void resetStatistics(int id)
    {
        const auto found = index(id);
        if (!found || !database)
            return;
        const QString sql = QStringLiteral("Select Sum(n),Max(n),Min(n),Count(*) From (Select Count(*) n From %1 Group By %2)")
                                .arg(tableName(id), columnNames(*found));
        try {
            const auto query = database->prepare(sql);
            if (!query->moveNext())
                return;
            auto &s = found->statistics;
            s.rows = query->read(0).toLongLong();
            s.largestGroup = query->read(1).toLongLong();
            s.smallestGroup = query->read(2).toLongLong();
            s.keys = query->read(3).toLongLong();
            s.valid = Statistics::Rows | Statistics::LargestGroup | Statistics::SmallestGroup | Statistics::Keys;
        } catch (const std::exception &e) {
            LOG_ERROR().noquote() << "Error preparing query: " + sql << e.what();
        }
    }

    // The value as it is bound into an index column.
    QVariant boundValue(const QVariant &value) const
    {
        // Inserted and searched values both pass through here, so they take the same form; a
        // change made for one side only would make equal values miss each other.
        if (!value.isValid() || value.isNull())
            return {};
        const int type = value.userType();
        // A style is bound as its text. If there is no style cache or the text is empty, the value
        // goes on to the general rules below.
        if (type == styleMetaType() || value.canConvert(styleMetaType())) {
            if (const auto styles = cache->styleCache(QStringLiteral("tableAdaptorStyle"))) {
                const QString text = styles->styleText(value);
                if (!text.isEmpty())
                    return text;
            }
        }
        switch (type) {
        case QMetaType::QDate:
            return toString(value.toDate());
        case QMetaType::QTime:
            return toString(value.toTime());
        case QMetaType::QDateTime:
            return toString(value.toDateTime());
        default:
            break;
        }
        // The id of a registered type is known only at run time, so it cannot be a case label
        // above.
        if (type == qMetaTypeId<QDecNumber>())
            return value.value<QDecNumber>().toString();
        return value;
    }
};

namespace {

// Buffers rows in memory; nothing reaches the database before flushInserter. It shares the Index,
// so the attribute list stays valid even if the index is dropped meanwhile.
class SqliteInserter : public EngineIndices::InserterInterface
{
public:
    SqliteInserter(int id, std::shared_ptr<Index> index) : m_id(id), m_index(std::move(index)) {}

    void addFeature(const dp::Feature &feature) override
    {
        QVector<QVariant> row;
        row.reserve(int(m_index->attributes.size()) + 1);
        // Values are taken by position in the index, not by schema position: for an index on
        // attributes 4 and 1, attribute 0 of the feature must hold the value of 4. Missing ones
        // become null.
        for (int j = 0; j < int(m_index->attributes.size()); ++j)
            row.append(j < feature.count() ? feature.getAttribute(j) : QVariant());
        row.append(feature.id());
        m_rows.append(std::move(row));
    }

    QString statement() const override
    {
        QStringList names;
        QStringList marks;
        for (const int a : m_index->attributes) {
            names << columnName(a);
            marks << QStringLiteral("?");
        }
        // For id 3 and attributes 2 and 5 this gives Insert Into i3(c2,c5,id) Values(?,?,?).
        return QStringLiteral("Insert Into %1(%2,id) Values(%3,?)")
            .arg(indexTable(), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }

    QString indexTable() const override { return tableName(m_id); }
    int indexId() const override { return m_id; }

    const QVector<QVector<QVariant>> &rows() const { return m_rows; }

private:
    int m_id;
    std::shared_ptr<Index> m_index;
    QVector<QVector<QVariant>> m_rows; // the index's values in index order, then the feature id
};

// Columns the schema has, with known codes, one per attribute (the smallest
// code), equalities first.
EngineIndices::ColumnList normalized(const EngineIndices::ColumnList &columns, int attributeCount)
{
    EngineIndices::ColumnList result;
    // For example, attribute 3 with code 5, attribute 1 with "=" and attribute 3 with code 3
    // become attribute 1 with "=", then attribute 3 with code 3.
    for (const auto &c : columns) {
        if (c.attribute < 0 || c.attribute >= attributeCount || c.operation == 0 || c.operation > 15)
            continue;
        const auto same = std::find_if(result.begin(), result.end(),
                                       [&](const EngineIndices::Column &r) { return r.attribute == c.attribute; });
        if (same == result.end())
            result.push_back(c);
        else
            same->operation = std::min(same->operation, c.operation);
    }
    // Stable, so the caller's order survives within both groups; addIndexImpl turns this order
    // into the key order of the table.
    std::stable_partition(result.begin(), result.end(),
                          [](const EngineIndices::Column &c) { return isEquality(c.operation); });
    return result;
}

} // namespace

// Only reads the settings; no database exists until createStorage. The cache is kept by address
// and must outlive this object.
EngineIndicesSqlite::EngineIndicesSqlite(const EngineIndicesSetup &setup, EngineCache &cache)
    : EngineIndices(setup, cache), d(std::make_unique<Internal>())
{
    d->collate = setup.value("Collate", QString()).toString();
    d->like = setup.value("UseCaseInsensitiveLike", false).toBool();
    d->glob = setup.value("UseCaseInsensitiveGlob", false).toBool();
    d->cache = &cache;
}

// Internal does not delete its file by itself, so the storage has to be closed here.
EngineIndicesSqlite::~EngineIndicesSqlite() { d->closeStorage(); }

void EngineIndicesSqlite::dropStorage()
{
    d->closeStorage();
    setSchema(nullptr);
}

// The implementations behind findIndex and addIndex use schema() without a check of their own and
// rely on this one.
bool EngineIndicesSqlite::isCorrect() const { return d->database && schema() && schema()->count() > 0; }

std::unique_ptr<EngineIndices::Supports> EngineIndicesSqlite::supports() const
{
    return std::make_unique<SqliteSupport>();
}

void EngineIndicesSqlite::createStorageImpl(const dp::TableSchema &tableSchema)
{
    // Opened before the schema is set: if this throws, the schema is still null and isCorrect
    // stays false.
    d->openStorage();
    setSchema(std::make_unique<dp::TableSchema>(tableSchema.attributes()));
}

int EngineIndicesSqlite::findIndexImpl(const ColumnList &columns, Conformance &conformance)
{
    const ColumnList list = normalized(columns, schema()->count());
    conformance = Conformance();
    if (d->indices.empty())
        return -1;
    const int e = int(std::count_if(list.begin(), list.end(), [](const Column &c) { return isEquality(c.operation); }));
    // The most columns one index can serve: all equalities plus a single other comparison. With
    // a=, b=, c< and d>, e is 2 and u is 3, so an index on (a,b,c) scores 1, (a,b) scores 2/3, and
    // (a,x) scores 1/3.
    const int u = e + (int(list.size()) > e ? 1 : 0);
    const auto isEqualityAttribute = [&](int attribute) {
        return std::any_of(list.begin(), list.begin() + e, [&](const Column &c) { return c.attribute == attribute; });
    };
    const auto isOtherAttribute = [&](int attribute) {
        return std::any_of(list.begin() + e, list.end(), [&](const Column &c) { return c.attribute == attribute; });
    };
    int best = -1;
    for (const auto &[id, index] : d->indices) {
        const auto &keys = index->attributes;
        int m = 0;
        // Equalities may come in any order, but they must fill the front of the key without a gap.
        while (m < e && m < int(keys.size()) && isEqualityAttribute(keys[size_t(m)]))
            ++m;
        if (m == e && !keys.empty() && isOtherAttribute(keys.back()))
            ++m;
        // Testing m == u first avoids dividing 0 by 0 for an empty list, and yields an exact 1.0
        // that addIndexImpl can compare with ==.
        const double score = m == u ? 1.0 : double(m) / double(u);
        // Indices are visited by rising id and only a better score replaces the best, so ties go
        // to the lowest id.
        if (score > conformance.score) {
            best = id;
            conformance.score = score;
            conformance.equalityOnly = e == int(list.size());
        }
    }
    return best;
}

// An index that already serves the columns in full is returned instead of a new one.
int EngineIndicesSqlite::addIndexImpl(const ColumnList &columns)
{
    Conformance conformance;
    const int existing = findIndexImpl(columns, conformance);
    if (existing >= 0 && conformance.score == 1.0)
        return existing;
    const ColumnList list = normalized(columns, schema()->count());
    const int id = ++d->counter;
    QStringList definitions;
    QStringList names;
    auto index = std::make_shared<Index>();
    for (const Column &c : list) {
        index->attributes.push_back(c.attribute);
        const dp::AttributeDefinition &definition = schema()->attribute(c.attribute);
        const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(&definition);
        const bool style = dynamic_cast<const dp::RenditionAttributeDefinition *>(&definition) != nullptr;
        if (!simple && !style)
            continue; // a geometry has no column
        // Styles are stored as text, matching what boundValue makes of them.
        const int type = style ? int(QMetaType::QString) : simple->type();
        QString text = columnName(c.attribute) + QLatin1Char(' ') + sqlName(type);
        if (type == QMetaType::QString) {
            if (simple)
                text += QStringLiteral("(%1)").arg(simple->length());
            // The collation set on the column governs its comparisons, its order in the primary
            // key and what Distinct treats as equal.
            if (!d->collate.isEmpty())
                text += QStringLiteral(" Collate ") + d->collate;
        } else if (type == qMetaTypeId<QDecNumber>() && simple) {
            text += QStringLiteral("(%1, %2) ").arg(simple->length()).arg(simple->precision());
        }
        definitions << text;
        names << columnName(c.attribute);
    }
    // The id closes the primary key, so features with equal values can stand side by side; without
    // it the second one would break the key.
    const QString statement = QStringLiteral("Create Temporary Table %1(%2,id Int,Primary Key(%3,id));")
                                  .arg(tableName(id), definitions.join(QLatin1Char(',')), names.join(QLatin1Char(',')));
    int result = -1;
    d->transacted(QStringLiteral("addIndex"), statement, [&] {
        d->database->exec(statement);
        // Registered only once the table has been created, so a failing statement leaves no entry
        // and the result stays -1.
        d->indices[id] = index;
        result = id;
    });
    return result;
}

void EngineIndicesSqlite::dropIndex(int id)
{
    const QString statement = QStringLiteral("Drop Table If Exists %1;").arg(tableName(id));
    d->transacted(QStringLiteral("dropIndex"), statement, [&] { d->database->exec(statement); });
    // Erased even if the statement failed, so the id is unknown from here on and a pending
    // inserter for it is ignored by flushInserter.
    d->indices.erase(id);
}

void EngineIndicesSqlite::clearIndex(int id)
{
    // The figures no longer fit once the rows go. The index stays registered and can be filled
    // again through a new inserter.
    if (const auto index = d->index(id))
        index->statistics.valid = 0;
    const QString statement = QStringLiteral("Delete From %1;").arg(tableName(id));
    d->transacted(QStringLiteral("clearIndex"), statement, [&] { d->database->exec(statement); });
}

std::unique_ptr<EngineIndices::InserterInterface> EngineIndicesSqlite::getInserter(int id)
{
    const auto index = d->index(id);
    if (!index || !isCorrect())
        return nullptr;
    return std::make_unique<SqliteInserter>(id, index);
}

void EngineIndicesSqlite::flushInserter(std::unique_ptr<InserterInterface> inserter)
{
    // An inserter of another kind, or one whose index has since been dropped, is discarded with
    // its rows.
    auto *sqlite = dynamic_cast<SqliteInserter *>(inserter.get());
    if (!sqlite || !d->index(sqlite->indexId()))
        return;
    const int id = sqlite->indexId();
    const QString statement = sqlite->statement();
    // One transaction and one prepared statement serve the whole batch, which is much faster than
    // separate commits and stores all rows or none.
    const bool filled = d->transacted(QStringLiteral("addRows"), statement, [&] {
        const auto insert = d->database->prepare(statement);
        for (const QVector<QVariant> &row : sqlite->rows()) {
            const int last = row.size() - 1;
            for (int j = 0; j < last; ++j)
                insert->bind(j + 1, d->boundValue(row.at(j)));
            // Parameters count from 1 and the id comes last. It is stored as an integer, which
            // findRows turns back with intToId.
            insert->bind(last + 1, cache().idToInt(row.at(last), -1));
            // Stepping runs the insert, and the reset makes the statement ready for the next row.
            insert->moveNext();
            insert->reset();
        }
    });
    if (!filled) {
        dropIndex(id); // an empty index would answer "no row" to every search
        return;
    }
    // Measured over the whole table, so rows from earlier flushes count as well.
    d->resetStatistics(id);
}

// Adds a range in front of a pattern so that the key can narrow the search: Like "ab%" becomes >=
// "ab", < "ac" and the Like itself. This happens only for the operators whose case-insensitive
// setting is on; other constants pass through as they are.
EngineIndices::ConstantList EngineIndicesSqlite::prefixRanges(const ConstantList &constants) const
{
    ConstantList result;
    for (const Constant &c : constants) {
        const bool like = c.operation == Like && d->like;
        const bool glob = c.operation == Glob && d->glob;
        if (like || glob) {
            const QString pattern = c.value.toString();
            const QString wildcards = like ? QStringLiteral("%_") : QStringLiteral("*?[");
            int end = 0;
            // The fixed part ends at the first wildcard. A pattern such as "%x" has none and gets
            // no range.
            while (end < pattern.size() && !wildcards.contains(pattern.at(end)))
                ++end;
            QString bound = pattern.left(end);
            if (!bound.isEmpty()) {
                result.push_back({c.attribute, GreaterOrEqual, bound});
                // Looks for an upper bound by raising the last character. If that is impossible,
                // or the collator does not sort the raised one later, the character is cut off and
                // the one before it is tried: should "[" not follow "Z", "aZ%" ends below "b".
                // Cutting only widens the range, and if nothing is left there is no upper bound.
                while (!bound.isEmpty()) {
                    const ushort last = bound.back().unicode();
                    const QString next(QChar(ushort(last + 1)));
                    if (!(last >= 0xD800 && last <= 0xDFFF) && last != 0xFFFF
                        && d->collator.compare(QString(QChar(last)), next) < 0) {
                        bound.back() = QChar(ushort(last + 1));
                        break;
                    }
                    bound.chop(1);
                }
                if (!bound.isEmpty())
                    result.push_back({c.attribute, Less, bound});
            }
        }
        // The pattern itself must stay, as the range also lets in rows that do not match it.
        result.push_back(c);
    }
    return result;
}

// The result holds the ids of candidates: constants on attributes outside the index, or with an
// unknown operation, are left out of the query, so the caller has to test those itself.
VariantSet EngineIndicesSqlite::findRows(int id, const ConstantList &input)
{
    VariantSet rows;
    const auto index = d->index(id);
    if (!index || !isCorrect())
        return rows;
    const bool narrow = (d->like || d->glob) && std::any_of(input.begin(), input.end(), [](const Constant &c) {
                            return c.operation == Like || c.operation == Glob || c.operation == NotLike
                                   || c.operation == NotGlob;
                        });
    const ConstantList constants = narrow ? prefixRanges(input) : input;
    QStringList conditions;
    QVector<QVariant> bindings;
    for (const Constant &c : constants) {
        if (std::find(index->attributes.begin(), index->attributes.end(), c.attribute) == index->attributes.end())
            continue;
        const QString column = columnName(c.attribute);
        const QString operation = operationText(c.operation);
        if (operation.isEmpty())
            continue;
        if (!c.value.isValid() || c.value.isNull()) {
            // Here "=" with a null value finds the null rows, unlike in plain SQL, where it would
            // match nothing.
            if (isEquality(c.operation))
                conditions << column + QStringLiteral(" Is Null");
            else if (c.operation == IsNot)
                conditions << column + QStringLiteral(" Is Not Null");
            else
                return rows; // a comparison with NULL holds for no row
            continue;
        }
        if (c.operation == In || c.operation == NotIn) {
            QStringList marks;
            // Nested lists are spread out with one mark for each single value, so In with
            // (1,(2,3)) becomes In (?,?,?). An empty list gives In (), which SQLite accepts and
            // which matches no row.
            const std::function<void(const QVariant &)> flatten = [&](const QVariant &v) {
                if (v.userType() == QMetaType::QVariantList) {
                    for (const QVariant &element : v.toList())
                        flatten(element);
                } else {
                    marks << QStringLiteral("?");
                    bindings << d->boundValue(v);
                }
            };
            flatten(c.value);
            conditions << column + operation + QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
            continue;
        }
        conditions << column + operation + QLatin1Char('?');
        // Bindings must be added in the same order as their marks, since they are bound by
        // position.
        bindings << d->boundValue(c.value);
    }
    QString sql = QStringLiteral("Select id From ") + tableName(id);
    // With no condition left, the ids of all rows in the index are returned.
    if (!conditions.isEmpty())
        sql += QStringLiteral(" Where ") + conditions.join(QStringLiteral(" And "));
    sql += QLatin1Char(';');
    try {
        const auto query = d->database->prepare(sql);
        for (int i = 0; i < bindings.size(); ++i)
            query->bind(i + 1, bindings.at(i));
        while (query->moveNext())
            rows.insert(cache().intToId(query->read(0).toLongLong()));
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << "Error preparing query: " + sql << e.what();
        // Drops ids read before the error, so a partial result is not taken for a full one.
        rows.clear();
    }
    return rows;
}

// Passes the distinct keys on in the form in which they were stored, dates as text for example. A
// return of 0 from fn stops the loop. Nothing is caught here, so a failing query reaches the
// caller as an exception.
void EngineIndicesSqlite::enumUnique(int id, const std::function<Status(const QList<QVariant> &)> &fn)
{
    const auto index = d->index(id);
    if (!index || !d->database)
        return;
    const auto query = d->database->prepare(
        QStringLiteral("Select Distinct %1 From %2").arg(d->columnNames(*index), tableName(id)));
    while (query->moveNext()) {
        QList<QVariant> key;
        for (int j = 0; j < int(index->attributes.size()); ++j)
            key << query->read(j);
        if (fn(key) == 0)
            return;
    }
}

// The reference points into the index itself and must not be kept past dropIndex or dropStorage.
const EngineIndices::Statistics &EngineIndicesSqlite::statistics(int id) const
{
    const auto index = d->index(id);
    return index && isCorrect() ? index->statistics : d->empty;
}

quint64 EngineIndicesSqlite::quantity() const
{
    if (!isCorrect())
        return 0;
    if (d->quantity != 0)
        return d->quantity;
    // Without a set quantity, the first index by id with a known, nonzero row count stands in for
    // it; 0 means no count is available.
    for (const auto &[id, index] : d->indices)
        if ((index->statistics.valid & Statistics::Rows) && index->statistics.rows != 0)
            return quint64(index->statistics.rows);
    return 0;
}

void EngineIndicesSqlite::setQuantity(quint64 quantity) { d->quantity = quantity; }

// Estimates from the statistics alone. With 100 rows, largest group 7 and smallest 2, no columns
// give 100, equalities only give 7, a leading "<>" gives 98 and anything else 50. A figure not
// marked valid counts as 0.
qint64 EngineIndicesSqlite::estimateRows(int id, const ColumnList &columns) const
{
    const auto index = d->index(id);
    if (!index || !isCorrect())
        return 0;
    const ColumnList list = normalized(columns, schema()->count());
    const Statistics &s = index->statistics;
    const qint64 rows = (s.valid & Statistics::Rows) ? s.rows : 0;
    if (list.empty())
        return rows;
    // Equalities sort to the front, so finding one of these operators here means there is no
    // equality in the list.
    if (list.front().operation == NotEqual || list.front().operation == IsNot)
        return rows - ((s.valid & Statistics::SmallestGroup) ? s.smallestGroup : 0);
    if (std::all_of(list.begin(), list.end(), [](const Column &c) { return isEquality(c.operation); }))
        return (s.valid & Statistics::LargestGroup) ? s.largestGroup : 0;
    return rows / 2;
}

// Goes through the attributes in key order until fn returns 0.
void EngineIndicesSqlite::enumColumns(int id, const std::function<Status(int)> &fn) const
{
    const auto index = d->index(id);
    if (!index)
        return;
    for (const int a : index->attributes)
        if (fn(a) == 0)
            return;
}

// Empty while no storage is open.
QString EngineIndicesSqlite::path() const { return d->path; }

EngineIndicesFactory &EngineIndicesFactory::instance()
{
    static EngineIndicesFactory factory;
    return factory;
}

// The place where the kind of index storage is chosen; callers see only the EngineIndices
// interface.
std::unique_ptr<EngineIndices> EngineIndicesFactory::construct(const EngineIndicesSetup &setup, EngineCache &cache) const
{
    return std::make_unique<EngineIndicesSqlite>(setup, cache);
}

} // namespace norvia::engine
