#pragma once
// A table whose schema change may run long (it rewrites every feature): it
// reports on a progress handler and stops when the handler is cancelled, so
// the interface runs it as a task behind a progress dialog.

#include <norvia/concurrent/ProgressHandler.h>

#include <QStringList>

namespace norvia::dp {

class ModifiedTableSchema;

class SchemaChangeWithProgress
{
public:
    virtual ~SchemaChangeWithProgress() = default;

    // May run on any thread. A cancel that comes before the stored data is
    // replaced ends it with err::OperationAborted, the files as they were;
    // cancelling is disabled on the handler from there on. Answers the
    // problems of a change that ran to its end (fields it could not carry
    // over), for the user; a change that failed throws. The table does not
    // announce the new schema: its caller does, on the table's thread.
    virtual QStringList changeSchemaWithProgress(const ModifiedTableSchema &schema,
                                                 const concurrent::ProgressHandlerPtr &progress) = 0;
};

} // namespace norvia::dp
