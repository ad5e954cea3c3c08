/*
 * Recognises dates and times in free text without a fixed format. tokenize turns runs of digits
 * and the words after them into tokens weighted by the roles they could play, and candidatesOf
 * keeps the strongest tokens for each role. resolveDate then settles day, month and year by
 * elimination, by a named weekday and finally by text order. A candidate carries its token's
 * index, so a token used for one part can be withdrawn from the others. stringToDateText drives
 * these steps and decides whether the result is a date, a time or both.
 */
#include "DateText.h"

#include <norvia/engine/EngineConversions.h>

#include <QDateTime>
#include <QVector>

#include <algorithm>
#include <vector>

namespace norvia::engine::detail {

namespace {

// A number with a weight for each role it might play. Zero rules a role out, and a token may hold
// several roles until resolveDate decides.
struct Token
{
    quint32 value = 0;
    std::array<unsigned char, RoleCount> priority{};
};

// The abbreviation is compared as a prefix of a lower-cased word, so entries have to be in lower
// case.
struct Word
{
    QString abbreviation;
    DateRole role;
    int value;
};

const std::vector<Word> &wordTable()
{
    // Built once, on first use. addWord takes the first entry that matches, so a new abbreviation
    // must not be the beginning of a word with another meaning.
    static const std::vector<Word> table = [] {
        std::vector<Word> words;
        const auto add = [&](const char *text, DateRole role, int value) {
            words.push_back({QString::fromUtf8(text), role, value});
        };
        // May needs two Russian entries because the third letter changes with the grammatical
        // case.
        const std::pair<const char *, int> months[] = {
            {"jan", 1}, {"янв", 1}, {"мар", 3}, {"mar", 3}, {"май", 5}, {"мая", 5}, {"may", 5}, {"июл", 7},
            {"jul", 7}, {"авг", 8}, {"aug", 8}, {"окт", 10}, {"oct", 10}, {"дек", 12}, {"dec", 12}, {"apr", 4},
            {"апр", 4}, {"jun", 6}, {"июн", 6}, {"сен", 9}, {"sep", 9}, {"ноя", 11}, {"nov", 11}, {"feb", 2},
            {"фев", 2}};
        for (const auto &[text, value] : months)
            add(text, Month, value);
        const char *const weekdays[] = {"пн",  "вт",  "ср",  "чт",  "пт",  "сб",  "вс",  "пон", "вто", "сре", "чет", "пят",
                                        "суб", "вос", "mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        // The names come in three groups of seven, each starting on Monday, which gives QDate's
        // numbering: the second entry is 2 and the last, with index 20, is 7. New names must keep
        // whole groups, and the loop bound must follow.
        for (int i = 0; i < 21; ++i)
            add(weekdays[i], Weekday, i % 7 + 1);
        return words;
    }();
    return table;
}

Token certainToken(DateRole role, int value)
{
    Token token;
    token.value = quint32(value);
    token.priority[role] = Certain;
    return token;
}

bool holds(const Token &token, DateRole role, unsigned char priority) { return token.priority[role] == priority; }

// Milliseconds from the digits after the seconds: tenths, hundredths, thousandths, rounded beyond.
quint32 milliseconds(quint32 value, int digits, const QString &text)
{
    // The number of digits sets the scale, because value has lost its leading zeros: "5" is 500
    // ms, "05" is 50 and "005" is 5. Of longer runs four digits count: "1235" gives 1240 / 10 =
    // 124.
    switch (digits) {
    case 1:
        return value * 100;
    case 2:
        return value * 10;
    case 3:
        return value;
    default:
        return (text.left(4).toUInt() + 5) / 10;
    }
}

void addNumber(std::vector<Token> &tokens, const QString &digits, const QString &separator)
{
    bool ok = false;
    const quint32 value = digits.toUInt(&ok);
    // A run too large for 32 bits is dropped without a token.
    if (!ok)
        return;
    // Eight digits are read as year, month and day whatever surrounds them: 20240315 gives 2024, 3
    // and 15.
    if (digits.size() == 8) {
        tokens.push_back(certainToken(Year, int(value / 10000)));
        tokens.push_back(certainToken(Month, int(value / 100 % 100)));
        tokens.push_back(certainToken(Day, int(value % 100)));
        return;
    }
    Token token;
    token.value = value;
    // Points into the vector, so it must not be used after a push_back; the only one that follows
    // is the last statement.
    const Token *previous = tokens.empty() ? nullptr : &tokens.back();
    const auto earlierTime = [&] {
        return std::any_of(tokens.begin(), tokens.end(), [](const Token &t) {
            return t.priority[Hour] || t.priority[Minute] || t.priority[Second];
        });
    };
    bool placed = false;
    // separator is the text after the number, so a colon here means that more of the time follows.
    // In "10:20:30.5" this marks 10 as the hour and 20 as the minute. The block below makes 30 the
    // second, since it follows a minute, and 5 the milliseconds, 500.
    if (separator == QLatin1String(":")) {
        placed = true;
        if (!previous)
            token.priority[Hour] = Certain;
        else if (holds(*previous, Minute, Certain))
            token.priority[Second] = Certain;
        else if (holds(*previous, Hour, Certain))
            token.priority[Minute] = Certain;
        else if (!earlierTime())
            token.priority[Hour] = Certain;
        else
            placed = false;
    }
    if (!placed && previous) {
        placed = true;
        if (holds(*previous, Second, Certain)) {
            token.value = milliseconds(value, digits.size(), digits);
            token.priority[Millisecond] = Certain;
        } else if (digits.size() == 2 && holds(*previous, Minute, Certain)) {
            token.priority[Second] = Certain;
        } else if (digits.size() >= 3) {
            token.priority[Year] = Certain;
        } else {
            placed = false;
        }
    }
    if (!placed) {
        // Without help from its neighbours a number is judged by range. 1 to 12 may be day or
        // month, 13 to 31 a day, both less likely a year; 0 and numbers above 31 can only be a
        // year.
        if (value >= 1 && value <= 12) {
            token.priority[Day] = Likely;
            token.priority[Month] = Likely;
            token.priority[Year] = Possible;
        } else if (value >= 13 && value <= 31) {
            token.priority[Day] = Likely;
            token.priority[Year] = Possible;
        } else {
            token.priority[Year] = Certain;
        }
    }
    tokens.push_back(token);
}

void addWord(std::vector<Token> &tokens, const QString &separator)
{
    QString word;
    // Only letters are kept, so dots, commas and spaces around a name do not matter: ". марта"
    // becomes "марта", matches "мар" and adds month 3. An unknown word adds nothing.
    for (const QChar c : separator)
        if (c.isLetter())
            word += c.toLower();
    if (word.isEmpty())
        return;
    for (const Word &entry : wordTable())
        if (word.startsWith(entry.abbreviation)) {
            tokens.push_back(certainToken(entry.role, entry.value));
            return;
        }
}

std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    int i = 0;
    // Text before the first digit gives no token, so a word counts only when it follows a number.
    while (i < text.size() && !text.at(i).isDigit())
        ++i;
    while (i < text.size()) {
        QString digits;
        // Digits of other scripts are rewritten as 0 to 9, since toUInt reads only those.
        for (; i < text.size() && text.at(i).isDigit(); ++i)
            digits += QChar('0' + text.at(i).digitValue());
        const int begin = i;
        while (i < text.size() && !text.at(i).isDigit())
            ++i;
        const QString separator = text.mid(begin, i - begin).trimmed();
        // The number goes in before the word that follows it, so that word's token is the previous
        // one when the next number is weighed.
        addNumber(tokens, digits, separator);
        addWord(tokens, separator);
    }
    return tokens;
}

Candidates candidatesOf(const std::vector<Token> &tokens)
{
    Candidates lists;
    for (int role = 0; role < RoleCount; ++role) {
        CandidateList &list = lists[size_t(role)];
        for (int t = 0; t < int(tokens.size()); ++t) {
            const unsigned char p = tokens[size_t(t)].priority[size_t(role)];
            // A stronger token replaces the weaker ones collected so far, and equal ones are added
            // in text order. The first certain token ends the search, so in "2024-03-15" the year
            // list holds 2024 alone although 3 and 15 were possible years.
            if (p > list.priority) {
                list.items.clear();
                list.priority = p;
                list.items.append({int(tokens[size_t(t)].value), t});
            } else if (p != 0 && p == list.priority) {
                list.items.append({int(tokens[size_t(t)].value), t});
            }
            if (p == Certain)
                break;
        }
    }
    return lists;
}

} // namespace

// Keeps the order of the remaining candidates, which the final fallback in resolveDate relies on,
// and leaves the list's priority alone.
void dropToken(CandidateList &list, int token)
{
    auto end = std::remove_if(list.items.begin(), list.items.end(), [&](const auto &c) { return c.second == token; });
    list.items.resize(int(end - list.items.begin()));
}

int adjustYear(int year)
{
    // Two-digit years fall in 1970 to 2069: 69 becomes 2069 and 70 becomes 1970. Three digits gain
    // a thousand, so 998 becomes 1998.
    if (year < 70)
        return year + 2000;
    if (year < 100)
        return year + 1900;
    if (year < 1000)
        return year + 1000;
    return year;
}

QDate resolveDate(Candidates &c)
{
    CandidateList &days = c[Day];
    CandidateList &months = c[Month];
    CandidateList &years = c[Year];
    // An unset year is -1 because 0 is a real value, "00" meaning 2000; day and month can use 0.
    int y = -1;
    int m = 0;
    int d = 0;
    if (days.empty() || months.empty() || years.empty()) {
        const QDate today = QDate::currentDate();
        if (days.empty())
            d = today.day();
        if (months.empty())
            m = today.month();
        if (years.empty())
            y = today.year();
    }
    // Single candidates settle a part and take their token from the others.
    for (bool again = true; again;) {
        again = false;
        if (d == 0 && days.items.size() == 1) {
            d = days.first();
            dropToken(years, days.items.front().second);
            dropToken(months, days.items.front().second);
            if (!days.certain()) {
                again = true;
                continue;
            }
        }
        if (m == 0 && months.items.size() == 1) {
            m = months.first();
            dropToken(years, months.items.front().second);
            dropToken(days, months.items.front().second);
            if (!months.certain()) {
                again = true;
                continue;
            }
        }
        if (y == -1 && years.items.size() == 1) {
            y = years.first();
            dropToken(months, years.items.front().second);
            dropToken(days, years.items.front().second);
            if (!years.certain())
                again = true;
        }
    }
    if (y != -1 && m != 0 && d != 0)
        return QDate(adjustYear(y), m, d);

    // With several days possible, a named weekday decides by trying the combinations. "05.06.2024
    // mon" gives 6 May, as 5 May 2024 was a Sunday; without the weekday the text order below gives
    // 5 June.
    if (d == 0 && c[Weekday].certain()) {
        const int wanted = c[Weekday].empty() ? 0 : c[Weekday].first();
        QVector<int> yearValues;
        QVector<int> monthValues;
        if (y != -1)
            yearValues.append(y);
        else
            for (const auto &item : years.items)
                yearValues.append(item.first);
        if (m != 0)
            monthValues.append(m);
        else
            for (const auto &item : months.items)
                monthValues.append(item.first);
        for (const int yearValue : yearValues) {
            for (const int monthValue : monthValues) {
                bool monthEnds = false;
                for (const auto &item : days.items) {
                    const QDate date(adjustYear(yearValue), monthValue, item.first);
                    if (!date.isValid()) {
                        monthEnds = true;
                        break;
                    }
                    if (date.dayOfWeek() == wanted)
                        return date;
                }
                if (monthEnds && y != -1 && m != 0)
                    goto searched;
            }
        }
    }
searched:
    // What is still open is taken in text order as day, month, year, with each token used once:
    // "05.06.07" becomes 5 June 2007.
    if (d == 0 && !days.empty()) {
        d = days.first();
        if (m == 0)
            dropToken(months, days.items.front().second);
        if (y == -1)
            dropToken(years, days.items.front().second);
        if (m == 0 && !months.empty()) {
            m = months.first();
            if (y == -1)
                dropToken(years, months.items.front().second);
        }
    } else if (m == 0 && !months.empty()) {
        m = months.first();
        if (y == -1)
            dropToken(years, months.items.front().second);
    }
    if (y == -1 && !years.empty())
        y = years.first();
    // Elimination may have emptied a list that had candidates at the start. In "15.03" both
    // numbers were possible years, but day and month used them up, so the current year is filled
    // in.
    if (days.empty() || months.empty() || years.empty()) {
        const QDate today = QDate::currentDate();
        if (days.empty())
            d = today.day();
        if (months.empty())
            m = today.month();
        if (years.empty())
            y = today.year();
    }
    return QDate(adjustYear(y), m, d);
}

Candidates dateCandidates(const QString &text) { return candidatesOf(tokenize(text)); }

QString stringToDateText(const QString &input)
{
    const QString text = input.trimmed().toLower();
    if (text == QLatin1String("now"))
        return toString(QDateTime::currentDateTime());
    if (text == QLatin1String("today"))
        return toString(QDate::currentDate());
    Candidates lists = dateCandidates(text);
    const bool hasTime = !lists[Hour].empty() || !lists[Minute].empty() || !lists[Second].empty()
                         || !lists[Millisecond].empty();
    if (!hasTime)
        return toString(resolveDate(lists));
    // Parts of the time that were not found count as zero.
    const auto firstOf = [&](DateRole role) { return lists[role].empty() ? 0 : lists[role].first(); };
    const QTime time(firstOf(Hour), firstOf(Minute), firstOf(Second), firstOf(Millisecond));
    const bool hasDate = !lists[Day].empty() || !lists[Month].empty() || !lists[Year].empty()
                         || !lists[Weekday].empty();
    // Has to be decided before resolveDate, which fills missing parts from today and would turn a
    // plain time into a date-time.
    if (!hasDate)
        return toString(time);
    const QDate date = resolveDate(lists);
    // One impossible half, such as hour 25 or 31 February, discards the whole value and gives a
    // null string.
    if (!date.isValid() || !time.isValid())
        return QString();
    return toString(QDateTime(date, time));
}

} // namespace norvia::engine::detail
