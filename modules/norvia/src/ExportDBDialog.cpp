/*
 * Copies an open table into a database chosen in a dialog. The action gathers the open tables and
 * the databases that can take them, and the dialog turns its controls into a JSON definition of
 * the target plus export parameters. runExportBody hands both, with a cursor over all records, to
 * the provider's export support inside a task, while a progress dialog offers cancelling. Choosing
 * a source table sets the target name, the EPSG code and the geometry controls. The Export button
 * is governed by updateExportEnabled, which has to be called after each change it depends on.
 */
#include <norvia/app/ExportDBDialog.h>

#include "ui_ExportDBDialog.h"

#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/concurrent/Task.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Iterator.h>
#include <norvia/utils/Paths.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace norvia {

namespace {

using Keys = dp::DatabaseProviderExportSupport;

const QString LogFileName = QStringLiteral("export_log.sql");
const QString ErrorFileName = QStringLiteral("export_error.sql");

// Joins the folder remembered under the key with a fixed file name, or takes the default cache
// folder when nothing is stored. With "work/logs" stored, the log field starts as
// "work/logs/export_log.sql". Only the folder is remembered, so a file name typed by the user is
// not offered again.
QString startFile(const TypedSettings *settings, const QString &key, const QString &name)
{
    const QDir folder = settings && settings->contains(key) ? QDir(settings->value(key).toString())
                                                            : utils::defaultPathCache(true);
    return folder.filePath(name);
}

// Null for a null source as well as for one that is not a database, so callers need a single test.
// The result is a plain pointer that is not owned; the dialog's list of destinations keeps the
// source alive.
const dp::DatabaseMetadata *metadataOf(const dp::DataSourcePtr &source)
{
    const auto *database = dynamic_cast<const dp::DatabaseSource *>(source.get());
    return database ? database->metadata() : nullptr;
}

} // namespace

ExportDBDialog::ExportDBDialog(dp::DataCatalog *catalog, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ExportDBDialog>()), m_catalog(catalog)
{
    m_ui->setupUi(this);
    {
        // The service locator is read under its lock. The settings may be missing, so later uses
        // test the pointer.
        QReadLocker lock(&serviceLocator.lock());
        m_settings = serviceLocator.get<TypedSettings>();
    }
    // The fields are filled before the signals are connected, so these first values do not run the
    // slots while no source is set.
    m_ui->leLogFileName->setText(startFile(m_settings, DirLogKey, LogFileName));
    m_ui->leErrorFileName->setText(startFile(m_settings, DirErrorKey, ErrorFileName));
    m_ui->leGeometryName->setText(QStringLiteral("GEOMETRY"));
    m_ui->leRenditionName->setText(render::MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName);
    // Stays disabled until a source table is chosen and has supplied a table name.
    m_ui->pbExport->setEnabled(false);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    connect(m_ui->tbLogFileName, &QToolButton::clicked, this, &ExportDBDialog::askLogFileName);
    connect(m_ui->tbErrorFileName, &QToolButton::clicked, this, &ExportDBDialog::askErrorFileName);
    connect(m_ui->leTableName, &QLineEdit::textChanged, this, &ExportDBDialog::tableNameChanged);
    connect(m_ui->leGeometryName, &QLineEdit::textChanged, this, &ExportDBDialog::geometryAttributeNameChanged);
    // textActivated comes from the user's choice only. Code that sets the index itself must call
    // sourceTableChosen, as setSourceTables does.
    connect(m_ui->cbSources, &QComboBox::textActivated, this, &ExportDBDialog::sourceTableChosen);
    connect(m_ui->pbEpsg, &QPushButton::clicked, this, &ExportDBDialog::setEpsgFromTable);
    connect(m_ui->pbExport, &QPushButton::clicked, this, &ExportDBDialog::runExport);
    connect(m_ui->cbCreateIndex, &QCheckBox::clicked, this, &ExportDBDialog::createIndexChecked);
    connect(m_ui->cbDropTable, &QCheckBox::clicked, this, &ExportDBDialog::dropTableChecked);
    connect(m_ui->cbGeomAsText, &QCheckBox::toggled, this, &ExportDBDialog::useGeomAsText);
    connect(m_ui->cbDestinations, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ExportDBDialog::destinationDBChanged);
    connect(m_ui->cbOwner, qOverload<int>(&QComboBox::currentIndexChanged), this, &ExportDBDialog::ownerChanged);
    connect(m_ui->gbErrorFileName, &QGroupBox::toggled, this, &ExportDBDialog::toggleGroupBoxErrorFileName);
}

ExportDBDialog::~ExportDBDialog() = default;

