#pragma once
// Delete and Update statements of scripts over one of the statement's tables.
// The engine runs Selects only, so these go through the table's history: the
// Where condition and each Set value are expressions of the dialect that the
// SQL service evaluates feature by feature (so they see unsaved edits too);
// the features they pick change or go in one step, whole or not at all, and
// stay unsaved until the table is saved.
//
//   Delete From <table> [Where <condition>]
//   Update <table> Set <column> = <expression> [, ...] [Where <condition>]
//
// The row id means nothing to a per-feature expression, so a statement that
// names it is refused rather than matching the wrong features.

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/python/core/dp/Reads.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace norvia::python::core::dp {

enum class StatementKind { Other, Select, Delete, Update };

// By the statement's first word.
StatementKind statementKind(const QString &sql);

struct EditStatement
{
    StatementKind kind = StatementKind::Other;
    QString table;
    QList<QPair<QString, QString>> assignments; // column, expression
    QString condition;                          // empty: every feature
    QStringList rowIdNames;                     // row id words the statement uses
};

// std::runtime_error naming what does not fit the two forms above.
EditStatement parseEditStatement(const QString &sql);

// Runs a Delete or Update; the number of features it removed or changed.
// Reading the features reports to the progress (a new one when null): its
// range is the table's count, a step per feature; a cancel ends the
// statement with err::OperationAborted and nothing changed.
int runEditStatement(const QString &sql, const DataObjectList &tables, int dialectId,
                     const concurrent::ProgressHandlerPtr &progress = nullptr);
// Why the Delete or Update would not run; empty when it would. Changes nothing.
QString checkEditStatement(const QString &sql, const DataObjectList &tables, int dialectId);

} // namespace norvia::python::core::dp
