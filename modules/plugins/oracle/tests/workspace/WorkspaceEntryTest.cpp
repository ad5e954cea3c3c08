// An Oracle table's workspace entry, against the scripted fake: it names the
// connection and the table but never the password, and turns back into the
// JSON open definition that reopens the connection with the password the
// user types; cancelling the password opens nothing.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleMxpOpenerExtension.h>
#include <norvia/oracle/OraclePasswordPrompt.h>

#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/Json.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/PasswordDialog.h>
#include <norvia/gui/mxp/DataSourceDefinitions.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDomDocument>
#include <QJsonDocument>

using namespace norvia;
using ora::testing::FakeOraBackend;

// One provider and one fake serve the whole run. The first opening uses the stored password, the
// opener turns the table into an entry and the entry into JSON, and opening that JSON logs in with
// the typed one. The later checks rely on the logins and prompts gathered by the earlier steps, so
// the order matters.
TEST(WorkspaceEntry, NamesTheConnectionAndTableWithoutThePasswordAndReopensTheConnection)
{
    norvia::testing::shippedFactory();
    auto fake = std::make_shared<FakeOraBackend>();
    // The dictionary knows nothing of the table but its one column.
    fake->answerPattern(QStringLiteral("(?s).*"),
                        {FakeOraBackend::column(QStringLiteral("X"), ora::TypeText, QStringLiteral("VARCHAR2"))});
    // The catch-all above, whose (?s) lets the dot cross line breaks, matches this statement too;
    // the exact text gives it an answer of its own, one row with the user GIS.
    fake->answer(QStringLiteral("select user from dual"),
                 {FakeOraBackend::column(QStringLiteral("USER"), ora::TypeText, QStringLiteral("VARCHAR2"))},
                 {{QStringLiteral("GIS")}});
    // The condition is never true, so a statement ending in it can only describe its columns; the
    // answer has ID and no rows.
    fake->answerPattern(QStringLiteral("where \\(1<>1\\)$"),
                        {FakeOraBackend::column(QStringLiteral("ID"), ora::TypeNumeric, QStringLiteral("NUMBER"), 22, 10, 0)});
    ora::installBackend(fake);
    {
        // The inner block destroys the table, source, connection and provider before the backend
        // is taken away below.
        OracleDataProvider provider;
        auto connection = std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"),
                                                                   1521, QStringLiteral("ORCL"));
        // A Cyrillic name must survive the entry, the dialog, the JSON and the login unchanged.
        connection->setUser(QStringLiteral("Пользователь"));
        // Differs from the typed password, so the checks can tell which of the two was used.
        connection->setPassword(QStringLiteral("s3cret"));
        const dp::DataSourcePtr source = provider.openDataSource(connection);
        ASSERT_TRUE(source);
        const dp::DataObjectPtr table = source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("GIS.ROADS")));
        ASSERT_TRUE(table);

        const OracleMxpOpenerExtension opener(nullptr);
        EXPECT_EQ(opener.providerIdString(), provider.id());
        EXPECT_TRUE(opener.canAcceptDataObject(table));
        const gui::mxp::DataSourceDefinitionPtr entry = opener.getDefinitionForDataObject(table);
        ASSERT_TRUE(entry);
        entry->setProviderId(opener.providerIdString());
        QDomDocument xml;
        xml.appendChild(gui::mxp::DataSourceDefinitionFactory::toElement(xml, *entry));
        // Searches the whole serialized text, so the password would be found in whatever element
        // or attribute it turned up.
        EXPECT_FALSE(xml.toString().contains(QLatin1String("s3cret"))) << xml.toString().toStdString();

        // The password dialog: the user it showed, answered with `typed` (empty: cancelled).
        QStringList asked;
        // Captured by reference below: clearing it later turns the same answerer into one that
        // cancels.
        QString typed = QStringLiteral("typed");
        const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &) {
            gui::DialogAnswer answer;
            for (QWidget *widget : QApplication::allWidgets())
                if (auto *dialog = qobject_cast<gui::PasswordDialog *>(widget)) {
                    // One name is added per dialog answered, so the size of the list also counts
                    // the prompts.
                    asked << dialog->user();
                    dialog->setPassword(typed);
                    answer.button = typed.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
                }
            return answer;
        });
        const dp::JsonDefinition json(opener.getJsonForMxp(entry.get()));
        EXPECT_EQ(asked, QStringList{QStringLiteral("Пользователь")});
        EXPECT_EQ(dp::JsonController::openWith(json), QStringLiteral("OracleDataProvider"));
        EXPECT_EQ(dp::JsonController::object(json), QStringLiteral("GIS.ROADS"));
        const auto database = dp::DatabaseJsonController::dbDef(json);
        ASSERT_TRUE(database);
        EXPECT_TRUE(database->isSameSource(*connection));
        // The typed password is not in the JSON either; the login below shows that it still
        // reaches the provider.
        EXPECT_TRUE(database->password().isEmpty());
        EXPECT_TRUE(provider.openJson(json));
        EXPECT_EQ(fake->logins().back().user, QStringLiteral("Пользователь"));
        // A login left over from the first opening would show s3cret here.
        EXPECT_EQ(fake->logins().back().password, QStringLiteral("typed"));

        typed.clear();
        // Taken after the successful reopening, so that the cancelled attempt can be shown to add
        // no login.
        const int logins = fake->logins().size();
        EXPECT_THROW(opener.getJsonForMxp(entry.get()), OraclePasswordCancelled);
        // One prompt for each of the two getJsonForMxp() calls; openJson() asked for nothing.
        EXPECT_EQ(asked.size(), 2);
        EXPECT_EQ(fake->logins().size(), logins);
    }
    ora::installBackend(nullptr);
}
