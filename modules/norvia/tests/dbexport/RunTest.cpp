// Real exports into the SQLite destination: what GDAL reads back, and
// failed or cancelled exports that leave the database as it was.

#include "DbExportSupport.h"

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/render/SimpleStyles.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <norvia/gui/Progress.h>

#include <gdal.h>
#include <ogr_api.h>

namespace norvia::testing {
namespace {

// Every feature of one layer of a file, as GDAL reads it.
std::vector<GdalRow> gdalLayerRows(const QString &path, const QString &layer)
{
    // An empty layer name selects the first layer, which suits a TAB file; the database is asked
    // for a layer by name. A file that does not open or a layer that is not found gives no rows,
    // so callers check for an empty result before comparing.
    handles::GdalDataset dataset(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    std::vector<GdalRow> rows;
    OGRLayerH handle = dataset ? (layer.isEmpty() ? GDALDatasetGetLayer(dataset.get(), 0)
                                                  : GDALDatasetGetLayerByName(dataset.get(), layer.toUtf8().constData()))
                               : nullptr;
    if (!handle)
        return rows;
    OGR_L_ResetReading(handle);
    // OGR_L_GetNextFeature hands the feature over to the caller, which must destroy it. The
    // geometry and field definitions are borrowed from it, so the text, WKT and envelope are
    // copied into the row before OGR_F_Destroy.
    while (OGRFeatureH feature = OGR_L_GetNextFeature(handle)) {
        GdalRow row;
        for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i) {
            OGRFieldDefnH field = OGR_F_GetFieldDefnRef(feature, i);
            // Unset and null fields both become a null string, which Qt compares equal to an empty
            // one. Trimming removes padding that one format may keep and the other not.
            row.fields[QString::fromUtf8(OGR_Fld_GetNameRef(field))] =
                OGR_F_IsFieldSetAndNotNull(feature, i) ? QString::fromUtf8(OGR_F_GetFieldAsString(feature, i)).trimmed()
                                                       : QString();
        }
        if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature)) {
            row.wkt = gdalWkt(geometry);
            OGR_G_GetEnvelope(geometry, &row.envelope);
        }
        rows.push_back(row);
        OGR_F_Destroy(feature);
    }
    return rows;
}

// The envelopes of a table's geometries as our reader gives them (GDAL's
// reader of TAB files rounds some coordinates otherwise), through WKB.
std::vector<std::optional<OGREnvelope>> ourEnvelopes(const dp::Table &table)
{
    std::vector<std::optional<OGREnvelope>> envelopes;
    const dp::TableSchema schema = table.tableSchema();
    // The first geometry column is the one used. A table without one still gets an entry per row,
    // so that index i here and row i of the GDAL lists mean the same feature.
    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
    auto cursor = table.select(dp::QuerySelectAll(schema.names()));
    while (cursor->moveNext()) {
        const auto value = geometries->empty() ? serialization::SerializablePtr()
                                               : cursor->item()->getAttribute(geometries->front().position)
                                                     .value<serialization::SerializablePtr>();
        // The cast gives null both for a missing value and for an object that is not a geometry,
        // and either is recorded as "no envelope".
        const auto *shape = dynamic_cast<const geometry::Geometry *>(value.get());
        if (!shape) {
            envelopes.push_back(std::nullopt);
            continue;
        }
        // Going through WKB lets OGR compute the envelope, the same way as for the rows read by
        // gdalLayerRows(), so the two sides differ in their coordinates and not in the method. The
        // OGR geometry belongs to this function and is destroyed once measured.
        QByteArray wkb = geometry::GeometryFactory::toWkb(*shape);
        OGRGeometryH ogr = nullptr;
        EXPECT_EQ(OGR_G_CreateFromWkb(reinterpret_cast<unsigned char *>(wkb.data()), nullptr, &ogr, int(wkb.size())),
                  OGRERR_NONE);
        OGREnvelope envelope;
        OGR_G_GetEnvelope(ogr, &envelope);
        OGR_G_DestroyGeometry(ogr);
        envelopes.push_back(envelope);
    }
    return envelopes;
}

