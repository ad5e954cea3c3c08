/*
 * Exposes catalog objects to SQL as SQLite virtual tables named after them. When the dependencies
 * resolve, the objects already open are mapped, and later ones follow as the catalog announces
 * them. Mapping asks acceptingModule for a module and its arguments, creates the table, stores its
 * layout in the engine and watches for the object's close request, which leads to the drop.
 * Renaming and resetting go through the same drop and mapping steps, unless the table can be
 * renamed in place. Engine and catalog are looked up on each use, and the code allows for either
 * being absent.
 */
#include <norvia/engine/EngineExtension.h>

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>

#include <norvia/Core.h>
#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>

#include <stdexcept>

namespace norvia {

namespace {

// The outer exception carries the inner one's text after its own.
template <class Outer>
[[noreturn]] void rethrowNested(const QString &message)
{
    // The bare throw needs an exception in flight, so call this from a catch block; elsewhere it
    // ends the program. Message "A" around an inner "B" reads "A: B".
    try {
        throw;
    } catch (const std::exception &inner) {
        std::throw_with_nested(Outer((message + QStringLiteral(": ") + QString::fromUtf8(inner.what())).toStdString()));
    } catch (...) {
        std::throw_with_nested(Outer(message.toStdString()));
    }
}

} // namespace

// The name strings are the lookup keys that engineService and dataCatalog use, so they must stay
// identical there. Core is instead delivered through the callback.
EngineExtension::EngineExtension(QObject *parent) : plugin::Extension(parent)
{
    dependencyManager()->addDependency(&Engine::staticMetaObject, QStringLiteral("norvia::Engine"));
    dependencyManager()->addDependency(&dp::DataCatalog::staticMetaObject, QStringLiteral("norvia::dp::DataCatalog"));
    dependencyManager()->addDependency(&Core::staticMetaObject, QStringLiteral("norvia::Core"),
                                       [this](QObject *core) { m_core = qobject_cast<Core *>(core); });
}

EngineExtension::~EngineExtension() = default;

engine::TableLayout EngineExtension::tableLayout(const dp::DataObject &) const { return {}; }

Engine *EngineExtension::engineService() const
{
    return qobject_cast<Engine *>(dependencyManager()->getService(QStringLiteral("norvia::Engine")));
}

dp::DataCatalog *EngineExtension::dataCatalog() const
{
    return qobject_cast<dp::DataCatalog *>(dependencyManager()->getService(QStringLiteral("norvia::dp::DataCatalog")));
}

// Without an engine this is an invalid connection, on which exec fails and logs a warning.
QSqlDatabase EngineExtension::engineDatabase() const
{
    Engine *engine = engineService();
    return engine ? engine->engineDatabase() : QSqlDatabase();
}

bool EngineExtension::exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (query.exec(sql))
        return true;
    LOG_WARNING().noquote() << query.lastQuery() << ": " << query.lastError().text();
    return false;
}

// Preparing a statement that names a virtual table makes SQLite connect it to its module; the
// false condition keeps rows from being read. A failure is logged and otherwise ignored.
void EngineExtension::connectName(const QString &name)
{
    exec(engineDatabase(), QStringLiteral("Select Count(1) From %0 Where 1=0;").arg(engine::quoteIdentifier(name)));
}

bool EngineExtension::detachTable(const QString &name)
{
    Engine *engine = engineService();
    if (!engine)
        return false;
    // If the first attempt fails, the table is connected and the detach tried once more; that
    // second result is final.
    if (engine->detachTable(name))
        return true;
    connectName(name);
    return engine->detachTable(name);
}

// The name is a copy, so it remains usable after the drop even if its source is gone. When the
// drop fails the table is detached instead, and the stored layout is removed either way.
void EngineExtension::unregisterName(QString name)
{
    if (!exec(engineDatabase(), QStringLiteral("Drop Table If Exists %0;").arg(engine::quoteIdentifier(name)))) {
        if (Engine *engine = engineService(); engine && !engine->detachTable(name)) {
            connectName(name);
            engine->detachTable(name);
        }
    }
    if (Engine *engine = engineService())
        engine->removeTableLayout(name);
    LOG_TRACE().noquote() << "ThreadId: " << QThread::currentThreadId() << " ObjectId: " << static_cast<void *>(this)
                          << " drop table in SQL engine: " << name;
}

