/*
 * Turns the geotagged photos of a folder into a new point table and asks the main window to open
 * it. onTriggered() calls runImport(), which collects the answers in a dialog, scans the folder on
 * a pool thread through scanFolder() and passes the records to saveData() back on the GUI thread.
 * The scan and the progress dialog share one progress handler, which carries both cancellation and
 * completion. The data provider and the main window arrive as named dependencies, so either may be
 * missing when the action runs. An empty scan ends the import before any table is created.
 */
#include <norvia/exif/CreatePointsByExifActionController.h>

#include <norvia/exif/CreatePointsByExifDialog.h>
#include <norvia/exif/ExifDataExtractor.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Feature.h>
#include <norvia/dp/Table.h>
#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/render/PointStyle.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QUrl>

#include <exception>
#include <stdexcept>

namespace norvia {

namespace {

QString notificationTitle()
{
    // Translated once, on the first call; a later change of language does not reach this text.
    static const QString title = CreatePointsByExifActionController::tr("Точечные объекты из данных EXIF");
    return title;
}

// The length is a request: saveData() passes the finished schema through the driver's
// normalizeSchema(), which may change it.
dp::AttributeDefinitionPtr simpleDefinition(const QString &name, QVariant::Type type, int length)
{
    auto *definition = new dp::SimpleAttributeDefinitionImpl(name, int(type));
    definition->setLength(length);
    definition->setPrecision(0);
    return dp::AttributeDefinitionPtr(definition);
}

// The parameter type converts a geometry or style pointer to the common base first, so the
// QVariant holds exactly shared_ptr<Serializable>. QVariant goes by the exact stored type, and a
// pointer to the derived class would be a different one.
QVariant serializableValue(std::shared_ptr<serialization::Serializable> value)
{
    return QVariant::fromValue(std::move(value));
}

// Has the GUI thread push the warning and waits for it. The quit reaches the
// local loop as a queued call to an object of this thread, so a quit that
// comes before exec() waits in the queue and is not lost; on the GUI thread
// itself the same loop runs the push.
void pushWarningAndWait(const QString &text)
{
    QEventLoop loop;
    QObject waiter;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            // An exception must not escape into Qt's event dispatch, so it is kept and rethrown in
            // the waiting thread. The quit is posted after the catch, which releases the waiter on
            // failure too and guarantees that failure is written before it is read.
            try {
                const gui::SaveAppCursor cursor(Qt::ArrowCursor);
                NotificationManager::staticPush(notificationTitle(), text, Notification::Warning, 5000);
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&waiter, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

CreatePointsByExifActionController::CreatePointsByExifActionController(QObject *parent)
    : gui::ActionControllerWithDependencies(parent)
{
    // By name only: a meta-object given here would let any data provider, or
    // any service at all, meet the dependency.
    dependencyManager()->addDependency(QStringLiteral("TabDataProvider"), [this](QObject *service) {
        // The meta-object cast gives null for a service of another class, which saveData() later
        // reports as a missing provider.
        dataProvider = static_cast<dp::DataProvider *>(dp::DataProvider::staticMetaObject.cast(service));
    });
    dependencyManager()->addDependency(QStringLiteral("MainWindowImpl"), [this](QObject *service) {
        mainWindow = QObject::staticMetaObject.cast(service);
    });
}

CreatePointsByExifActionController::~CreatePointsByExifActionController() = default;

void CreatePointsByExifActionController::onTriggered()
{
    try {
        runImport();
    } catch (...) {
        // The original exception stays nested inside the one that names the operation, so a
        // handler can show both levels.
        std::throw_with_nested(std::runtime_error(tr("Построение точек из данных EXIF").toStdString()));
    }
}

// A rejected dialog returns without a signal, a cancelled or empty scan emits executed() with an
// empty string, and a saved table emits it with its path. An exception emits nothing and goes up
// to onTriggered().
void CreatePointsByExifActionController::runImport()
{
    CreatePointsByExifDialog dialog(QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString output = dialog.filename();
    const QDir folder = dialog.directory();
    {
        // The read lock is held for as long as the settings pointer is in use.
        QReadLocker lock(&serviceLocator.lock());
        if (TypedSettings *settings = serviceLocator.get<TypedSettings>()) {
            settings->setValue(DefaultSettingsList::LastSavePath, QFileInfo(output).absolutePath());
            // The folder field accepts typed text, so a folder that does not exist is not
            // remembered as the next starting point.
            if (folder.exists())
                settings->setValue(DefaultSettingsList::LastOpenPath, utils::addSeparator(folder.absolutePath()));
        }
    }

    gui::ProgressElement *progress = gui::ProgressElementFactory::makeDialog(
        gui::ProgressSpec(tr("Из EXIF"), gui::globalDialogParent(), gui::ProgressSpec::Cancelable, tr("Из EXIF")));
    // The folder is captured by value because the lambda runs on a pool thread.
    auto *task = new concurrent::FunctionTask<std::vector<ExifExtractedData>>(
        [folder](const concurrent::ProgressHandlerPtr &handler) { return scanFolder(handler, folder); });
    // The future and the handler are taken before start(); the raw task pointer is not touched
    // once the pool has it.
    concurrent::Future<std::vector<ExifExtractedData>> future = task->future();
    const concurrent::ProgressHandlerPtr handler = task->progressHandler();
    // The element closes itself once the handler finishes, also when that
    // happens between the test below and its exec().
    progress->setProgressHandler(handler);
    concurrent::TaskThreadPool::globalInstance()->start(task, 0);
    QThread::yieldCurrentThread();
    // A scan that is already done skips the dialog.
    if (!handler->isFinished())
        progress->exec();
    // Events other than user input must keep running during this wait: scanFolder() may be blocked
    // until this thread has shown its warning, and a wait without events would then hang both
    // threads.
    const std::vector<ExifExtractedData> records = future.get(QEventLoop::ExcludeUserInputEvents);
    // Covers a cancelled scan as well as a folder without positions; for the latter the worker has
    // already shown the warning.
    if (records.empty()) {
        emit executed(QString());
        return;
    }
    saveData(output, records, dialog.pointStyle(), dialog.orvex(), dataProvider.data(), mainWindow.data());
    NotificationManager::staticPush(notificationTitle(),
                                    tr("Таблица с точечными объектами успешно сохранена по адресу: \n%0").arg(output),
                                    Notification::Information, 5000);
    emit executed(output);
}

std::vector<ExifExtractedData> CreatePointsByExifActionController::scanFolder(
    const concurrent::ProgressHandlerPtr &progress, const QDir &folder)
{
    std::vector<ExifExtractedData> records = ExifDataExtractor::extractCoordinatesFromFolder(progress, folder);
    // Cancellation is tested first because a cancelled extraction also returns an empty list, and
    // the user would otherwise be told that the folder holds no EXIF data.
    if (progress->isCanceled())
        return {};
    if (!records.empty())
        return records;
    pushWarningAndWait(tr("Не обнаружены данные EXIF в указанном каталоге: \n%0").arg(folder.absolutePath()));
    return {};
}

// Builds the schema, creates the table through the provider, writes one feature per record in a
// single save and then asks the window to open the file. Each failure up to the save throws; a
// failure to open is just logged, since the table is on disk by then.
void CreatePointsByExifActionController::saveData(const QString &filename, const std::vector<ExifExtractedData> &data,
                                                  const std::shared_ptr<render::PointStyle> &style,
                                                  const std::shared_ptr<cs::CoordSystem> &coordSystem,
                                                  dp::DataProvider *provider, QObject *window)
{
    if (!provider)
        throw std::logic_error(tr("Не задан провайдер данных").toStdString());

    const auto geometryDefinition = new TabGeometryAttributeDefinition(QStringLiteral("object"), coordSystem);
    const auto styleDefinition = new dp::RenditionAttributeDefinitionImpl(TabRenditionAttributeDefinition::Name);
    // The names are read back from the definitions so that the setAttribute() calls below use the
    // same keys as the schema.
    const QString geometryName = geometryDefinition->name();
    const QString styleName = styleDefinition->name();
    const dp::TableSchema schema(dp::AttributeList{
        simpleDefinition(QStringLiteral("filename"), QVariant::String, 255),
        simpleDefinition(QStringLiteral("ownerName"), QVariant::String, 254),
        simpleDefinition(QStringLiteral("userComment"), QVariant::String, 254),
        simpleDefinition(QStringLiteral("date"), QVariant::Date, 254), dp::AttributeDefinitionPtr(geometryDefinition),
        dp::AttributeDefinitionPtr(styleDefinition)});

    dp::DataSourcePtr source = provider->createDataSource(std::make_shared<dp::FileDefinition>(filename));
    const QString sourceClass = source ? QString::fromLatin1(source->metaObject()->className()) : QString();
    std::shared_ptr<dp::TableSchemaSpec> offered;
    // A null source and a source without creation options both leave offered null, and the check
    // below turns that into the exception. The first table spec in the list wins.
    if (const auto options = source ? source->dataObjectCreationOptions() : std::nullopt) {
        for (const auto &option : *options) {
            if ((offered = std::dynamic_pointer_cast<dp::TableSchemaSpec>(option)))
                break;
        }
    }
    // A new-table source would replace an existing table: it offers nothing here.
    if (!offered || QFileInfo::exists(filename))
        throw dp::DataSource::NotSupportedSpecException(sourceClass);
    const dp::TableSchemaDriver &driver = offered->driver() ? *offered->driver() : dp::TableSchemaDriver::instance();
    std::unique_ptr<dp::TableSchemaSpec> spec = driver.makeSchemaSpec();
    // The codec comes from the offered spec, while the schema is the one built above after the
    // driver has adapted it.
    spec->setCodec(offered->codec());
    spec->setSchema(driver.normalizeSchema(schema));
    auto table = std::dynamic_pointer_cast<dp::EditableTable>(source->createDataObject(std::move(spec)));
    if (!table)
        throw err::UnexpectedType(QStringLiteral("%1: TabDataSource").arg(sourceClass));

    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    const cs::CoordSystemPtr latLong = factory->LatLongCoordSystem();
    QList<dp::FeaturePtr> inserted;
    for (const ExifExtractedData &record : data) {
        // On the table's own schema: the TAB driver may have renamed or resized columns.
        auto feature = std::make_shared<dp::Feature>(table->tableSchema(), dp::makeTransientFeatureId());
        feature->setAttribute(QStringLiteral("filename"), QUrl::fromLocalFile(record.filename()).toString());
        feature->setAttribute(QStringLiteral("ownerName"), record.ownerName());
        feature->setAttribute(QStringLiteral("userComment"), record.userComment());
        feature->setAttribute(QStringLiteral("date"), record.date());
        // The record holds x as longitude and y as latitude in degrees, so the point is made in
        // the lat/long system and then transformed to the chosen one.
        const geometry::PointImpl point(latLong, record.coordinate().x(), record.coordinate().y());
        feature->setAttribute(geometryName, serializableValue(std::shared_ptr<geometry::Geometry>(point.transformed(coordSystem))), true);
        feature->setAttribute(styleName, serializableValue(style), true);
        inserted.append(feature);
    }
    dp::SaveInfo info;
    // The new features go in as the inserted list beside an empty set of modifications, so one
    // save writes every row.
    info.snapshot = dp::HistorySnapshot(dp::HistorySnapshot::Modifications(table->featureIdComparator()), inserted);
    // The TAB table's save returns once its files are written.
    table->save(info);
    // The references are dropped before the window is asked to open the same file, the table ahead
    // of the source that created it.
    table.reset();
    source.reset();

    const QString unopened = QStringLiteral("EXiF: Error opening table %0");
    bool opened = false;
    // openFile is found by name at run time, so its name, its QString argument and its bool result
    // must all match. The connection has to be direct, because a queued call cannot deliver a
    // return value.
    if (!window || !QMetaObject::invokeMethod(window, "openFile", Qt::DirectConnection, Q_RETURN_ARG(bool, opened),
                                              Q_ARG(QString, filename)))
        LOG_ERROR().noquote() << QStringLiteral("EXiF: Error invoking method to open %0").arg(filename);
    else if (!opened)
        LOG_ERROR().noquote() << unopened.arg(filename);
}

} // namespace norvia