// A logical field reads T/F from a TAB file and 1/0 from SQLite.
QString comparable(const QString &value)
{
    // The test applies this to both sides, so "T" from the TAB file and "1" from SQLite both
    // become "1". Other values pass unchanged.
    if (value == QLatin1String("T"))
        return QStringLiteral("1");
    if (value == QLatin1String("F"))
        return QStringLiteral("0");
    return value;
}

class DbExportRun : public DbExportTest
{
protected:
    // Exports the table (the first of the catalog) under that name.
    void exportAs(const QString &name)
    {
        control<QLineEdit>("leTableName")->setText(name);
        dialog->show();
        dialog->runExport();
    }
};

// Each pass opens one file, exports it under a name made from the file's and compares source and
// target row by row. The pairing is by position, so the export has to keep the source's order.
TEST_F(DbExportRun, TablesArriveAsGdalReadsTheirSource)
{
    // {table file, file GDAL reads the source from}.
    const std::pair<QString, QString> cases[] = {
        {"first_table.tab", "first_table.tab"},
        {"all_geoms.tab", "all_geoms.tab"},
        {"polygon_without_index.tab", "polygon_without_index.tab"},
        {"aspatial-table.tab", "aspatial-table.tab"},
        {"aspatial.tab", "aspatial.tab"},
        {"second_table.tab", "second_table.tab"},
    };
    // Folders remembered from earlier runs are removed, so the checks at the end of a pass see
    // what this test's exports stored.
    QSettings settings;
    settings.remove(ExportDBDialog::DirLogKey);
    settings.remove(ExportDBDialog::DirErrorKey);
    for (const auto &[file, peerFile] : cases) {
        SCOPED_TRACE(file.toStdString());
        openDialog({file});
        // The hyphen is replaced, so "aspatial-table.tab" is exported as "aspatial_table".
        const QString name = QFileInfo(file).completeBaseName().replace('-', '_');
        // Read before the export while the source is open. Taking the first table is right because
        // closeAll() at the end of the previous pass emptied the catalog.
        const auto envelopes = ourEnvelopes(*ExportDBAction::sourceTables(*catalog()).first());
        control<QGroupBox>("gbErrorFileName")->setChecked(true);
        control<QLineEdit>("leErrorFileName")->setText(dataFile(QStringLiteral("ошибки/") + name + ".sql"));
        // The error file lies in a subfolder that has to exist before the export runs.
        QDir(data.path()).mkpath(QStringLiteral("ошибки"));
        notifications.clear();
        exportAs(name);
        settle();
        EXPECT_FALSE(dialog->isVisible()); // closed after success
        const auto source = gdalLayerRows(dataFile(peerFile), QString());
        const auto target = gdalLayerRows(database, name.toLower());
        ASSERT_FALSE(source.empty());
        // Equal sizes are asserted, not just expected, because the loop below indexes the target
        // with the source's row numbers.
        ASSERT_EQ(target.size(), source.size());
        ASSERT_EQ(notifications.size(), 1);
        EXPECT_EQ(notifications[0], QStringLiteral("Процесс загрузки завершен. Вставлено %1 записей.").arg(source.size()));
        for (size_t i = 0; i < source.size(); ++i) {
            // The loop runs over the source's fields, so columns that the export adds, such as a
            // row id, do not count as differences.
            for (auto field = source[i].fields.begin(); field != source[i].fields.end(); ++field) {
                ASSERT_TRUE(target[i].fields.contains(field.key())) << field.key().toStdString();
                EXPECT_EQ(comparable(target[i].fields.value(field.key())), comparable(field.value()))
                    << field.key().toStdString() << " row " << i;
            }
            ASSERT_LT(i, envelopes.size());
            // Presence is compared first: a row without geometry must arrive without one. The
            // envelopes are compared when both sides have one.
            EXPECT_EQ(target[i].hasGeometry(), envelopes[i].has_value()) << i;
            if (target[i].hasGeometry() && envelopes[i]) {
                EXPECT_NEAR(target[i].envelope.MinX, envelopes[i]->MinX, 1e-9) << i;
                EXPECT_NEAR(target[i].envelope.MinY, envelopes[i]->MinY, 1e-9) << i;
                EXPECT_NEAR(target[i].envelope.MaxX, envelopes[i]->MaxX, 1e-9) << i;
                EXPECT_NEAR(target[i].envelope.MaxY, envelopes[i]->MaxY, 1e-9) << i;
            }
        }
        // Only the checked group's folder is remembered.
        EXPECT_EQ(QSettings().value(ExportDBDialog::DirErrorKey).toString(), QDir(dataFile("ошибки")).absolutePath());
        EXPECT_FALSE(QSettings().contains(ExportDBDialog::DirLogKey));
        // Without this the next pass would find the previous file's table first in the catalog and
        // measure the wrong envelopes.
        impl()->closeAll();
    }
}

