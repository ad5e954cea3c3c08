#pragma once
// A scripted Oracle for tests: statement texts (exact, or a pattern) answer
// columns and rows, a count of affected rows, or an ORA error. Every
// connection, text, bind (at execute), commit, rollback and a DDL
// statement's implicit commit is recorded in order, from any thread. An
// unscripted statement fails with "ORA-00942: table or view does not exist".

#include <norvia/ora/Client.h>

#include <QMutex>
#include <QRegularExpression>

namespace norvia::ora::testing {

class FakeOraBackend : public Backend, public std::enable_shared_from_this<FakeOraBackend>
{
public:
    struct Event
    {
        enum Kind { Connect, Execute, Bind, Commit, Rollback, ImplicitCommit };
        Kind kind;
        // Connect: the connect string; Execute: the text; Bind: the name.
        QString text;
        BindType type = BindType::Text;
        Value value;
    };
    struct Login
    {
        QString connectString;
        QString user;
        QString password;
    };

    // A column of a scripted answer.
    static Column column(const QString &name, int type, const QString &sqlType = QString(), int size = 0,
                         int precision = 0, int scale = 0, unsigned properties = 0);
    // A value in constructor notation: "SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)".
    static Value object(const QString &notation);

    // Later scripts win over earlier ones for the same text.
    void answer(const QString &sql, QVector<Column> columns, QVector<QVector<Value>> rows = {});
    void answerPattern(const QString &pattern, QVector<Column> columns, QVector<QVector<Value>> rows = {});
    // A statement without rows that affects `count` rows.
    void affect(const QString &sql, quint64 count);
    void affectPattern(const QString &pattern, quint64 count);
    void fail(const QString &sql, const QString &oraText);
    void failPattern(const QString &pattern, const QString &oraText);
    // Connections fail with the text (ORA-01017 for a wrong password, say); empty lets them in.
    void refuseLogins(const QString &oraText) { m_refusal = oraText; }
    void setServerVersion(const QString &version) { m_version = version; }

    QVector<Event> events() const;
    // The executed texts, in order.
    QStringList statements() const;
    QVector<Login> logins() const;
    int environmentStarts() const { return m_starts; }
    int environmentCleanups() const { return m_cleanups; }

    void startEnvironment() override { ++m_starts; }
    void cleanupEnvironment() override { ++m_cleanups; }
    std::shared_ptr<Session> connect(const QString &connectString, const QString &user,
                                     const QString &password) override;

private:
    class FakeSession;
    struct Script
    {
        QString exact;
        QRegularExpression pattern;
        QString error;
        std::shared_ptr<const ResultData> result;
        quint64 affected = 0;
        bool matches(const QString &sql) const;
    };
    ExecResult run(const QString &sql, const QVector<Bind> &binds);
    void record(Event event);

    mutable QMutex m_mutex;
    QVector<Script> m_scripts;
    QVector<Event> m_events;
    QVector<Login> m_logins;
    QString m_refusal;
    QString m_version = QStringLiteral("Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production");
    int m_starts = 0;
    int m_cleanups = 0;
};

} // namespace norvia::ora::testing