// SQLite compares table names without regard to ASCII case, so "Roads" to "roads" is no rename for
// it and is skipped.
void EngineExtension::rename(QString oldName, QString newName)
{
    if (oldName.isEmpty() || newName.isEmpty() || oldName.compare(newName, Qt::CaseInsensitive) == 0)
        return;
    renameImpl(oldName, newName);
}

void EngineExtension::renameImpl(const QString &oldName, QString newName)
{
    dp::DataCatalog *catalog = dataCatalog();
    if (!catalog)
        return;
    // A name the catalog already knows is used as it stands; otherwise it is made valid first, and
    // the final lookup uses that form.
    if (!catalog->findDataObject(newName))
        newName = dp::DataObject::makeValidObjectName(newName);
    Engine *engine = engineService();
    if (renameRealized()) {
        if (engine) {
            // SQLite calls the module's rename callback during Alter Table, so the new name is
            // handed over beforehand.
            if (engine::TableManagement *management = engine->findManagement(oldName))
                management->setNewName(newName);
        }
        if (exec(engineDatabase(), QStringLiteral("Alter Table %0 Rename To %1;")
                                       .arg(engine::quoteIdentifier(oldName), engine::quoteIdentifier(newName)))) {
            if (engine) {
                // The layout is copied to the new key before the old one is removed, or it would
                // be lost.
                engine->setTableLayout(newName, engine->tableLayout(oldName));
                engine->removeTableLayout(oldName);
            }
            return;
        }
    } else {
        // With no in-place rename, the old table goes and the object is mapped afresh, so the
        // catalog must already list it under the new name.
        unregisterName(oldName);
    }
    handleDataObject(catalog->findDataObject(newName));
}

// Mapping again recomputes the module arguments and layout. Exceptions from handleDataObject reach
// the caller here, unlike in mapOrWarn.
void EngineExtension::deepReset(const std::shared_ptr<dp::Table> &table)
{
    if (!table)
        return;
    const QString name = table->name();
    if (Engine *engine = engineService(); engine && !engine->detachTable(name)) {
        connectName(name);
        engine->detachTable(name);
    }
    unregisterName(name);
    if (dp::DataCatalog *catalog = dataCatalog())
        handleDataObject(catalog->findDataObject(name));
}

void EngineExtension::onResolved()
{
    linkDataCatalog();
    di::HasDependencies::onResolved();
}

void EngineExtension::linkDataCatalog()
{
    dp::DataCatalog *catalog = dataCatalog();
    if (!catalog || m_linked)
        return;
    // Set once a catalog is found, so repeated calls neither map the open objects again nor
    // connect the signal twice. Without a catalog it stays false and a later call can still link.
    m_linked = true;
    for (const dp::DataObjectPtr &object : catalog->openObjects())
        mapOrWarn(object);
    connectCatalog(*catalog);
}

// A direct connection runs the mapping before the signal returns, in the emitting thread.
void EngineExtension::connectCatalog(dp::DataCatalog &catalog)
{
    connect(&catalog, &dp::DataCatalog::dataObjectAdded, this, &EngineExtension::mapOrWarn, Qt::DirectConnection);
}

// Stops exceptions from passing through Qt's signal emission, and lets linkDataCatalog go on to
// the next object after one fails.
void EngineExtension::mapOrWarn(const dp::DataObjectPtr &object)
{
    try {
        handleDataObject(object);
    } catch (const std::exception &e) {
        const QString name = object ? object->name() : QString();
        const QString text = tr("Таблица '%1' недоступна в SQL: %2").arg(name, QString::fromUtf8(e.what()));
        LOG_WARNING().noquote() << text;
        NotificationManager::staticPush(QString(), text, Notification::Warning, 5000);
    }
}