// A table of points whose reading can be stopped or broken at a feature.
class PointTable : public dp::Table, public dp::TableImpl<PointTable, dp::QuerySelectAll>
{
public:
    // Row i has the id i + 1, the number i and the point (i, i); row 3, for example, has id 4 and
    // n = 3. Tests can therefore tell from n which row is missing.
    explicit PointTable(int rows)
        : m_schema(dp::AttributeList{
              dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("n"), QMetaType::Int)),
              dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("g")))})
    {
        setName(QStringLiteral("points"));
        for (int i = 0; i < rows; ++i) {
            serialization::SerializablePtr value = std::make_shared<geometry::PointImpl>(nullptr, i, i);
            m_rows << std::make_shared<dp::Feature>(m_schema, i + 1, QVector<QVariant>{i, QVariant::fromValue(value)});
        }
    }

    // Called on the reading thread before feature k is delivered.
    std::function<void(int)> beforeFeature;
    // A feature whose geometry is no geometry (its insert fails).
    void spoil(int k)
    {
        // A style is serializable like a geometry, so it fits into the same attribute value, but
        // it cannot be used as a geometry. The row keeps its id and number, and the reading itself
        // still succeeds.
        serialization::SerializablePtr style = std::make_shared<render::PointStyleImpl>(Qt::red);
        m_rows[k] = std::make_shared<dp::Feature>(m_schema, k + 1, QVector<QVariant>{k, QVariant::fromValue(style)});
    }

    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        // The cursor keeps a plain pointer to the table, so the table must outlive it.
        return std::make_unique<Reading>(this);
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_rows.size()); }

private:
    class Reading : public dp::Cursor
    {
    public:
        explicit Reading(const PointTable *table) : m_table(table) {}
        // QVector::value() returns a null pointer outside the range, which covers the position
        // before the first moveNext() and the one after the end.
        dp::FeaturePtr item() const override { return m_table->m_rows.value(m_index); }
        bool moveNext() override
        {
            // The index is set to the row count at the end, which makes atEnd() true. With 20
            // rows, a call at index 19 moves it to 20 and returns false, and further calls change
            // nothing.
            if (m_index + 1 >= m_table->m_rows.size()) {
                m_index = m_table->m_rows.size();
                return false;
            }
            // The hook gets the zero-based index of the feature about to be delivered and runs
            // before the index moves. If it throws, the cursor stays on the previous feature.
            if (m_table->beforeFeature)
                m_table->beforeFeature(m_index + 1);
            ++m_index;
            return true;
        }
        bool atEnd() const override { return m_index >= m_table->m_rows.size(); }

    private:
        const PointTable *m_table;
        int m_index = -1;
    };

    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_rows;
};

