// The engine service: the Qt driver whose handle our calls share, the
// initialisation of the in-memory database, the registries, the function
// and operator lists, module loading, cancelling, and what stays closed
// (extension loading from SQL, SpatiaLite's file functions).

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineFunctions.h>
#include <norvia/engine/EngineIndices.h>
#include <norvia/engine/QtSqliteDriver.h>
#include <norvia/engine/SqliteStringBuilder.h>

#include <norvia/Core.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/sql/FunctionInfo.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace norvia;

namespace {

// A function SQLite does not have by itself, so getting 42 back proves that the registration
// reached the connection.
void answer42(sqlite3_context *context, int, sqlite3_value **) { sqlite3_result_int(context, 42); }

// Gives the first column of the first row. An invalid QVariant means a failed statement or no row
// at all; error is written only on failure, so a caller that needs to tell them apart passes it.
QVariant scalar(const QSqlDatabase &db, const QString &sql, QString *error = nullptr)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        if (error)
            *error = query.lastError().databaseText();
        return QVariant();
    }
    return query.next() ? query.value(0) : QVariant();
}

// A table management whose answers the test sets and whose destruction it can count. The engine
// takes ownership, so the counter has to live outside the object.
class Management : public engine::TableManagement
{
public:
    Management(QString name, int *deleted = nullptr, bool detaches = true)
        : m_name(std::move(name)), m_deleted(deleted), m_detaches(detaches)
    {}
    ~Management() override
    {
        // The counter is optional, as tests that do not care about destruction pass none.
        if (m_deleted)
            ++*m_deleted;
    }
    bool detach() override { return m_detaches; }
    QString tableName() const override { return m_name; }
    void dropIndices() override { ++dropped; }
    cs::CoordSystemPtr coordSystem() const override { return system; }
    std::shared_ptr<void> linkedObject() const override { return nullptr; }

    // Read through a raw pointer that the test keeps after handing the object over, which is valid
    // only while the engine still holds it.
    int dropped = 0;
    cs::CoordSystemPtr system;

private:
    QString m_name;
    // Not owned. It has to stay valid until the object is destroyed, which happens inside the
    // engine.
    int *m_deleted;
    bool m_detaches;
};

// Only the name is real. That is enough for the index registry, which these tests address by table
// name; the other answers are empty.
class NamedTable : public dp::Table
{
public:
    explicit NamedTable(const QString &name) { setName(name); }
    dp::TableSchema tableSchema() const override { return {}; }
    std::set<std::type_index> supportedQueries() const override { return {}; }
    bool isSupported(const dp::TableQuery &) const override { return false; }
    quint64 count(const dp::TableQuery &) const override { return 0; }
    dp::CursorPtr select(const dp::TableQuery &, const utils::PageRange &) const override { return nullptr; }
};

// Each test gets its own engine with its own in-memory database, so registrations and tables do
// not carry over.
class EngineServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { engine::testing::shippedFactory(); }
    Engine engine{nullptr};
};

} // namespace