void ExportDBDialog::setSourceTables(const QList<dp::TablePtr> &tables)
{
    m_sources = tables;
    {
        // Adding the first item would change the current index and send signals while the list is
        // half built; the first table is handled once, below.
        const QSignalBlocker blocker(m_ui->cbSources);
        m_ui->cbSources->clear();
        m_ui->sbEpsg->setValue(cs::CoordSystem::EPSG_UNDEFINDED);
        for (const auto &table : tables)
            m_ui->cbSources->addItem(table->name());
    }
    if (!tables.isEmpty()) {
        m_ui->cbSources->setCurrentIndex(0);
        sourceTableChosen(m_ui->cbSources->itemText(0));
    }
}

void ExportDBDialog::setDestinations(const QList<dp::DataSourcePtr> &sources)
{
    // The list is emptied before the combo box: clearing the box may report index -1, for which
    // destinationDBChanged then finds no source and just empties the owners.
    m_destinations.clear();
    m_ui->cbDestinations->clear();
    for (const auto &source : sources) {
        const auto definition = std::dynamic_pointer_cast<const dp::DatabaseDefinition>(source->dataSourceDefinition());
        if (!definition)
            continue;
        // The source must be in the list before its item is in the box. Adding the first item
        // makes it current and calls destinationDBChanged(0) at once, which looks it up by that
        // index. Sources that are skipped enter neither, so the indexes stay equal.
        m_destinations.append(source);
        m_ui->cbDestinations->addItem(definition->description());
    }
}

dp::TablePtr ExportDBDialog::currentSource() const
{
    // value() gives a null pointer for the index -1 of an empty box, so callers test for null and
    // not for the range.
    return m_sources.value(m_ui->cbSources->currentIndex());
}

dp::DataSourcePtr ExportDBDialog::currentDestination() const
{
    return m_destinations.value(m_ui->cbDestinations->currentIndex());
}

QString ExportDBDialog::currentSchema() const
{
    const dp::DatabaseMetadata *metadata = metadataOf(currentDestination());
    return metadata ? metadata->currentSchema() : QString();
}

// Needs a table name and, for a spatial source, a geometry column name as well. The running flag
// keeps the button from starting a second export. A missing destination is not looked at here;
// runExportBody throws for it.
void ExportDBDialog::updateExportEnabled()
{
    const dp::TablePtr source = currentSource();
    const bool spatial = source && source->isSpatial();
    m_ui->pbExport->setEnabled(!m_running && !m_ui->leTableName->text().isEmpty()
                               && (!spatial || !m_ui->leGeometryName->text().isEmpty()));
}

void ExportDBDialog::askLogFileName()
{
    const QString path = gui::getSaveFileName(this, tr("Имя файла"), m_ui->leLogFileName->text());
    // An empty path means the user cancelled, and the field keeps its old name.
    if (!path.isEmpty())
        m_ui->leLogFileName->setText(path);
}

void ExportDBDialog::askErrorFileName()
{
    const QString path = gui::getSaveFileName(this, tr("Имя файла"), m_ui->leErrorFileName->text());
    if (!path.isEmpty())
        m_ui->leErrorFileName->setText(path);
}

void ExportDBDialog::tableNameChanged(const QString &)
{
    updateExportEnabled();
}

void ExportDBDialog::geometryAttributeNameChanged(const QString &)
{
    updateExportEnabled();
}

void ExportDBDialog::sourceTableChosen(const QString &text)
{
    // "|" stands in the class as the pattern has always had it.
    static const QRegularExpression startsWithLetter(QStringLiteral("^[а-я|А-Я|a-z|A-Z]"));
    // A name that does not begin with a letter gets an "A" in front: "12_roads" becomes
    // "A12_roads", while "roads" is kept.
    m_ui->leTableName->setText(startsWithLetter.match(text).hasMatch() ? text : QStringLiteral("A") + text);
    setEpsgFromTable();
    const dp::TablePtr source = currentSource();
    const bool spatial = source && source->isSpatial();
    // A table without geometry makes these controls pointless, so they are disabled together.
    // Their contents are left as they are.
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_ui->sbEpsg, m_ui->pbEpsg, m_ui->labelEpsg, m_ui->leGeometryName, m_ui->labelGeometryName,
             m_ui->leRenditionName, m_ui->labelRenditionName, m_ui->cbCreateIndex, m_ui->cbRegisterMapcatalog,
             m_ui->cbGeomAsText})
        control->setEnabled(spatial);
    updateExportEnabled();
}