class DbExportFailure : public DbExportTest
{
protected:
    // The source gets 20 rows and the destination already has a table of the same name with the
    // rows 7 and 8. With "drop table" checked the export replaces that table, so a failed run has
    // to bring back the table itself and not just remove new rows. The source is added to the
    // catalog before the dialog asks for its tables.
    void SetUp() override
    {
        DbExportTest::SetUp();
        table = std::make_shared<PointTable>(20);
        catalog()->add(table);
        // The existing target, whose rows must survive.
        ASSERT_FALSE(sql(QStringLiteral("create table points (n integer); insert into points values (7), (8);")).isNull());
        dialog = std::make_unique<ExportDBDialog>(catalog(), window.get());
        dialog->setSourceTables(ExportDBAction::sourceTables(*catalog()));
        dialog->setDestinations(ExportDBAction::destinations(*catalog()));
        control<QCheckBox>("cbDropTable")->setChecked(true);
        control<QLineEdit>("leTableName")->setText(QStringLiteral("points"));
        dialog->show();
    }

    // Presses Cancel in the progress dialog once the reading reached feature k.
    void cancelAt(int k)
    {
        // Two flags tie the reading thread to the dialog's answer: "reached" says the reading
        // stands before feature k, "released" lets it go on. They are shared pointers because both
        // lambdas are copied and run after this method has returned. With k = 5 the features 0 to
        // 4 are delivered before the reading stops.
        auto reached = std::make_shared<std::atomic<bool>>(false);
        auto released = std::make_shared<std::atomic<bool>>(false);
        table->beforeFeature = [=](int feature) {
            if (feature != k)
                return;
            reached->store(true);
            while (!released->load())
                QThread::msleep(1);
        };
        dialogs.answer = [=](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            if (request.kind == gui::DialogRequest::Progress) {
                // A negative k matches no feature, so the reading is not held up, and waiting for
                // it here would last forever; the cancel is given at once instead.
                while (k >= 0 && !reached->load())
                    QThread::msleep(1);
                // Cancel first, then let the reading go on.
                answer.cancel = true;
                // If the reading were released first, it could run to the end before the cancel
                // took effect, and the test would depend on timing.
                if (auto *progress = dialog->findChild<gui::ProgressElement *>())
                    progress->cancel();
                released->store(true);
            }
            // Message boxes come through the same handler and are closed with Ok.
            answer.button = QMessageBox::Ok;
            return answer;
        };
    }

    std::shared_ptr<PointTable> table;
};

// The cases share one dialog and one database. Each arranges its own interruption, runs the export
// and compares a full dump with the one taken before the first case, so a trace left by one case
// would also fail those after it.
TEST_F(DbExportFailure, CancelOrFailureLeavesTheDatabaseAsItWas)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        // A cancel ends runExport() normally with a notification, while a failed read or insert
        // leaves it as an exception.
        bool throws;
    };
    // The spoiled row of the last case is not restored afterwards, so a case added behind it would
    // meet that failure too.
    const std::vector<Case> cases = {
        {"cancel at once", [this] { cancelAt(-1); }, false},
        {"cancel after 5 features", [this] { cancelAt(5); }, false},
        {"reading fails at feature 7",
         [this] {
             // The exception starts in the cursor on the reading side, so the test also covers its
             // way from there to the caller of runExport().
             table->beforeFeature = [](int k) {
                 if (k == 7)
                     throw std::runtime_error("unreadable record 7");
             };
         },
         true},
        {"an insert fails without an error file", [this] { table->spoil(9); }, true},
    };
    const QString before = dump();
    ASSERT_FALSE(before.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        notifications.clear();
        bool thrown = false;
        try {
            dialog->runExport();
        } catch (const std::exception &) {
            thrown = true;
        }
        settle();
        EXPECT_EQ(thrown, c.throws);
        if (!c.throws) {
            EXPECT_EQ(notifications, QStringList{QStringLiteral("Процесс загрузки прерван пользователем.")});
        }
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(sql(QStringLiteral("select n from points order by n;")), QStringLiteral("7\n8\n"));
        // The dialog must be usable again after a failure, and the next case relies on that by
        // running the same dialog.
        EXPECT_TRUE(control<QPushButton>("pbExport")->isEnabled());
        EXPECT_TRUE(dialog->isVisible());
        // Clears both hooks, so that a wait or an exception arranged for this case does not reach
        // into the next one.
        table->beforeFeature = nullptr;
        dialogs.answer = nullptr;
    }
}

