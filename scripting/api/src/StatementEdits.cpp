/*
 * Runs SQL Delete and Update statements on tables by reading the features and evaluating
 * expressions here, then handing the table a single batch of edits. StatementText marks which
 * characters are code, quotes or comments, parseEditStatement cuts the statement into table,
 * assignments and condition, and prepare binds these to a table and its evaluators.
 * runEditStatement then decides over the features before it changes anything. checkEditStatement
 * stops after prepare, so checking and running refuse the same statements for the same reasons.
 * Errors travel as exceptions and become text in the check alone.
 */
#include <norvia/python/core/dp/StatementEdits.h>

#include <norvia/core/sql/QueryService.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/python/core/dp/Edits.h>
#include <norvia/utils/Exceptions.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <QVector>

#include <algorithm>
#include <vector>

#include <stdexcept>

namespace norvia::python::core::dp {

namespace {

using norvia::dp::FeatureId;
using norvia::dp::FeaturePtr;
using norvia::dp::TransactionalTable;

// Being noreturn, it lets functions that give a reference or a value end in a refusal without a
// return statement.
[[noreturn]] void refuse(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Doubles as the test for an opening quote: a null QChar means that the character opens none.
QChar closingQuote(QChar c)
{
    switch (c.unicode()) {
    case '\'':
    case '"':
    case '`':
        return c;
    case '[':
        return QLatin1Char(']');
    default:
        return QChar();
    }
}

// The statement's text with, for each character, its parenthesis depth, or
// -1 inside quotes, -2 inside comments.
class StatementText
{
public:
    // m_depth takes its size from m_text, so m_text has to stay declared first. The -1 it is
    // filled with is what quoted characters keep, since the loop jumps over them.
    explicit StatementText(QString text) : m_text(std::move(text)), m_depth(m_text.size(), -1)
    {
        int depth = 0;
        for (int i = 0; i < m_text.size();) {
            const QChar c = m_text[i];
            const QChar next = i + 1 < m_text.size() ? m_text[i + 1] : QChar();
            if (!closingQuote(c).isNull()) {
                i = quotedEnd(i);
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                const int end = m_text.indexOf(QLatin1Char('\n'), i);
                // The newline belongs to the comment. A comment on the last line, with no newline
                // after it, runs to the end of the text.
                i = markComment(i, end < 0 ? m_text.size() : end + 1);
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                const int end = m_text.indexOf(QLatin1String("*/"), i + 2);
                if (end < 0)
                    refuse(QStringLiteral("The statement has an unclosed comment"));
                i = markComment(i, end + 2);
            } else {
                // The depth drops before a closing parenthesis is recorded and rises after an
                // opening one, so both carry the depth outside them: a(b) gives 0, 0, 1, 0.
                if (c == QLatin1Char(')') && --depth < 0)
                    refuse(QStringLiteral("The statement closes a parenthesis it did not open"));
                m_depth[i] = depth;
                if (c == QLatin1Char('('))
                    ++depth;
                ++i;
            }
        }
        if (depth != 0)
            refuse(QStringLiteral("The statement leaves a parenthesis open"));
    }

    // Marks [from, to) as a comment; gives `to`.
    int markComment(int from, int to)
    {
        std::fill(m_depth.begin() + from, m_depth.begin() + to, Comment);
        return to;
    }

    const QString &text() const { return m_text; }
    int size() const { return m_text.size(); }
    // True just outside parentheses, quotes and comments, whereas code() also accepts text inside
    // parentheses.
    bool topLevel(int i) const { return m_depth[i] == 0; }
    bool code(int i) const { return m_depth[i] >= 0; }

    // Just past the quoted name or text that starts at `from`.
    int quotedEnd(int from) const
    {
        const QChar close = closingQuote(m_text[from]);
        for (int i = from + 1; i < m_text.size(); ++i) {
            if (m_text[i] != close)
                continue;
            // A doubled quote stands for one quote inside the text: in 'it''s' the pair at 3 and 4
            // is skipped and the end found is 7. Square brackets have no such doubling.
            if (close != QLatin1Char(']') && i + 1 < m_text.size() && m_text[i + 1] == close) {
                ++i;
                continue;
            }
            return i + 1;
        }
        refuse(QStringLiteral("The statement has an unclosed quote"));
    }

    int skipSpace(int from, int to) const
    {
        // Comments count as white space, so they may stand wherever a blank may.
        while (from < to && (m_text[from].isSpace() || m_depth[from] == Comment))
            ++from;
        return from;
    }

    bool isWordAt(int at, int to, const QString &word) const
    {
        const int end = at + word.size();
        // The length check comes first and keeps m_depth from being read past the end. The
        // neighbours are tested against the whole text, not against `to`, so "set" is found
        // neither in "offset" nor in "settings".
        return end <= to && topLevel(at) && m_text.midRef(at, word.size()).compare(word, Qt::CaseInsensitive) == 0
               && (at == 0 || !isWordChar(m_text[at - 1])) && (end == m_text.size() || !isWordChar(m_text[end]));
    }

    // The first top-level occurrence of the keyword in [from, to); -1 when none.
    int findWord(const QString &word, int from, int to) const
    {
        // Since isWordAt demands the top level, the Where of a subquery in parentheses is passed
        // over.
        for (int i = from; i < to; ++i)
            if (isWordAt(i, to, word))
                return i;
        return -1;
    }

    // The top-level positions of the character in [from, to).
    QVector<int> findAll(QChar c, int from, int to) const
    {
        QVector<int> result;
        for (int i = from; i < to; ++i)
            if (m_text[i] == c && topLevel(i))
                result.append(i);
        return result;
    }

    // Whether the bare word appears anywhere outside quotes and comments.
    bool mentions(const QString &word, int from, int to) const
    {
        // Unlike findWord this looks at each depth, so a word used inside a function call or a
        // subquery is found as well.
        for (int i = from; i + word.size() <= to; ++i)
            if (code(i) && m_text.midRef(i, word.size()).compare(word, Qt::CaseInsensitive) == 0
                && (i == 0 || !isWordChar(m_text[i - 1]))
                && (i + word.size() == m_text.size() || !isWordChar(m_text[i + word.size()])))
                return true;
        return false;
    }

    // A name at `from`, bare or quoted (doubled quotes inside stand for one); `from` moves past it.
    QString name(int &from, int to, const QString &what) const
    {
        from = skipSpace(from, to);
        if (from < to && !closingQuote(m_text[from]).isNull()) {
            const int end = quotedEnd(from);
            const QChar close = closingQuote(m_text[from]);
            // The length leaves out both quotes: for "a""b" the quoted part is 6 long, the inner
            // text is a""b, and the replacement below makes it a"b.
            QString inner = m_text.mid(from + 1, end - from - 2);
            if (close != QLatin1Char(']'))
                inner.replace(QString(2, close), QString(close));
            from = end;
            return inner;
        }
        const int start = from;
        // A bare name ends at the first character that is not a letter, digit or underscore, so a
        // dot ends it too.
        while (from < to && isWordChar(m_text[from]))
            ++from;
        if (from == start)
            refuse(QStringLiteral("The statement names no %1").arg(what));
        return m_text.mid(start, from - start);
    }

    void expectWord(int &from, int to, const QString &word) const
    {
        // On success `from` ends up behind the word, so calls made in a row read the statement
        // from left to right.
        from = skipSpace(from, to);
        if (!isWordAt(from, to, word))
            refuse(QStringLiteral("The statement lacks '%1' where it is expected").arg(word));
        from += word.size();
    }

    // The text of [from, to) with each comment a space (an expression goes into a statement of its own).
    QString trimmed(int from, int to) const
    {
        QString result;
        for (int i = from; i < to; ++i)
            if (m_depth[i] != Comment)
                result += m_text[i];
            else if (i == from || m_depth[i - 1] != Comment)
                result += QLatin1Char(' ');
        return result.trimmed();
    }

private:
    // Kept apart from the -1 of quotes, because comments are dropped from expressions while quoted
    // text has to stay in them.
    static constexpr int Comment = -2;

    QString m_text;
    QVector<int> m_depth;
};

// The end of the one statement: before a final semicolon; a second statement is refused.
int statementEnd(const StatementText &text)
{
    int end = text.size();
    const QVector<int> semicolons = text.findAll(QLatin1Char(';'), 0, end);
    if (!semicolons.isEmpty()) {
        // Blanks and comments after the semicolon are fine, so "delete from t; -- done" passes,
        // while another semicolon or more code is refused.
        if (semicolons.size() > 1 || text.skipSpace(semicolons.last() + 1, end) < end)
            refuse(QStringLiteral("Only one statement runs at a time"));
        end = semicolons.last();
    }
    return end;
}

QString firstWord(const QString &sql)
{
    int i = 0;
    // Opening parentheses are skipped along with blanks, so that a query wrapped in them is still
    // recognised by its first word.
    while (i < sql.size() && (sql[i].isSpace() || sql[i] == QLatin1Char('(')))
        ++i;
    const int start = i;
    while (i < sql.size() && isWordChar(sql[i]))
        ++i;
    return sql.mid(start, i - start).toLower();
}

// Null entries are passed over and the first table with the name wins, ignoring case. The
// reference lives in an object that `tables` holds, so the list has to outlive its use.
TransactionalTable &editedTable(const QString &name, const DataObjectList &tables)
{
    for (const auto &object : tables)
        if (object && object->name().compare(name, Qt::CaseInsensitive) == 0) {
            auto *table = dynamic_cast<TransactionalTable *>(object.get());
            if (!table || table->isReadOnly())
                refuse(QStringLiteral("Table %1 cannot be edited").arg(object->name()));
            return *table;
        }
    refuse(QStringLiteral("Table %1 is not among the statement's tables").arg(name));
}

int simpleAttribute(const norvia::dp::TableSchema &schema, const QString &name, const QString &table)
{
    // Attributes defined in another way than SimpleAttributeDefinition are treated as if absent,
    // so a statement cannot set them.
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const norvia::dp::SimpleAttributeDefinition *>(&schema.attribute(i))
            && schema.attribute(i).name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    refuse(QStringLiteral("Table %1 has no attribute '%2' to set").arg(table, name));
}

// The statement made ready against its table: each expression set on an evaluator.
struct PreparedEdit
{
    StatementKind kind = StatementKind::Other;
    TransactionalTable *table = nullptr;
    // Null when the statement has no Where, which means that each feature read is taken.
    std::unique_ptr<sql::FeatureExpressionEvaluator> condition;
    // Pairs the attribute's index in the table's schema with the evaluator of its new value. Empty
    // for Delete.
    std::vector<std::pair<int, std::unique_ptr<sql::FeatureExpressionEvaluator>>> values;
};

std::unique_ptr<sql::FeatureExpressionEvaluator> evaluatorOf(const norvia::dp::TableSchema &schema, int dialectId,
                                                              const QString &expression)
{
    auto evaluator = runningQueryService().evaluator(schema, dialectId);
    // Passing both texts in one arg call matters: an expression that contains something like %2 is
    // not itself taken for a placeholder.
    if (!evaluator->setExpression(expression))
        refuse(QStringLiteral("%1: %2").arg(expression, evaluator->error()));
    return evaluator;
}

// Reads the statement and the schema but changes no feature, which is why the check can use it
// too. The result points into `tables` and must not outlive it.
PreparedEdit prepare(const QString &sql, const DataObjectList &tables, int dialectId)
{
    const EditStatement statement = parseEditStatement(sql);
    PreparedEdit edit;
    edit.kind = statement.kind;
    edit.table = &editedTable(statement.table, tables);
    const norvia::dp::TableSchema schema = edit.table->tableSchema();
    const QStringList names = *norvia::dp::attributeNames<norvia::dp::AttributeDefinition>(schema);
    // A row id name is allowed when the table has an attribute of that name, since it then means
    // an ordinary value.
    for (const QString &rowId : statement.rowIdNames)
        if (!names.contains(rowId, Qt::CaseInsensitive))
            refuse(QStringLiteral("Delete and Update pick features by their values: the row id (%1) is not known to them")
                       .arg(rowId));
    if (!statement.condition.isEmpty())
        edit.condition = evaluatorOf(schema, dialectId, statement.condition);
    for (const auto &assignment : statement.assignments)
        edit.values.emplace_back(simpleAttribute(schema, assignment.first, edit.table->name()),
                                 evaluatorOf(schema, dialectId, assignment.second));
    return edit;
}

QVariant evaluated(sql::FeatureExpressionEvaluator &evaluator, const norvia::dp::Feature &feature)
{
    const QVariant value = evaluator.evaluate(feature);
    // An invalid value means that the evaluation failed, whereas a null one is a legitimate SQL
    // NULL and passes.
    if (!value.isValid())
        refuse(QStringLiteral("The statement gives no value for feature %1%2")
                   .arg(Feature::fromFeatureId(feature.id()))
                   .arg(evaluator.error().isEmpty() ? QString() : QStringLiteral(": ") + evaluator.error()));
    return value;
}

// The progress of deciding a statement, a step per feature read: cancelling
// ends the statement before anything changed. In the program, a statement
// that lasts shows a dialog following the progress, its Cancel answered
// while the features are read.
class StatementProgress
{
public:
    StatementProgress(concurrent::ProgressHandlerPtr handler, quint64 features) : m_handler(std::move(handler))
    {
        m_handler->setMessage(QCoreApplication::translate("StatementEdits", "Выполнение запроса"));
        m_handler->setProgressRange({0, double(features)});
        m_handler->start();
        m_clock.start();
    }
    StatementProgress(const StatementProgress &) = delete;
    StatementProgress &operator=(const StatementProgress &) = delete;
    // Finishing in the destructor covers each way out, a thrown refusal or a cancel included, so
    // the handler is not left running.
    ~StatementProgress() { m_handler->finish(); }

    void step()
    {
        // Asked at each feature, ahead of the throttling below, so a cancel takes effect with the
        // next feature.
        if (m_handler->isCanceled())
            throw err::OperationAborted(QStringLiteral("The statement was cancelled"));
        m_handler->setProgress(concurrent::progress::Add{});
        // Limits the slower work to once in 100 ms. With steps at 450, 520 and 560 ms, the first
        // passes but is too early for a dialog, the second is held back and the third shows it.
        if (m_clock.elapsed() - m_shownAt < 100)
            return;
        m_shownAt = m_clock.elapsed();
        if (!m_dialog && m_clock.elapsed() >= 500)
            showDialog();
        // The reading occupies this thread, so without this call the dialog would neither repaint
        // nor receive the click on Cancel.
        if (m_dialog)
            QCoreApplication::processEvents();
    }

private:
    void showDialog()
    {
        QWidget *owner =
            qobject_cast<QApplication *>(QCoreApplication::instance()) ? gui::globalDialogParent() : nullptr;
        // Widgets may be used just from the thread they live in, so a statement running elsewhere,
        // or in a process without a QApplication, goes on without a dialog.
        if (!owner || QThread::currentThread() != owner->thread())
            return;
        gui::ProgressSpec spec(QCoreApplication::translate("StatementEdits", "Выполнение запроса"), owner,
                               gui::ProgressSpec::Cancelable | gui::ProgressSpec::NoModalLoop);
        m_dialog = gui::ProgressElementFactory::makeDialog(spec);
        m_dialog->setProgressHandler(m_handler);
        // step() handles events in the middle of reading; modality keeps the user from working in
        // the other windows meanwhile.
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->show();
    }

    concurrent::ProgressHandlerPtr m_handler;
    QElapsedTimer m_clock;
    qint64 m_shownAt = 0;
    // Deletes itself once the handler finishes.
    QPointer<gui::ProgressElement> m_dialog;
};

// As SQL reads a condition: NULL and zero are false.
bool holds(const QVariant &value)
{
    // Text that is not a number converts to 0 and so counts as false.
    return !value.isNull() && value.toDouble() != 0;
}

} // namespace

StatementKind statementKind(const QString &sql)
{
    const QString word = firstWord(sql);
    if (word == QLatin1String("select") || word == QLatin1String("with"))
        return StatementKind::Select;
    if (word == QLatin1String("delete"))
        return StatementKind::Delete;
    if (word == QLatin1String("update"))
        return StatementKind::Update;
    return StatementKind::Other;
}

// `at` moves through the statement from left to right. From "update t set a = 1, b = f(2, 3) where
// c > 0" come table t, the pairs (a, 1) and (b, f(2, 3)), and the condition c > 0.
EditStatement parseEditStatement(const QString &sql)
{
    const StatementText text(sql);
    const int end = statementEnd(text);
    EditStatement statement;
    statement.kind = statementKind(sql);
    int at = 0;
    if (statement.kind == StatementKind::Delete) {
        text.expectWord(at, end, QStringLiteral("delete"));
        text.expectWord(at, end, QStringLiteral("from"));
    } else if (statement.kind == StatementKind::Update) {
        text.expectWord(at, end, QStringLiteral("update"));
    } else {
        refuse(QStringLiteral("Not a Delete or Update statement"));
    }
    statement.table = text.name(at, end, QStringLiteral("table"));
    const int bodyStart = at;
    // Located before the assignments are read, so that the last of them stops at the Where and
    // does not swallow it.
    const int where = text.findWord(QStringLiteral("where"), at, end);
    const int bodyEnd = where < 0 ? end : where;
    if (statement.kind == StatementKind::Update) {
        text.expectWord(at, bodyEnd, QStringLiteral("set"));
        // Commas inside a call such as f(2, 3) lie deeper than the top level and do not split an
        // assignment. Adding the body's end as a last separator lets the loop handle the final
        // assignment like the others.
        QVector<int> commas = text.findAll(QLatin1Char(','), at, bodyEnd);
        commas.append(bodyEnd);
        for (int comma : commas) {
            const QString column = text.name(at, comma, QStringLiteral("column to set"));
            at = text.skipSpace(at, comma);
            if (at >= comma || text.text()[at] != QLatin1Char('='))
                refuse(QStringLiteral("The statement sets %1 without '='").arg(column));
            const QString value = text.trimmed(at + 1, comma);
            if (value.isEmpty())
                refuse(QStringLiteral("The statement sets %1 to nothing").arg(column));
            statement.assignments.append({column, value});
            at = comma + 1;
        }
    } else if (text.skipSpace(at, bodyEnd) < bodyEnd) {
        // Between the table's name and the Where, or the end, a Delete may have just blanks and
        // comments; an alias, for example, is refused.
        refuse(QStringLiteral("Unexpected text after the table's name: %1").arg(text.trimmed(at, bodyEnd)));
    }
    if (where >= 0) {
        // 5 is the length of "where".
        statement.condition = text.trimmed(where + 5, end);
        if (statement.condition.isEmpty())
            refuse(QStringLiteral("The statement's Where has no condition"));
    }
    // The search begins behind the table's name, so a table called oid does not count, and neither
    // does a quoted name. prepare() decides whether the names found are acceptable.
    for (const char *rowId : {"rowid", "_rowid_", "oid"})
        if (text.mentions(QString::fromLatin1(rowId), bodyStart, end))
            statement.rowIdNames.append(QString::fromLatin1(rowId));
    return statement;
}

// Gives the number of features deleted or changed. Without a progress handler from the caller it
// makes one of its own, so the statement can still be cancelled from the dialog.
int runEditStatement(const QString &sql, const DataObjectList &tables, int dialectId,
                     const concurrent::ProgressHandlerPtr &progress)
{
    return callWithTrace([&] {
        PreparedEdit edit = prepare(sql, tables, dialectId);
        TransactionalTable &table = *edit.table;
        // Everything is decided before the table changes, so that a failing
        // expression or a cancel leaves it as it was and no edit changes what is read.
        QVector<FeaturePtr> gone;
        QVector<FeaturePtr> changed;
        // The whole table is read and the condition is tested here, feature by feature; the count
        // of the same query gives the progress its range.
        const norvia::dp::QuerySelectAll everyFeature(
            *norvia::dp::attributeNames<norvia::dp::AttributeDefinition>(table.tableSchema()));
        StatementProgress steps(progress ? progress : std::make_shared<concurrent::ProgressHandler>(),
                                table.count(everyFeature));
        norvia::dp::CursorPtr cursor = table.select(everyFeature);
        while (cursor && cursor->moveNext()) {
            steps.step();
            const FeaturePtr feature = cursor->item();
            // Features for which the condition is NULL or zero are left out, but a condition that
            // cannot be evaluated ends the statement.
            if (!feature || (edit.condition && !holds(evaluated(*edit.condition, *feature))))
                continue;
            if (edit.kind == StatementKind::Delete) {
                // Deleting needs the id alone, so no attribute values are kept in memory for the
                // features to go.
                gone.append(std::make_shared<norvia::dp::Feature>(table.tableSchema(), feature->id()));
                continue;
            }
            auto copy = std::make_shared<norvia::dp::Feature>(*feature);
            // Clears marks carried over from the feature read, before the new values are set on
            // the copy.
            copy->resetModified();
            for (const auto &value : edit.values) {
                // Evaluated on the feature as read, not on the copy, so assignments do not see
                // each other: with a = 1 and b = 2, "set a = b, b = a" swaps them.
                const QVariant result = evaluated(*value.second, *feature);
                // A typed null is stored as an empty QVariant, so NULL takes one form whatever
                // type the expression had.
                copy->setAttribute(value.first, result.isNull() ? QVariant() : result);
            }
            changed.append(copy);
        }
        norvia::dp::InMemorySequence sequence(edit.kind == StatementKind::Delete ? gone : changed);
        // From here on a cancel is no longer asked about, since step() is called just while
        // reading. A statement that matched nothing still gets here, with an empty sequence.
        if (edit.kind == StatementKind::Delete)
            table.deleteFeatures(sequence, erasingContext());
        else
            table.modifyFeatures(sequence, editingContext());
        // One of the two lists is empty, so the sum is the size of the one in use.
        return int(gone.size() + changed.size());
    });
}

QString checkEditStatement(const QString &sql, const DataObjectList &tables, int dialectId)
{
    try {
        // An empty answer means that the statement is acceptable. No feature is evaluated, so an
        // expression that fails on particular values shows up just when the statement runs.
        prepare(sql, tables, dialectId);
        return {};
    } catch (const std::exception &e) {
        // refuse() builds its message with toStdString, which gives UTF-8, so it is decoded the
        // same way.
        return QString::fromUtf8(e.what());
    }
}

} // namespace norvia::python::core::dp