void ExportDBDialog::destinationDBChanged(int index)
{
    // Filling the box would otherwise call ownerChanged and could show its notice about another
    // schema before the user has chosen one.
    const QSignalBlocker blocker(m_ui->cbOwner);
    m_ui->cbOwner->clear();
    if (const dp::DatabaseMetadata *metadata = metadataOf(m_destinations.value(index))) {
        m_ui->cbOwner->addItems(metadata->listOwners());
        // The current schema is preselected if it is among the owners. If not, the box keeps the
        // index it got when the items were added.
        const int current = m_ui->cbOwner->findText(metadata->currentSchema());
        if (current >= 0)
            m_ui->cbOwner->setCurrentIndex(current);
    }
}

void ExportDBDialog::ownerChanged(int)
{
    static const QString otherSchema =
        tr("При экспорте в другую схему БД oracle создание пространственного индекса не поддерживается. Текущая схема %1");
    const dp::DataSourcePtr destination = currentDestination();
    const QString schema = currentSchema();
    // The notice appears for one provider and only if the owner differs from the current schema,
    // letter case aside. It informs and does not stop the export.
    if (destination && destination->provider()
        && m_ui->cbOwner->currentText().compare(schema, Qt::CaseInsensitive) != 0
        && destination->provider()->id() == QLatin1String("OracleDataProvider"))
        NotificationManager::staticPush(QString(), otherSchema.arg(schema), 1, 5000);
    updateExportEnabled();
}

void ExportDBDialog::useGeomAsText(bool checked)
{
    if (checked) {
        m_ui->cbRegisterMapcatalog->setChecked(true);
        // Unchecking is needed besides disabling, because exportParameters reads the check state:
        // a box that is disabled but checked would still ask for an index.
        m_ui->cbCreateIndex->setChecked(false);
    }
    m_ui->cbCreateIndex->setEnabled(!checked);
    m_ui->leRenditionName->setEnabled(!checked);
    m_ui->labelRenditionName->setEnabled(!checked);
}

void ExportDBDialog::createIndexChecked()
{
    updateExportEnabled();
}

void ExportDBDialog::dropTableChecked()
{
    updateExportEnabled();
}

void ExportDBDialog::toggleGroupBoxErrorFileName(bool)
{
    updateExportEnabled();
}

// An option that is off or empty is left out instead of being written as false or as an empty
// text, so the reader has to treat a missing key as "not wanted".
QJsonObject ExportDBDialog::exportParameters() const
{
    QJsonObject parameters;
    if (m_ui->gbLogFileName->isChecked())
        parameters.insert(Keys::logFileTag, m_ui->leLogFileName->text());
    if (m_ui->gbErrorFileName->isChecked())
        parameters.insert(Keys::errorFileTag, m_ui->leErrorFileName->text());
    if (!m_ui->leRenditionName->text().isEmpty())
        parameters.insert(Keys::renditonColumnNameTag, m_ui->leRenditionName->text());
    if (!m_ui->leGeometryName->text().isEmpty())
        parameters.insert(Keys::geometryColumnNameTag, m_ui->leGeometryName->text());
    const int srid = m_ui->sbEpsg->value();
    // Both 0 and the undefined code stand for an unknown system and write no key. A value such as
    // 4326 is passed on as it is.
    if (srid != 0 && srid != cs::CoordSystem::EPSG_UNDEFINDED)
        parameters.insert(Keys::sridTag, srid);
    // The states count, not whether the controls are enabled.
    const std::pair<QCheckBox *, QString> options[] = {
        {m_ui->cbDropTable, Keys::dropTableTag},       {m_ui->cbCreateIndex, Keys::createIndexTag},
        {m_ui->cbGeomAsText, Keys::geometryAsTextTag}, {m_ui->cbRegisterMapcatalog, Keys::mapCatalogTag},
        {m_ui->cbFixGeometry, Keys::fixGeometryTag}};
    for (const auto &[box, key] : options)
        if (box->isChecked())
            parameters.insert(key, true);
    return parameters;
}

