/*
 * Translates SQL LIKE patterns and globs into the text of a regular expression. Both translators
 * walk the pattern once, turn wildcards into regex pieces and escape ordinary characters, then
 * wrap the body so that it has to match a whole text. They only build strings; compiling the
 * result is up to the caller.
 */
#include <norvia/utils/WildcardPatterns.h>

#include <QRegularExpression>

namespace norvia::utils {

namespace {

// (?s) lets a dot match a line break too, and \z, unlike $, does not accept the place before a
// final line break.
QString anchored(const QString &body) { return QStringLiteral("(?s)\\A(?:") + body + QStringLiteral(")\\z"); }

QString literal(QChar c) { return QRegularExpression::escape(QString(c)); }

} // namespace

QString likeToRegular(const QString &pattern, QChar escape)
{
    QString body;
    body.reserve(pattern.size() * 2);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // An escape at the very end has nothing to protect and goes on to the tests below, so a!
        // with escape ! matches the text a!. A null escape turns escaping off.
        if (!escape.isNull() && c == escape && i + 1 < pattern.size())
            body += literal(pattern.at(++i));
        else if (c == QLatin1Char('%'))
            body += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            body += QLatin1Char('.');
        else
            body += literal(c);
    }
    return anchored(body);
}

QString globToRegular(const QString &pattern)
{
    QString body;
    body.reserve(pattern.size() * 2);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            body += QStringLiteral(".*");
        } else if (c == QLatin1Char('?')) {
            body += QLatin1Char('.');
        } else if (c == QLatin1Char('[')) {
            int j = i + 1;
            const bool negated = j < pattern.size() && pattern.at(j) == QLatin1Char('^');
            if (negated)
                ++j;
            const int first = j;
            // A ] right after [ or [^ is a member, not the end: []x] holds ] and x.
            if (j < pattern.size() && pattern.at(j) == QLatin1Char(']'))
                ++j;
            while (j < pattern.size() && pattern.at(j) != QLatin1Char(']'))
                ++j;
            // Without a closing ] the [ stands for itself, and the scan resumes just after it, so
            // later wildcards still count.
            if (j >= pattern.size()) {
                body += literal(c);
                continue;
            }
            QString set = negated ? QStringLiteral("[^") : QStringLiteral("[");
            for (int k = first; k < j; ++k) {
                const QChar m = pattern.at(k);
                // A dash makes a range only between two members. Members go in as hex codes, so
                // none has a special meaning: [a-] becomes [\x{61}\x{2d}].
                const bool range = m == QLatin1Char('-') && k > first && k + 1 < j;
                set += range ? QString(m) : QStringLiteral("\\x{%1}").arg(m.unicode(), 0, 16);
            }
            body += set + QLatin1Char(']');
            i = j;
        } else {
            body += literal(c);
        }
    }
    return anchored(body);
}

} // namespace norvia::utils
