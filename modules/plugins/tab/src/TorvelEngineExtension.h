#pragma once
// Maps TAB tables into the SQL engine through the "Glendor" module of the
// glendor library, which it loads into the engine once its services exist.
// The module reads the table's saved files: unsaved edits are not in its rows.

#include <norvia/engine/EngineExtension.h>

namespace norvia {

class TorvelEngineExtension : public EngineExtension
{
    Q_OBJECT
public:
    explicit TorvelEngineExtension(QObject *parent = nullptr);

    // "Glendor" with the TAB file's full path for a TAB table; empty, args untouched, otherwise.
    QString acceptingModule(const dp::DataObject &object, QList<QVariant> &args) override;
    // The module numbers its rows by TAB record number plus one.
    engine::TableLayout tableLayout(const dp::DataObject &object) const override;
    // Loads glendor and maps the catalogue's tables; a failure is reported (critical) and
    // start-up goes on without the module.
    void onResolved() override;
};

} // namespace norvia