// The owner is put in front only if it differs from the current schema, letter case aside. With
// current schema "GIS" and table "ROADS", owner "gis" gives "ROADS" and owner "ARCHIVE" gives
// "ARCHIVE.ROADS".
QString ExportDBDialog::targetObjectName() const
{
    const QString owner = m_ui->cbOwner->currentIndex() >= 0 ? m_ui->cbOwner->currentText() : QString();
    if (!owner.isEmpty() && owner.compare(currentSchema(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("%1.%2").arg(owner, m_ui->leTableName->text());
    return m_ui->leTableName->text();
}

void ExportDBDialog::runExport()
{
    // The button goes off before the work starts, since the progress dialog may let events
    // through. An exception resets the flag here and travels on; the normal ways out reset it in
    // runExportBody.
    m_running = true;
    updateExportEnabled();
    try {
        runExportBody();
    } catch (...) {
        m_running = false;
        updateExportEnabled();
        throw;
    }
}

void ExportDBDialog::runExportBody()
{
    const dp::DataSourcePtr destination = currentDestination();
    const dp::TablePtr table = currentSource();
    auto *support = destination ? dynamic_cast<dp::ProviderExportSupport *>(destination->provider()) : nullptr;
    if (!support || !table)
        throw err::NullArgument(tr("Не выбраны исходная таблица или целевая база данных"));

    dp::JsonDefinition definition;
    if (const auto database = std::dynamic_pointer_cast<const dp::DatabaseDefinition>(destination->dataSourceDefinition()))
        dp::DatabaseJsonController::setDbDef(definition, *database);
    dp::JsonController::setObject(definition, targetObjectName());
    // A table without a coordinate system leaves the projection out of the definition.
    if (const cs::CoordSystemPtr system = table->coordSystem())
        dp::JsonController::setPrj(definition, system->taggedString());
    dp::DatabaseExportJsonController::setExportParams(definition, exportParameters());

    const dp::TableSchema schema = table->tableSchema();
    dp::ProviderExportContext context;
    context.sourceSchema = schema;
    context.setTargetSchema(dp::ModifiedTableSchema(schema));
    context.setDataCatalog(m_catalog);

    const dp::QuerySelectAll query(schema.names());
    dp::CursorPtr features = table->select(query, utils::PageRange());
    if (!features)
        throw err::UnexpectedValue(tr("Таблица '%1' не выдала записей для экспорта").arg(table->name()));
    // Takes over the cursor; features is null after this line. The wrapper counts the records that
    // pass and can be cancelled, and both the progress and the cancel button depend on that.
    utils::SignalingIterator<dp::FeaturePtr> iterator(std::move(features));

    gui::ProgressSpec spec(tr("Загрузка данных"), this, gui::ProgressSpec::Cancelable, tr("Экспорт"));
    spec.onCancel = [&iterator] { iterator.cancel(); };
    gui::ProgressElement *progress = gui::ProgressElementFactory::makeDialog(spec);

    quint64 inserted = 0;
    // The lambda holds references to the iterator, the context, the definition, the query and the
    // counter, all locals of this method, so the method must not be left before the task is over.
    auto *task = new concurrent::FunctionTask<void>([&](const concurrent::ProgressHandlerPtr &handler) {
        // Counting is done inside the task, as it may be slow for a large table and would hold up
        // the window.
        handler->setProgressRange({0, double(table->count(query))});
        // Straight from the task's thread: one queued event per feature would flood the GUI.
        QObject::connect(&iterator, &utils::SignalingIteratorBase::moved, handler.get(),
                         [raw = handler.get()](int count) { raw->setProgress(double(count)); }, Qt::DirectConnection);
        support->exportFeatures(iterator, context, definition, inserted);
    });
    // The future is taken before the task is handed over; from then on this code no longer touches
    // the task pointer.
    concurrent::Future<void> outcome = task->future();
    gui::startWithProgress(task, progress);
    outcome.get();

    // Reset before the outcomes are told apart, because each way out below either updates the
    // button or closes the dialog.
    m_running = false;
    if (iterator.isCanceled()) {
        NotificationManager::staticPush(QString(), tr("Процесс загрузки прерван пользователем."), 1, 5000);
        updateExportEnabled();
        return;
    }
    // Made after the export, so that existence and size are those the export left behind.
    const QFileInfo errorFile(m_ui->leErrorFileName->text());
    // A non-empty error file counts as an export with errors. The dialog stays open for another
    // try, and the folders are not remembered.
    if (m_ui->gbErrorFileName->isChecked() && errorFile.exists() && errorFile.size() > 0) {
        gui::WarningMsg message(tr("Экспорт"), tr("Загрузка произведена с ошибками. Вставлено %1 записей. ").arg(inserted));
        // arg() replaces the lowest-numbered marker present, so "%2" is filled correctly although
        // there is no "%1".
        message.setDetailedText(tr("Подробнее см. файл '%2'").arg(errorFile.absoluteFilePath()));
        gui::messageDlg(message, this);
        updateExportEnabled();
        return;
    }
    // The folders are remembered after a complete export, and each only if its file was asked for,
    // so a field left unused does not overwrite the stored folder.
    if (m_settings) {
        if (m_ui->gbLogFileName->isChecked())
            m_settings->setValue(DirLogKey, QFileInfo(m_ui->leLogFileName->text()).absoluteDir().path());
        if (m_ui->gbErrorFileName->isChecked())
            m_settings->setValue(DirErrorKey, errorFile.absoluteDir().path());
    }
    NotificationManager::staticPush(QString(), tr("Процесс загрузки завершен. Вставлено %1 записей.").arg(inserted), 1,
                                    5000);
    accept();
}

// Tells two failures apart: no source table gives no value and a message, while a table without a
// coordinate system puts the undefined code in the field. Besides the button, sourceTableChosen
// runs this on each change of the table.
void ExportDBDialog::setEpsgFromTable()
{
    const dp::TablePtr table = currentSource();
    // Uses the dialog's parent, because the first call comes from setSourceTables, before the
    // dialog itself is shown.
    const gui::ProgressSpec spec(tr("Поиск подходящего значения"), parentWidget(), gui::ProgressSpec::NotCancelable);
    // The table is asked here; only the look-up of the code runs on the pool.
    const cs::CoordSystemPtr system = table ? table->coordSystem() : nullptr;
    auto *task = new concurrent::FunctionTask<std::optional<int>>(
        [found = table != nullptr, system](const concurrent::ProgressHandlerPtr &handler) -> std::optional<int> {
            if (!found)
                return std::nullopt;
            // A table without geometry has no system, hence no code.
            return system ? system->epsg(handler) : cs::CoordSystem::EPSG_UNDEFINDED;
        });
    concurrent::Future<std::optional<int>> result = task->future();
    gui::startWithProgress(task, gui::ProgressElementFactory::makeDialog(spec));
    if (const std::optional<int> code = result.get())
        m_ui->sbEpsg->setValue(*code);
    else
        gui::messageDlg(gui::BaseMsg(tr("Экспорт"), tr("Значение EPSG не найдено")), this);
}

struct ExportDBAction::Private
{
    dp::DataCatalog *catalog;
};

ExportDBAction::ExportDBAction(dp::DataCatalog *catalog, QObject *parent)
    : QAction(parent), d(std::make_unique<Private>(Private{catalog}))
{
    setText(tr("Экспорт в БД..."));
    setIcon(QIcon::fromTheme(QStringLiteral("export_to_db")));
    setToolTip(tr("Сохранение копии таблицы в базу данных"));
    setObjectName(QStringLiteral("ExportDB"));
    // Starts disabled, and a disabled action cannot be triggered until setEnabled(true) is called.
    setEnabled(false);
    connect(this, &QAction::triggered, this, &ExportDBAction::onActionTriggered);
}

ExportDBAction::~ExportDBAction() = default;

QList<dp::TablePtr> ExportDBAction::sourceTables(const dp::DataCatalog &catalog)
{
    QList<dp::TablePtr> tables;
    for (const dp::DataObjectPtr &object : catalog.openObjects())
        if (auto table = std::dynamic_pointer_cast<dp::Table>(object))
            tables.append(table);
    return tables;
}

// Joins the catalog's sources with those the open objects came from, each taken once, and keeps
// the databases whose provider gives one of the wanted answers. A provider that is not a database
// provider counts as answer 0.
QList<dp::DataSourcePtr> ExportDBAction::destinations(const dp::DataCatalog &catalog, const QList<int> &answers)
{
    QList<dp::DataSourcePtr> sources = catalog.dataSources();
    for (const dp::DataObjectPtr &object : catalog.openObjects()) {
        const dp::DataSourcePtr source = object->originalSource();
        if (source && !sources.contains(source))
            sources.append(source);
    }
    QList<dp::DataSourcePtr> result;
    for (const dp::DataSourcePtr &source : sources) {
        auto *provider = dynamic_cast<dp::DatabaseProvider *>(source->provider());
        const int answer = provider ? provider->canAcceptDestination(dp::JsonDefinition()) : 0;
        if (answers.contains(answer) && dynamic_cast<dp::DatabaseSource *>(source.get()))
            result.append(source);
    }
    return result;
}

void ExportDBAction::onActionTriggered()
{
    const QList<dp::TablePtr> tables = sourceTables(*d->catalog);
    const QList<dp::DataSourcePtr> targets = destinations(*d->catalog);
    // Without a table or a target there is nothing to choose from, so no dialog appears.
    if (tables.isEmpty() || targets.isEmpty())
        return;
    // A parent that is not a widget makes the cast give null, and the dialog opens without a
    // parent.
    ExportDBDialog dialog(d->catalog, qobject_cast<QWidget *>(parent()));
    dialog.setSourceTables(tables);
    dialog.setDestinations(targets);
    gui::execDialog(dialog);
}

} // namespace norvia
