#pragma once
// The "tableAdaptor" module: an open table of the data catalogue served to
// the engine through the table's own query interface, so a query sees what
// the table shows (unsaved edits included). Its one argument is the data
// object's id in the catalogue; the table keeps its catalogue name. Rows
// are numbered by the engine cache's integers of the feature ids; style
// columns read as NULL.
//
// TableAdaptorExtension maps every table of the catalogue that no other
// engine extension of the core serves (GeoJSON, GeoPackage, SQLite, query
// and search results, cosmetic tables...) and drops it when it closes.

#include <norvia/engine/EngineExtension.h>

struct sqlite3;

namespace norvia {

namespace engine {
class EngineCache;
}

// The entry point Engine::loadTableAdapterModule takes: registers the module
// on the connection for the core's catalogue.
int sqlite3_tableadaptor_init(sqlite3 *db, char **error, Core *core, engine::EngineCache *cache);

class TableAdaptorExtension : public EngineExtension
{
    Q_OBJECT
public:
    using EngineExtension::EngineExtension;

    QString acceptingModule(const dp::DataObject &object, QList<QVariant> &args) override;
    void connectDataObject(const dp::DataObject &object) override;
    // The table follows the object by id, whatever its name.
    bool renameRealized() const override { return true; }
};

} // namespace norvia
