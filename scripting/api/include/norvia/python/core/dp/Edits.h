#pragma once
// Edits of scripts over a table with a history: each call is one step of the
// history, applied whole or not at all, and stays unsaved until save().

#include <norvia/python/core/dp/RecordCursor.h>

#include <QJsonObject>
#include <QList>
#include <QVector>

namespace norvia::dp {
class OperationContext;
class Table;
class TransactionalTable;
} // namespace norvia::dp

namespace norvia::python::core::dp {

// The contexts scripts' edits run in, one per kind ("Inserting", "Editing",
// "Erasing"), made on first use and kept for the process.
const norvia::dp::OperationContext &insertingContext();
const norvia::dp::OperationContext &editingContext();
const norvia::dp::OperationContext &erasingContext();

// The records as new features (ids they carry are dropped: the table gives
// new ones), read one at a time as the table takes them; a record that fails
// to read or convert takes the whole step back.
void insert(norvia::dp::TransactionalTable &table, RecordCursor &records);
// Each record changes the entries it has of the feature with its id (a new
// feature's id is negative until the save); the others stay. A record
// without an id, or with one the table lacks, is refused and nothing changes.
void update(norvia::dp::TransactionalTable &table, RecordCursor &records);
// Ids the table lacks are refused before anything changes.
void remove(norvia::dp::TransactionalTable &table, const QVector<int> &ids);
void save(norvia::dp::TransactionalTable &table);

// The table's simple attributes become the script's properties: those of a
// name the table has keep their column (its values), retyped as given; new
// names are new columns, missing ones go. The geometry and style stay. A
// table with unsaved edits is refused (the new files are built from the
// stored rows).
void setSchema(norvia::dp::TransactionalTable &table, const QJsonObject &schema);

// The schema as scripts read it: {"properties": [[name, type], ...],
// "coordsystem": the geometry's "CoordSys" clause}, no coordinate system
// for a table without geometry.
QJsonObject schema(const norvia::dp::Table &table);

} // namespace norvia::python::core::dp
