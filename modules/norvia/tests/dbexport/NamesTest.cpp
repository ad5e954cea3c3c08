// Names that need quoting reach the database as exactly those names, and
// the EPSG code the dialog proposes.

#include "DbExportSupport.h"

#include <QLineEdit>
#include <QSpinBox>

namespace norvia::testing {
namespace {

// A single source row is exported through the same dialog once per name. After each export the
// column list, the row count and the guard table are queried back, so a name that is split, cut
// short or run as SQL shows up at once.
TEST_F(DbExportTest, HostileNamesArriveAsTheyAre)
{
    // An SQLite source table whose columns need quoting.
    const QString sourceFile = dataFile(QStringLiteral("источник.sqlite"));
    // Doubled quotes are SQL escapes: "a""b" creates a column named a"b, and 'q''uote' stores
    // q'uote, so both a name and a value carry a quote character.
    ASSERT_FALSE(runProgram(QStringLiteral("sqlite3"),
                            {sourceFile, QStringLiteral("create table src (\"a\"\"b\" text, \"select\" integer, \"my col\" text, "
                                                        "\"Это поле\" text, \"x;y\" real);"
                                                        "insert into src values ('q''uote', 1, 'b l', 'д', 2.5);")})
                     .isNull());
    if (!impl()->openFile(sourceFile, gui::CatalogOnly))
        GTEST_SKIP() << "SqliteDataProvider is not loaded";
    // The first name below would drop this table if it were pasted into a statement unescaped,
    // because its quote and bracket close the identifier and the column list.
    ASSERT_FALSE(sql(QStringLiteral("create table guard (n integer); insert into guard values (1);")).isNull());
    const QString guard = sql(QStringLiteral(".dump guard"));
    dialog = std::make_unique<ExportDBDialog>(catalog(), window.get());
    dialog->setSourceTables(ExportDBAction::sourceTables(*catalog()));
    dialog->setDestinations(ExportDBAction::destinations(*catalog()));

    const QString names[] = {"x\"); drop table guard; --", "a;b", "a.b", "with blank", "Дороги", "select"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        dialog->show();
        dialog->findChild<QLineEdit *>(QStringLiteral("leTableName"))->setText(name);
        dialog->runExport();
        QString literal = name;
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        const QString columns = sql(QStringLiteral("select name from pragma_table_info('%1');").arg(literal));
        // The source's row id comes along as one of its columns.
        EXPECT_EQ(columns, QStringLiteral("NORVIA_ID\na\"b\nselect\nmy col\nЭто поле\nx;y\n_rowid_\n"));
        EXPECT_EQ(sql(QStringLiteral("select count(*) from \"%1\";").arg(QString(name).replace('"', "\"\""))),
                  QStringLiteral("1\n"));
        EXPECT_EQ(sql(QStringLiteral(".dump guard")), guard);
    }
}

TEST_F(DbExportTest, EpsgCodeOfTheSourceSystem)
{
    const QString wgs = dataFile(QStringLiteral("wgs.tab"));
    // The -a_srs option assigns the system without converting coordinates, which gives the copy a
    // known code to propose.
    ASSERT_FALSE(runProgram(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("MapInfo File"),
                                                         QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"), wgs,
                                                         dataFile(QStringLiteral("first_table.tab"))})
                     .isNull());
    openDialog({QStringLiteral("wgs.tab"), QStringLiteral("aspatial-table.tab")});
    auto *box = dialog->findChild<QSpinBox *>(QStringLiteral("sbEpsg"));
    EXPECT_EQ(box->value(), 4326);
    chooseSource(1);
    // The second source is aspatial, so the box must leave 4326 for -1 and not keep the previous
    // table's code. The loop then checks that neither choice raised the "not found" message.
    EXPECT_EQ(box->value(), -1);
    for (const auto &request : dialogs.requests)
        EXPECT_NE(request.text, QStringLiteral("Значение EPSG не найдено"));
}

} // namespace
} // namespace norvia::testing