// With an error file set, the same kind of bad row that aborts the export in the previous test is
// written to the file and skipped.
TEST_F(DbExportFailure, ARefusedRecordGoesToTheErrorFileAndTheRestIsCommitted)
{
    table->spoil(3);
    const QString errors = dataFile(QStringLiteral("export_error.sql"));
    control<QGroupBox>("gbErrorFileName")->setChecked(true);
    control<QLineEdit>("leErrorFileName")->setText(errors);
    // The key is cleared so that its absence at the end shows that a run with errors does not
    // remember the folder.
    QSettings().remove(ExportDBDialog::DirErrorKey);
    dialog->runExport();
    settle();
    // 20 rows less the spoiled one make 19. The old rows 7 and 8 would have made it 21, so the
    // count also shows that the existing table was replaced.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from points;")), QStringLiteral("19\n"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from points where n = 3;")), QStringLiteral("0\n"));
    QFile file(errors);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file counts records from one, so the row at index 3 appears as record 4.
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Запись 4")));
    QList<gui::DialogRequest> warnings;
    // Filtering by kind as well as title leaves out other dialogs that may carry the same title,
    // such as a progress request.
    for (const auto &request : dialogs.requestsTitled(QStringLiteral("Экспорт")))
        if (request.kind == gui::DialogRequest::Message)
            warnings << request;
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].text, QStringLiteral("Загрузка произведена с ошибками. Вставлено 19 записей. "));
    EXPECT_EQ(warnings[0].detail, QStringLiteral("Подробнее см. файл '%1'").arg(QFileInfo(errors).absoluteFilePath()));
    EXPECT_FALSE(QSettings().contains(ExportDBDialog::DirErrorKey));
    // After a complete success the dialog closes; with refused records it stays open and ready for
    // another attempt.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(control<QPushButton>("pbExport")->isEnabled());
}

} // namespace
} // namespace norvia::testing

namespace norvia::testing {
namespace {

// A table whose select gives no cursor.
class SilentTable : public dp::Table, public dp::TableImpl<SilentTable, dp::QuerySelectAll>
{
public:
    // The schema has an ordinary column, so the table looks like any other source until it is
    // read.
    SilentTable()
        : m_schema(dp::AttributeList{
              dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("n"), QMetaType::Int))})
    {
        setName(QStringLiteral("silent"));
    }
    dp::TableSchema tableSchema() const override { return m_schema; }
    // A null cursor differs from an empty one: it means that reading could not start, and the
    // export has to treat it as an error and not as a table of zero rows.
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const { return nullptr; }
    quint64 count_impl(const dp::QuerySelectAll &) const { return 0; }

private:
    dp::TableSchema m_schema;
};

TEST_F(DbExportTest, ATableWithoutCursorIsAnErrorNamingItAndTheDestinationIsNotAsked)
{
    catalog()->add(std::make_shared<SilentTable>());
    dialog = std::make_unique<ExportDBDialog>(catalog(), window.get());
    dialog->setSourceTables(ExportDBAction::sourceTables(*catalog()));
    dialog->setDestinations(ExportDBAction::destinations(*catalog()));
    dialog->show();
    const QString before = dump();
    // ADD_FAILURE records the failure without throwing, so an export that returns quietly fails
    // the test and the checks after the block still run.
    try {
        dialog->runExport();
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("silent"))) << e.what();
    }
    EXPECT_TRUE(provider->received.isEmpty());
    EXPECT_TRUE(notifications.isEmpty()); // not "cancelled by the user"
    EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("pbExport"))->isEnabled());
    // The database has to be unchanged as well, so the error must come before a target table is
    // created.
    EXPECT_EQ(dump(), before);
}

} // namespace
} // namespace norvia::testing
