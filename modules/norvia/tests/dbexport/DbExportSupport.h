#pragma once
// The export dialog over the SQLite destination, in a main window made
// offscreen: the destination database is a SpatiaLite file of the copied
// test folder, opened as a source of the catalog.

#include <norvia/app/ExportDBDialog.h>
#include <norvia/testing/DocumentWindowFixture.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/SqliteDestination.h>

#include <norvia/NotificationManager.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DatabaseJson.h>

#include <norvia/dp/SqliteDatabaseAccess.h>

#include <QComboBox>
#include <QProcess>

namespace norvia::testing {

// Remembers the definitions the destination receives.
class RecordingDestination : public SqliteDestinationProvider
{
public:
    using SqliteDestinationProvider::SqliteDestinationProvider;
    QList<dp::JsonDefinition> received;

protected:
    dp::EditableTablePtr exportFeatures_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context,
                                             const dp::JsonDefinition &json, quint64 &count) override
    {
        received << json;
        return SqliteDestinationProvider::exportFeatures_impl(cursor, context, json, count);
    }
};

// What a command-line program printed; empty when it failed.
inline QString runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    return out.isNull() ? QStringLiteral("") : out;
}

class DbExportTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        database = dataFile(QStringLiteral("назначение.sqlite"));
        ASSERT_FALSE(runProgram(QStringLiteral("spatialite"), {database, QStringLiteral("select InitSpatialMetadata(1);")})
                         .isNull());
        connect();
        // The window goes with the test, and the connection with it.
        QObject::connect(NotificationManager::instance(), &NotificationManager::pushed, window.get(),
                         [this](const Notification &n) { notifications << n.text(); });
    }

    void TearDown() override
    {
        dialog.reset();
        destinationSource.reset();
        DocumentWindowTest::TearDown();
    }

    // Opens the destination with a provider of that id and adds it to the catalog.
    void connect(const QString &providerId = QStringLiteral("SqliteDestinationProvider"))
    {
        if (destinationSource)
            catalog()->closeDataSource(destinationSource.get());
        dp::DataProvider *tab = nullptr;
        for (dp::DataProvider *known : gui->dataProviders())
            if (known->id() == QLatin1String("TabDataProvider"))
                tab = known;
        provider = std::make_unique<RecordingDestination>(providerId, tab);
        destinationSource = provider->openDataSource(SqliteDestinationProvider::definitionOf(database));
        ASSERT_TRUE(destinationSource);
        catalog()->addDataSource(destinationSource);
    }

    dp::DataCatalog *catalog() const { return window->dataCatalog(); }

    // Opens the tables and builds the dialog as the action does.
    void openDialog(const QStringList &tables)
    {
        for (const QString &table : tables)
            ASSERT_TRUE(impl()->openFile(dataFile(table), gui::CatalogOnly)) << table.toStdString();
        dialog = std::make_unique<ExportDBDialog>(catalog(), window.get());
        dialog->setSourceTables(ExportDBAction::sourceTables(*catalog()));
        dialog->setDestinations(ExportDBAction::destinations(*catalog()));
    }

    template <class T>
    T *control(const char *name) const
    {
        T *found = dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Chooses a source as a user does.
    void chooseSource(int index)
    {
        auto *box = control<QComboBox>("cbSources");
        box->setCurrentIndex(index);
        emit box->textActivated(box->currentText());
    }

    QString dump() const { return runProgram(QStringLiteral("sqlite3"), {database, QStringLiteral(".dump")}); }
    QString sql(const QString &statement) const { return runProgram(QStringLiteral("sqlite3"), {database, statement}); }
    // Through the SpatiaLite shell: tables with geometry have triggers that call its functions.
    QString spatialSql(const QString &statement) const
    {
        return runProgram(QStringLiteral("spatialite"), {database, statement});
    }

    QString database;
    std::unique_ptr<RecordingDestination> provider;
    dp::DataSourcePtr destinationSource;
    std::unique_ptr<ExportDBDialog> dialog;
    QStringList notifications;
};

} // namespace norvia::testing
