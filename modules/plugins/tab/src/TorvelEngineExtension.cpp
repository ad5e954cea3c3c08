/*
 * Connects TAB tables to the SQL engine by loading the glendor module and then answering, table by
 * table, which module serves an object, with what arguments and how its rows are numbered. A
 * dynamic cast to TabTable decides both answers, so other objects fall through untouched. Loading
 * must come before the base class's resolving step, which maps the tables through the module.
 */
#include "TorvelEngineExtension.h"

#include <norvia/engine/Engine.h>
#include <norvia/tab/provider/TabTable.h>

#include <QtGlobal>

#include <stdexcept>

namespace norvia {

TorvelEngineExtension::TorvelEngineExtension(QObject *parent) : EngineExtension(parent) {}

QString TorvelEngineExtension::acceptingModule(const dp::DataObject &object, QList<QVariant> &args)
{
    const auto *table = dynamic_cast<const TabTable *>(&object);
    if (!table)
        return {};
    // Appends rather than replaces, so arguments already in the list keep their places before the
    // path.
    args.append(QVariant(table->tabFileName()));
    return QStringLiteral("Glendor");
}

engine::TableLayout TorvelEngineExtension::tableLayout(const dp::DataObject &object) const
{
    // Starts from the base layout and changes the row ids alone; a TAB record number 7, for
    // example, is then row id 8.
    engine::TableLayout layout = EngineExtension::tableLayout(object);
    if (dynamic_cast<const TabTable *>(&object))
        layout.rowIds = engine::TableLayout::IdPlusOne;
    return layout;
}

void TorvelEngineExtension::onResolved()
{
    try {
        Engine *engine = engineService();
        // Thrown to the handler below, so a missing engine is reported the same way as a module
        // that fails to load, and nothing leaves this method.
        if (!engine)
            throw std::logic_error(Engine::tr("Не инициализировано").toStdString());
        engine->loadDatabaseModule("glendor");
        // The catalogue's TAB tables are mapped from now on.
        EngineExtension::onResolved();
    } catch (const std::exception &e) {
        // The plug-in links no logging library: Qt's handler carries it to the log.
        qCritical().noquote() << QString::fromUtf8(e.what());
    } catch (...) {
        // Anything that is not a standard exception has no text to show, so the message names the
        // module and leaves the reason blank.
        qCritical().noquote() << Engine::tr("Загрузка расширения %0: %1").arg(QStringLiteral("glendor"), QString());
    }
}

} // namespace norvia