TEST(QtSqliteDriver, ItsHandleIsTheSqliteOurCallsUse)
{
    // Registering a second time must do no harm, and the driver is used only after both calls.
    engine::registerQtSqliteDriver();
    engine::registerQtSqliteDriver();
    {
        // Lives in an inner block because Qt wants no QSqlDatabase copy left when removeDatabase()
        // is called for the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(engine::QtSqliteDriverName, QStringLiteral("driver-proof"));
        ASSERT_TRUE(db.isValid());
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        const QVariant handle = db.driver()->handle();
        // Checked before the cast, which would read a wrong type without notice. The QVariant
        // contains the pointer itself, so constData() is the address of a sqlite3*, hence the
        // double indirection.
        ASSERT_STREQ(handle.typeName(), "sqlite3*");
        sqlite3 *raw = *static_cast<sqlite3 *const *>(handle.constData());
        // Registers through the SQLite linked to the test and calls through Qt. It works only if
        // both sides share one connection and one library.
        ASSERT_EQ(sqlite3_create_function_v2(raw, "answer", 0, SQLITE_UTF8, nullptr, answer42, nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(scalar(db, QStringLiteral("Select answer()")).toInt(), 42);
        // Same library: the version our headers name is the one the driver runs.
        EXPECT_EQ(scalar(db, QStringLiteral("Select sqlite_version()")).toString(), QString::fromLatin1(sqlite3_libversion()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("driver-proof"));
}

TEST_F(EngineServiceTest, DatabaseIsPreparedWithSpatialiteCollationAndFunctions)
{
    const QSqlDatabase db = engine.engineDatabase();
    EXPECT_EQ(db.driverName(), QStringLiteral("QTSQLITE"));
    EXPECT_EQ(db.databaseName(), QStringLiteral(":memory:"));
    EXPECT_FALSE(scalar(db, QStringLiteral("Select spatialite_version()")).toString().isEmpty());
    EXPECT_GT(scalar(db, QStringLiteral("Select Count(*) From spatial_ref_sys")).toInt(), 1000);
    EXPECT_EQ(scalar(db, QStringLiteral("Select Count(*) From sqlite_master Where name = 'geometry_columns'")).toInt(), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("Select quotient(7, 2)")).toInt(), 3);
    EXPECT_EQ(scalar(db, QStringLiteral("Select 'b' < 'A' Collate Locale")).toInt(), 0);
    // Locale ignores case; SQLite's default binary comparison would answer 0 here.
    EXPECT_EQ(scalar(db, QStringLiteral("Select 'a' = 'A' Collate Locale")).toInt(), 1);
    EXPECT_EQ(engine.cache()->useGaiaCache(), engine::EngineCache::Off);
    // A double-quoted token is a name, never a string.
    QString error;
    EXPECT_FALSE(scalar(db, QStringLiteral("Select \"no such column\""), &error).isValid());
    EXPECT_EQ(error, QStringLiteral("no such column: no such column"));
    // SpatiaLite's metadata and triggers work so.
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(QStringLiteral("Create Table t (id Integer Primary Key)"))) << query.lastError().text().toStdString();
    // The order matters: the column must be registered before it can be indexed, and the index has
    // to exist before the insert if its trigger is to add the row counted below.
    EXPECT_EQ(scalar(db, QStringLiteral("Select AddGeometryColumn('t', 'g', 4326, 'POINT', 'XY')")).toInt(), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("Select CreateSpatialIndex('t', 'g')")).toInt(), 1);
    ASSERT_TRUE(query.exec(QStringLiteral("Insert Into t (g) Values (MakePoint(1, 2, 4326))"))) << query.lastError().text().toStdString();
    EXPECT_EQ(scalar(db, QStringLiteral("Select Count(*) From idx_t_g")).toInt(), 1);
    // The column was declared with SRID 4326, so its trigger turns away a point in 3857.
    EXPECT_TRUE(query.exec(QStringLiteral("Insert Into t (g) Values (MakePoint(1, 2, 3857))")) == false);
}

TEST_F(EngineServiceTest, ASecondInitialisationOfTheMetadataWarnsAndTheEngineWorksOn)
{
    // Same database: the tables exist, so SpatiaLite answers 0.
    EXPECT_EQ(scalar(engine.engineDatabase(), QStringLiteral("Select InitSpatialMetaDataFull()")).toInt(), 0);
    // An engine made while another is alive prepares a database of its own, and its functions work
    // independently of the first.
    Engine second(nullptr);
    EXPECT_EQ(scalar(second.engineDatabase(), QStringLiteral("Select ST_AsText(MakePoint(1, 2))")).toString(),
              QStringLiteral("POINT(1 2)"));
}

TEST_F(EngineServiceTest, SqlCannotLoadExtensionsOrWriteFiles)
{
    const QSqlDatabase db = engine.engineDatabase();
    QString error;
    EXPECT_FALSE(scalar(db, QStringLiteral("Select load_extension('x')"), &error).isValid());
    EXPECT_EQ(error, QStringLiteral("not authorized"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blob.bin"));
    // The result is ignored: what counts is that no file appears, whether the call fails or merely
    // gives a value.
    scalar(db, QStringLiteral("Select BlobToFile(X'0102', '%1')").arg(path));
    EXPECT_FALSE(QFile::exists(path));
    scalar(db, QStringLiteral("Select ExportGeoJSON2('spatial_ref_sys', NULL, '%1')").arg(dir.filePath(QStringLiteral("x.json"))));
    // Looks at the whole directory, so a file under some other name would be noticed too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // ATTACH from dialect text never reaches SQLite.
    EXPECT_THROW(engine.translate(std::string("Attach Database '") + dir.filePath("a.db").toStdString() + "' As a"),
                 std::runtime_error);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.db"))));
}

TEST_F(EngineServiceTest, LoadingModules)
{
    // A try block instead of EXPECT_THROW, because the message is examined. FAIL() leaves the test
    // if nothing was thrown.
    try {
        engine.loadDatabaseModule("/nonexistent/libnothing.so");
        FAIL() << "no exception";
    } catch (const err::SqliteException &e) {
        // Only the beginning is compared, since the rest comes from the system's loader and
        // differs between platforms.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Загрузка расширения /nonexistent/libnothing.so: ")))
            << e.what();
    }
    // Follows the SQLite convention for extension entry points: the error text is allocated with
    // sqlite3_mprintf so that the caller can release it with sqlite3_free.
    auto failing = [](sqlite3 *, char **error, Core *, engine::EngineCache *) {
        *error = sqlite3_mprintf("%s", "no adaptor here");
        return SQLITE_ERROR;
    };
    try {
        engine.loadTableAdapterModule(nullptr, failing);
        FAIL() << "no exception";
    } catch (const err::SqliteException &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Загрузка расширения tableAdaptor: no adaptor here")))
            << e.what();
    }
    // Static, so that the lambda can write to it without a capture. A capturing lambda would not
    // convert to a plain function pointer.
    static engine::EngineCache *seen = nullptr;
    auto working = [](sqlite3 *, char **, Core *, engine::EngineCache *cache) {
        seen = cache;
        return SQLITE_OK;
    };
    EXPECT_EQ(engine.loadTableAdapterModule(nullptr, working), 0);
    EXPECT_EQ(seen, engine.cache());
}

TEST_F(EngineServiceTest, ManagementsByExactNameAndSystemsIgnoringCase)
{
    int deleted = 0;
    // A management without a name is not kept: it is destroyed during the call, and the counter is
    // 1 at once.
    engine.registerManagement(std::make_unique<Management>(QString(), &deleted));
    EXPECT_EQ(deleted, 1);
    auto roads = std::make_unique<Management>(QStringLiteral("Roads"), &deleted);
    roads->system = engine::testing::shippedFactory()->createFromEpsg(4326);
    // Taken before the move, as roads is empty afterwards.
    Management *kept = roads.get();
    engine.registerManagement(std::move(roads));
    EXPECT_EQ(engine.findManagement(QStringLiteral("Roads")), kept);
    // Managements are found by exact name, while the coordinate system of the same table is found
    // under "roads" as well.
    EXPECT_EQ(engine.findManagement(QStringLiteral("roads")), nullptr);
    EXPECT_EQ(engine.cache()->tableCoordSystem(QStringLiteral("roads")), kept->system);
    EXPECT_EQ(engine.cache()->tableCoordSystem(QStringLiteral("rivers")), nullptr);
    EXPECT_TRUE(engine.detachTable(QStringLiteral("Roads")));
    EXPECT_FALSE(engine.detachTable(QStringLiteral("rivers")));
    // By the check that follows, the first Roads object is gone and its successor alive, so kept
    // must not be used from here on. The new one answers false to detach(), and detachTable()
    // passes that on.
    engine.registerManagement(std::make_unique<Management>(QStringLiteral("Roads"), &deleted, false));
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(engine.detachTable(QStringLiteral("Roads")));
    // Destroys the last management that points at deleted, before that local goes out of scope.
    engine.unRegisterManagement(QStringLiteral("Roads"));
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(engine.findManagement(QStringLiteral("Roads")), nullptr);
}

TEST_F(EngineServiceTest, IndicesByTableNameAndTheirClearing)
{
    auto table = std::make_shared<NamedTable>(QStringLiteral("roads"));
    auto management = std::make_unique<Management>(QStringLiteral("roads"));
    Management *kept = management.get();
    engine.registerManagement(std::move(management));
    // Never had indices: the management still hears of it.
    engine.clearIndices(table);
    EXPECT_EQ(kept->dropped, 1);
    // The first request creates the object and later ones return the same pointer. It also
    // survives clearIndices(), so a holder need not fetch it again.
    engine::EngineIndices *indices = engine.indices(table);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(engine.indices(table), indices);
    engine.clearIndices(table);
    EXPECT_EQ(kept->dropped, 2);
    EXPECT_EQ(engine.indices(table), indices);
}

TEST_F(EngineServiceTest, FunctionTableAndTheFunctionsTheDatabaseOffers)
{
    const auto &table = Engine::functionTable();
    ASSERT_EQ(table.size(), 760u);
    // A set, so a repeated id would lower the count. 760 different ids between 1 and 760 mean that
    // each number in the range occurs once.
    std::set<int> ids;
    for (unsigned short entry : table) {
        // An entry packs the id into the low 10 bits and the type mask into the next four; the top
        // two stay clear. Id 45 with mask 3 is 3 * 1024 + 45 = 3117.
        EXPECT_EQ(entry >> 14, 0);
        ids.insert(entry & 0x3ff);
    }
    EXPECT_EQ(ids.size(), 760u);
    EXPECT_EQ(ids.count(48), 1u); // textString
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 760);
    // The shift alone yields the mask, because the bits above it were found to be zero. An id that
    // is not in the table gives -1, which no mask can equal.
    auto maskOf = [&table](int id) {
        for (unsigned short entry : table) {
            if ((entry & 0x3ff) == id)
                return entry >> 10;
        }
        return -1;
    };
    EXPECT_EQ(maskOf(44), 2);
    EXPECT_EQ(maskOf(45), 3);
    EXPECT_EQ(maskOf(89), 8);
    EXPECT_EQ(maskOf(1), 1);

    const auto scalars = engine.functionSet(sql::FunctionInfo::Scalar);
    const auto aggregates = engine.functionSet(sql::FunctionInfo::Aggregate);
    const auto windows = engine.functionSet(sql::FunctionInfo::Window);
    EXPECT_TRUE(scalars.count(QStringLiteral("QUOTIENT")));
    EXPECT_TRUE(scalars.count(QStringLiteral("ST_Area")));
    // One name can be offered under several types: min is both a scalar and an aggregate, whereas
    // count is no scalar.
    EXPECT_TRUE(scalars.count(QStringLiteral("min")));
    EXPECT_FALSE(scalars.count(QStringLiteral("count")));
    EXPECT_TRUE(aggregates.count(QStringLiteral("count")));
    EXPECT_TRUE(aggregates.count(QStringLiteral("WtAvg")));
    EXPECT_TRUE(aggregates.count(QStringLiteral("min")));
    EXPECT_EQ(windows.size(), 11u);
    // Registered in SQLite but not in the table, and in the table but unknown to SQLite.
    EXPECT_FALSE(scalars.count(QStringLiteral("load_extension")));
    // Every name offered is one SQLite lists and the table holds.
    std::set<QString, Engine::CaseInsensitiveLess> listed;
    // Ignores case, since SQLite's spelling of a name may differ from the table's.
    QSqlQuery pragma(engine.engineDatabase());
    ASSERT_TRUE(pragma.exec(QStringLiteral("Pragma function_list")));
    while (pragma.next())
        listed.insert(pragma.value(0).toString());
    for (const auto *set : {&scalars, &aggregates, &windows}) {
        for (const QString &name : *set) {
            EXPECT_TRUE(listed.count(name)) << name.toStdString();
            EXPECT_NE(sql::FunctionNameInfo::find(name.toStdString()), sql::NoFunction) << name.toStdString();
        }
    }
    EXPECT_TRUE(scalars.count(QStringLiteral("ObjectArea")));
    EXPECT_TRUE(scalars.count(QStringLiteral("EllipsoidalCentroidDistance")));
    QStringList list = engine.functionList(sql::FunctionInfo::Scalar);
    EXPECT_EQ(list.size(), int(scalars.size()));
    // removeDuplicates() returns how many entries it took out, so 0 means that there were none.
    EXPECT_EQ(list.removeDuplicates(), 0);

    const sql::FunctionSet set = engine.sqlFunctionSet(sql::FunctionInfo::Aggregate);
    EXPECT_TRUE(set.contains(sql::CountFunction));
    // The set was asked for aggregates, yet the mask comes back whole: function 45 keeps 3.
    // Function 1 has mask 1 and is left out.
    EXPECT_EQ(set.mask(sql::FunctionName(45)), sql::FunctionInfo::TypeMasks(3));
    EXPECT_FALSE(set.contains(sql::FunctionName(1)));

    const sql::OperatorSet operators = engine.operatorList();
    EXPECT_EQ(operators.codes().size(), 46);
    // All 46 codes are tried, so a change in either direction shows: an operator gained among 0,
    // 10 and 31, or one lost among the others.
    for (int code = 0; code < 46; ++code)
        EXPECT_EQ(operators.supports(sql::OperationCode(code)), code != 0 && code != 10 && code != 31) << code;
}

TEST_F(EngineServiceTest, CancelFromAnotherThreadEndsALongQuery)
{
    QSqlQuery query(engine.engineDatabase());
    // Atomic, because the test thread sets it while the canceller reads it.
    std::atomic<bool> stop{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Repeated, because an interrupt that arrives while no statement is running has no effect.
        // On a slow machine the query may start later than the first 200 ms.
        while (!stop) {
            engine.cancelQuery();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The recursion has no end condition, so only an interrupt can stop it. The error may surface
    // in exec() or in next(), and the test accepts both.
    const bool ran = query.exec(QStringLiteral(
        "With Recursive n(i) As (Select 1 Union All Select i + 1 From n) Select Count(*) From n"));
    const bool next = ran && query.next();
    // Set before join(), or the canceller would loop forever. Once it has been joined, no late
    // cancel can hit the Select 1 below.
    stop = true;
    canceller.join();
    EXPECT_FALSE(next);
    EXPECT_EQ(query.lastError().databaseText(), QStringLiteral("interrupted"));
    // Releases the interrupted statement; the connection itself has to remain usable.
    query.finish();
    EXPECT_EQ(scalar(engine.engineDatabase(), QStringLiteral("Select 1")).toInt(), 1);
}

TEST(EngineLoad, OneEngineForEveryCoreThatAsks)
{
    engine::testing::shippedFactory();
    auto first = std::make_unique<Core>();
    Engine *engine = Engine::load(first.get());
    ASSERT_NE(engine, nullptr);
    // The Core that asked first becomes the parent. The second one gets the same engine under the
    // same service name without becoming its owner.
    EXPECT_EQ(engine->parent(), first.get());
    EXPECT_EQ(first->dependencyContainer()->service(QStringLiteral("norvia::Engine")), engine);
    EXPECT_EQ(Engine::load(first.get()), engine);
    Core second;
    EXPECT_EQ(Engine::load(&second), engine);
    EXPECT_EQ(second.dependencyContainer()->service(QStringLiteral("norvia::Engine")), engine);
    EXPECT_EQ(scalar(engine->engineDatabase(), QStringLiteral("Select modulo(7, 4)")).toInt(), 3);
    // Unloading through either Core closes the one shared database, here also for the first. The
    // object itself remains, so the pointer can still be asked, but it has no handle any more.
    Engine::unload(&second);
    EXPECT_FALSE(engine->engineDatabase().isOpen());
    EXPECT_EQ(engine->handle(), nullptr);
    // Without a handle this is a logic_error, unlike the SqliteException that a module which
    // cannot be loaded gives on an open engine.
    EXPECT_THROW(engine->loadDatabaseModule("x"), std::logic_error);
}
