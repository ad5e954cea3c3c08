// The export dialog's controls: proposed names, geometry controls, owners,
// the export button and the parameters the destination receives.

#include "DbExportSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace norvia::testing {
namespace {

using Keys = dp::DatabaseProviderExportSupport;

// An A goes before a name whose first character is not accepted, and the rest stays as it is:
// 1_roads becomes A1_roads, and an empty name becomes A alone. Cyrillic д is accepted, while ё,
// which lies outside the unbroken а to я range in Unicode, gets the prefix.
TEST_F(DbExportTest, ProposedTableNamesStartWithALetter)
{
    openDialog({QStringLiteral("first_table.tab")});
    const std::pair<QString, QString> cases[] = {
        {"1_roads", "A1_roads"}, {"roads", "roads"}, {"дороги", "дороги"}, {"|x", "|x"},
        {"", "A"},               {"ёж", "Aёж"},      {"_x", "A_x"},
    };
    for (const auto &[name, proposed] : cases) {
        // Passing the names straight to the dialog avoids the need for a table file for each of
        // them.
        dialog->sourceTableChosen(name);
        EXPECT_EQ(control<QLineEdit>("leTableName")->text(), proposed) << name.toStdString();
    }
}

// Source 0 has geometry and source 1 has none. The test switches between them and sets geometry as
// text in between, because both decide which controls are enabled.
TEST_F(DbExportTest, GeometryControlsFollowTheSource)
{
    openDialog({QStringLiteral("first_table.tab"), QStringLiteral("aspatial-table.tab")});
    const char *geometryControls[] = {"sbEpsg", "pbEpsg", "labelEpsg", "leGeometryName", "labelGeometryName",
                                      "leRenditionName", "labelRenditionName", "cbCreateIndex",
                                      "cbRegisterMapcatalog", "cbGeomAsText"};
    // Looks the controls up as plain widgets, since the names cover labels, buttons, edits and
    // boxes alike.
    const auto expectEnabled = [&](bool enabled) {
        for (const char *name : geometryControls)
            EXPECT_EQ(control<QWidget>(name)->isEnabled(), enabled) << name;
    };
    expectEnabled(true);

    // Geometry as text: the catalogue on, the index off and disabled.
    auto *asText = control<QCheckBox>("cbGeomAsText");
    asText->setChecked(true);
    EXPECT_TRUE(control<QCheckBox>("cbRegisterMapcatalog")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("cbCreateIndex")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("cbCreateIndex")->isEnabled());
    EXPECT_FALSE(control<QLineEdit>("leRenditionName")->isEnabled());
    // Turning the option off gives the index box back but does not restore its tick.
    asText->setChecked(false);
    EXPECT_TRUE(control<QCheckBox>("cbCreateIndex")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>("cbCreateIndex")->isChecked());

    chooseSource(1);
    expectEnabled(false);
    EXPECT_EQ(control<QSpinBox>("sbEpsg")->value(), -1); // no system, no code, no message
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Экспорт")).isEmpty());
    // The option is ticked while the source without geometry is chosen, so returning to source 0
    // shows which rule wins: choosing a source enables the whole group.
    asText->setChecked(true);
    chooseSource(0);
    expectEnabled(true); // even the index and style name with geometry as text
}

// Other controls also update the export button, so each event is tried with a name missing to show
// that it does not enable the button by mistake.
TEST_F(DbExportTest, ExportIsEnabledOnlyWithTheNamesItNeeds)
{
    openDialog({QStringLiteral("first_table.tab"), QStringLiteral("aspatial-table.tab")});
    auto *table = control<QLineEdit>("leTableName");
    auto *geometry = control<QLineEdit>("leGeometryName");
    auto *button = control<QPushButton>("pbExport");
    // Each event after the names were set: {table name, geometry name, event} -> enabled.
    struct Case
    {
        const char *table;
        const char *geometry;
        std::function<void()> event;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"roads", "GEOMETRY", [] {}, true},
        {"", "GEOMETRY", [] {}, false},
        {"roads", "", [] {}, false},
        {"", "GEOMETRY", [this] { dialog->createIndexChecked(); }, false},
        {"", "GEOMETRY", [this] { dialog->dropTableChecked(); }, false},
        {"", "GEOMETRY", [this] { control<QGroupBox>("gbErrorFileName")->setChecked(true); }, false},
        {"roads", "", [this] { dialog->ownerChanged(0); }, false},
        {"roads", "", [this] { control<QGroupBox>("gbErrorFileName")->setChecked(false); }, false},
        {"roads", "GEOMETRY", [this] { dialog->dropTableChecked(); }, true},
    };
    // The cases share one dialog and run in order: the error file group ticked in the sixth is
    // unticked in the eighth, which therefore has a change to report. The first three have an
    // empty event and test the text edits alone.
    for (const Case &c : cases) {
        table->setText(c.table);
        geometry->setText(c.geometry);
        c.event();
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.table << "/" << c.geometry;
    }
    // Without geometry the geometry name is not needed.
    chooseSource(1);
    // The geometry name stays empty while the table gets a name, the pair that kept the button
    // disabled for the source with geometry.
    geometry->clear();
    table->setText(QStringLiteral("plain"));
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(DbExportTest, OwnersWithTheCurrentSchemaAndTheOracleNotice)
{
    // runProgram returns a null string only on failure, so a program that prints nothing would
    // still pass.
    ASSERT_FALSE(runProgram(QStringLiteral("sqlite3"), {dataFile(QStringLiteral("other.sqlite")), QStringLiteral("select 1;")})
                     .isNull());
    // Reopens the same SQLite file under the Oracle provider's id, so the dialog meets an Oracle
    // destination while the SQL still runs in SQLite.
    connect(QStringLiteral("OracleDataProvider"));
    auto *source = static_cast<SqliteDestinationSource *>(destinationSource.get());
    // The attached file gives the connection a second schema besides main. It has to be attached
    // before openDialog, which hands the destinations to the dialog.
    source->executeExportStatement(QStringLiteral("attach database %1 as OTHER")
                                       .arg(dp::SqliteDatabaseAccess::quoteLiteral(dataFile(QStringLiteral("other.sqlite")))));
    openDialog({QStringLiteral("first_table.tab")});
    auto *owners = control<QComboBox>("cbOwner");
    ASSERT_EQ(owners->count(), 2);
    EXPECT_EQ(owners->itemText(0), "main");
    EXPECT_EQ(owners->itemText(1), "OTHER");
    EXPECT_EQ(owners->currentText(), "main");
    EXPECT_TRUE(notifications.isEmpty()); // filling the owners says nothing

    owners->setCurrentIndex(1);
    // Events are let through before counting, so a notice that arrives late is counted too.
    settle();
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_TRUE(notifications[0].contains(QStringLiteral("Текущая схема main"))) << notifications[0].toStdString();
    // An owner other than the current schema is put before the table name, as in OTHER.name.
    EXPECT_EQ(dialog->targetObjectName(), "OTHER." + control<QLineEdit>("leTableName")->text());

    // Another letter case is the current schema: no notice, the bare name.
    owners->addItem(QStringLiteral("MAIN"));
    // Index 2 is the entry just added. The count stays at 1 from the earlier notice, so MAIN is
    // taken as equal to main.
    owners->setCurrentIndex(2);
    settle();
    EXPECT_EQ(notifications.size(), 1);
    EXPECT_EQ(dialog->targetObjectName(), control<QLineEdit>("leTableName")->text());
}

// Each case sets a control, runs a real export and looks for one key in the definition recorded by
// the destination.
TEST_F(DbExportTest, ParametersFollowTheControlStates)
{
    openDialog({QStringLiteral("first_table.tab")});
    auto *epsg = control<QSpinBox>("sbEpsg");
    auto *logGroup = control<QGroupBox>("gbLogFileName");
    auto *log = control<QLineEdit>("leLogFileName");
    struct Case
    {
        const char *what;
        std::function<void()> set;
        QString key;
        QJsonValue expected; // undefined: no key
    };
    // Control states carry over from case to case, so the order counts: the path typed while the
    // command file group is unticked is the one expected once the group is ticked.
    const std::vector<Case> cases = {
        {"srid -1 passes -1", [&] { epsg->setValue(-1); }, Keys::sridTag, QJsonValue(-1)},
        {"srid 0 passes none", [&] { epsg->setValue(0); }, Keys::sridTag, QJsonValue(QJsonValue::Undefined)},
        {"srid 4326", [&] { epsg->setValue(4326); }, Keys::sridTag, QJsonValue(4326)},
        {"unchecked command file with a path", [&] { log->setText(QStringLiteral("/tmp/x.sql")); logGroup->setChecked(false); },
         Keys::logFileTag, QJsonValue(QJsonValue::Undefined)},
        {"checked command file", [&] { logGroup->setChecked(true); }, Keys::logFileTag, QJsonValue("/tmp/x.sql")},
        {"disabled but checked index",
         [&] {
             // The tick decides, not the enabled state: a box that is ticked and then disabled
             // still passes true.
             control<QCheckBox>("cbCreateIndex")->setChecked(true);
             control<QCheckBox>("cbCreateIndex")->setEnabled(false);
         },
         Keys::createIndexTag, QJsonValue(true)},
        {"unchecked drop", [&] { control<QCheckBox>("cbDropTable")->setChecked(false); }, Keys::dropTableTag,
         QJsonValue(QJsonValue::Undefined)},
        {"checked drop", [&] { control<QCheckBox>("cbDropTable")->setChecked(true); }, Keys::dropTableTag,
         QJsonValue(true)},
        {"empty style name", [&] { control<QLineEdit>("leRenditionName")->clear(); }, Keys::renditonColumnNameTag,
         QJsonValue(QJsonValue::Undefined)},
    };
    int run = 0;
    for (const Case &c : cases) {
        // The names run from roads1 to roads9, so no run meets a table exported by an earlier one.
        const QString name = QStringLiteral("roads%1").arg(++run);
        control<QLineEdit>("leTableName")->setText(name);
        c.set();
        // Emptied before each run, so the single entry checked below belongs to this case.
        provider->received.clear();
        dialog->runExport();
        ASSERT_EQ(provider->received.size(), 1) << c.what;
        const QJsonObject parameters = dp::DatabaseExportJsonController::exportParams(provider->received[0]);
        // QJsonObject returns an undefined value for a missing key, so an undefined expectation
        // means that the key must be absent, not null or false.
        EXPECT_EQ(parameters.value(c.key), c.expected) << c.what;
        EXPECT_EQ(dp::JsonController::object(provider->received[0]), name) << c.what;
        // A successful run closes the dialog; it is shown again for the next case.
        dialog->show();
    }
}

} // namespace
} // namespace norvia::testing

namespace norvia::testing {
namespace {

// The fixture has already connected a destination, so the command starts enabled. A table is
// needed only when it is triggered.
TEST_F(DbExportTest, TheCommandFollowsTheCatalog)
{
    QAction *command = window->findAction(QStringLiteral("ExportDB"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled()); // an accepting database is open
    command->trigger();                // but no table: no dialog
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Экспорт таблицы в СУБД ")).isEmpty());

    // With a table open the same trigger brings up exactly one dialog.
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    command->trigger();
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Экспорт таблицы в СУБД ")).size(), 1);

    // The table is still open, so losing the database alone must disable the command. It is
    // checked without settling, so the change has to take effect during the close itself.
    catalog()->closeDataSource(destinationSource.get());
    EXPECT_FALSE(command->isEnabled());
}

} // namespace
} // namespace norvia::testing
