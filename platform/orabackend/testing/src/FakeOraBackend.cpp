/*
 * Answers statements from a list of scripts and keeps a log of what it was asked. The scripting
 * calls append to the list; a session made by connect hands its statements to run, which logs the
 * text and binds before it searches the scripts, so a failed statement is in the log too. One
 * non-recursive mutex guards scripts, log and logins, so a method holding it must not call another
 * that locks it. A shared_ptr must own the backend before connect is called, since the session
 * takes a share of it.
 */
#include <norvia/ora/testing/FakeOraBackend.h>

#include <QMutexLocker>

namespace norvia::ora::testing {

namespace {

bool isDdl(const QString &sql)
{
    // Only the first word counts, after optional white space; the word boundary keeps a longer
    // word such as "created" from passing as "create".
    static const QRegularExpression ddl(QStringLiteral("^\\s*(create|drop|alter|truncate|grant|revoke|rename)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch();
}

} // namespace

// Holds no state but its share of the backend, so scripts added after the login still apply and
// the backend outlives its sessions.
class FakeOraBackend::FakeSession : public Session
{
public:
    explicit FakeSession(std::shared_ptr<FakeOraBackend> owner) : m_owner(std::move(owner)) {}

    ExecResult execute(const QString &sql, const QVector<Bind> &binds) override { return m_owner->run(sql, binds); }
    void commit() override { m_owner->record({Event::Commit, QString(), BindType::Text, {}}); }
    void rollback() override { m_owner->record({Event::Rollback, QString(), BindType::Text, {}}); }
    QString serverVersion() const override
    {
        QMutexLocker lock(&m_owner->m_mutex);
        return m_owner->m_version;
    }

private:
    std::shared_ptr<FakeOraBackend> m_owner;
};

Column FakeOraBackend::column(const QString &name, int type, const QString &sqlType, int size, int precision,
                              int scale, unsigned properties)
{
    return Column{name, type, sqlType, size, precision, scale, properties};
}

Value FakeOraBackend::object(const QString &notation)
{
    return Object::fromText(notation);
}

bool FakeOraBackend::Script::matches(const QString &sql) const
{
    // A null exact text marks a pattern script. Patterns are searched for, not anchored: "from g"
    // would also match "select a from gx".
    if (!exact.isNull())
        return exact == sql;
    return pattern.match(sql).hasMatch();
}

void FakeOraBackend::answer(const QString &sql, QVector<Column> columns, QVector<QVector<Value>> rows)
{
    QMutexLocker lock(&m_mutex);
    // The result is set even when there are no rows; that is how run tells an empty query answer
    // from a statement that only affects rows.
    m_scripts.append(Script{sql, {}, {}, std::make_shared<ResultData>(ResultData{std::move(columns), std::move(rows)}), 0});
}

void FakeOraBackend::answerPattern(const QString &pattern, QVector<Column> columns, QVector<QVector<Value>> rows)
{
    QMutexLocker lock(&m_mutex);
    // With this option a dot also matches line breaks, so ".*" can span a statement written over
    // several lines.
    m_scripts.append(Script{QString(), QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption), {},
                            std::make_shared<ResultData>(ResultData{std::move(columns), std::move(rows)}), 0});
}

void FakeOraBackend::affect(const QString &sql, quint64 count)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.append(Script{sql, {}, {}, nullptr, count});
}

void FakeOraBackend::affectPattern(const QString &pattern, quint64 count)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.append(Script{QString(), QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption), {},
                            nullptr, count});
}

void FakeOraBackend::fail(const QString &sql, const QString &oraText)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.append(Script{sql, {}, oraText, nullptr, 0});
}

void FakeOraBackend::failPattern(const QString &pattern, const QString &oraText)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.append(Script{QString(), QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption),
                            oraText, nullptr, 0});
}

QVector<FakeOraBackend::Event> FakeOraBackend::events() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

QStringList FakeOraBackend::statements() const
{
    QStringList texts;
    // events() takes the lock and returns a copy; locking here as well would deadlock.
    for (const Event &e : events())
        if (e.kind == Event::Execute)
            texts << e.text;
    return texts;
}

QVector<FakeOraBackend::Login> FakeOraBackend::logins() const
{
    QMutexLocker lock(&m_mutex);
    return m_logins;
}

std::shared_ptr<Session> FakeOraBackend::connect(const QString &connectString, const QString &user,
                                                 const QString &password)
{
    QString refusal;
    {
        QMutexLocker lock(&m_mutex);
        // The attempt is logged before the refusal is thrown, so tests can see refused logins too.
        m_logins.append(Login{connectString, user, password});
        m_events.append(Event{Event::Connect, connectString, BindType::Text, {}});
        refusal = m_refusal;
    }
    if (!refusal.isEmpty())
        throw Exception(refusal);
    return std::make_shared<FakeSession>(shared_from_this());
}

void FakeOraBackend::record(Event event)
{
    QMutexLocker lock(&m_mutex);
    m_events.append(std::move(event));
}

ExecResult FakeOraBackend::run(const QString &sql, const QVector<Bind> &binds)
{
    QMutexLocker lock(&m_mutex);
    m_events.append(Event{Event::Execute, sql, BindType::Text, {}});
    // The holder's value is copied now, so later changes to it do not reach the log. A bind
    // without a holder is logged with a default Value.
    for (const Bind &b : binds)
        m_events.append(Event{Event::Bind, b.name, b.type, b.value ? *b.value : Value()});
    const bool ddl = isDdl(sql);
    // Oracle commits before it runs DDL, so this commit is logged even if the statement then
    // fails.
    if (ddl)
        m_events.append(Event{Event::ImplicitCommit, QString(), BindType::Text, {}});
    // Searching from the end lets a test override an earlier script: an answer followed by a fail
    // for the same text gives the error.
    for (int i = m_scripts.size() - 1; i >= 0; --i) {
        const Script &script = m_scripts.at(i);
        if (!script.matches(sql))
            continue;
        if (!script.error.isEmpty())
            throw Exception(script.error);
        // The second commit follows successful DDL only; a scripted error has already left the
        // method.
        if (ddl)
            m_events.append(Event{Event::ImplicitCommit, QString(), BindType::Text, {}});
        // A query reports its number of rows as the count, so two scripted rows give 2.
        return ExecResult{script.result, script.result ? quint64(script.result->rows.size()) : script.affected};
    }
    throw Exception(QStringLiteral("ORA-00942: table or view does not exist"));
}

} // namespace norvia::ora::testing