void EngineExtension::connectDataObject(const dp::DataObject &object)
{
    // Capturing the id avoids both a dangling pointer and keeping the object alive; the lookup
    // then holds it during cleanup.
    const quint64 id = object.dataObjectId();
    connect(&object, &dp::DataObject::closeRequested, this, [this, id] {
        dp::DataCatalog *catalog = dataCatalog();
        const dp::DataObjectPtr closing = catalog ? catalog->findDataObject(id) : nullptr;
        if (!closing)
            return;
        const QString name = closing->name();
        // A repeated close request will not run this cleanup again.
        disconnect(closing.get(), nullptr, this, nullptr);
        connectName(name);
        Engine *engine = engineService();
        engine::TableManagement *management = engine ? engine->findManagement(name) : nullptr;
        if (management && management->linkedObject())
            unregisterName(name);
    }, Qt::DirectConnection);
}

// Throws logic_error when choosing the module or layout fails, and runtime_error when creating the
// table fails, each with the cause nested.
void EngineExtension::handleDataObject(dp::DataObjectPtr dobj)
{
    if (!dobj) {
        LOG_ERROR() << "Adding absent object";
        return;
    }
    const QString className = QString::fromLatin1(metaObject()->className());
    QSqlDatabase db = engineDatabase();
    QList<QVariant> args;
    QString module;
    engine::TableLayout layout;
    // Module and layout are chosen from the original object, while the table takes the name of the
    // object passed in.
    dp::DataObject *original = dobj->originalObject();
    if (!original)
        return;
    try {
        module = acceptingModule(*original, args);
        layout = tableLayout(*original);
    } catch (...) {
        rethrowNested<std::logic_error>(tr("Обработка расширения %0").arg(className));
    }
    // An empty module name means this extension does not take the object, which is not an error.
    if (module.isEmpty())
        return;
    try {
        const QString name = dobj->name();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // The three-argument form of arg substitutes in one pass, so a "%1" inside a table name is
        // left alone.
        const QString sql = QStringLiteral("Create Virtual Table %0 Using %1(%2);")
                                .arg(engine::quoteIdentifier(name), engine::quoteIdentifier(module),
                                     db.driver() ? formatArgs(*db.driver(), args) : QString());
        if (!query.exec(sql) && !query.isActive()) {
            LOG_WARNING().noquote() << sql << ": " << query.lastError().text();
            throw std::runtime_error(tr("Ошибка при создании виртуальной таблицы").toStdString() + ": "
                                     + query.lastError().text().toStdString());
        }
        // Reached after the table was created, so a failed creation leaves neither a new layout
        // nor a close handler.
        if (Engine *engine = engineService())
            engine->setTableLayout(name, layout);
        connectDataObject(*dobj);
    } catch (...) {
        rethrowNested<std::runtime_error>(tr("Регистрация модуля базы данных: %0").arg(className));
    }
}

bool EngineExtension::moduleArgNeedsFormatting(const QString &arg)
{
    // SQLite's tokenizer reads a bare argument token by token: "/tmp/tmp.9abc" breaks at ".9abc".
    static const QRegularExpression special(QStringLiteral("[^A-Za-z0-9_]"));
    return special.match(arg).hasMatch();
}

// road_1 stays bare, a b becomes 'a b', and it's becomes "it's". Text holding both kinds of quote
// goes to the driver, which doubles the single ones.
QString EngineExtension::formatArg(const QSqlDriver &driver, const QVariant &value)
{
    if (value.type() == QVariant::String) {
        const QString text = value.toString();
        if (!moduleArgNeedsFormatting(text))
            return text;
        // Modules strip the outer quotes of an argument but do not undouble
        // inner ones: quote with a character the text does not hold.
        if (text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"')))
            return QLatin1Char('"') + text + QLatin1Char('"');
    }
    // The field's type decides the driver's format: strings are quoted, numbers are not. Passing
    // false keeps trailing spaces.
    QSqlField field(QString(), value.type());
    field.setValue(value);
    return driver.formatValue(field, false);
}

// Order matters because modules receive their arguments by position.
QString EngineExtension::formatArgs(const QSqlDriver &driver, const QList<QVariant> &args)
{
    QStringList parts;
    for (const QVariant &arg : args)
        parts << formatArg(driver, arg);
    return parts.join(QLatin1Char(','));
}

} // namespace norvia
