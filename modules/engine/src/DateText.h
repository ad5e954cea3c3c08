#pragma once
// Free-text dates: the candidates a text offers for each part of a date and
// time, and the choice of one date among them.

#include <QDate>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <utility>

namespace norvia::engine::detail {

enum DateRole { Day, Month, Year, Hour, Minute, Second, Millisecond, Weekday, RoleCount };

constexpr unsigned char Certain = 10;
constexpr unsigned char Likely = 5;
constexpr unsigned char Possible = 2;

// The (value, token index) pairs of the best priority one role got.
struct CandidateList
{
    QVarLengthArray<std::pair<int, int>, 8> items;
    unsigned char priority = 0;

    bool certain() const { return priority == Certain; }
    bool empty() const { return items.isEmpty(); }
    int first() const { return items.front().first; }
};

using Candidates = std::array<CandidateList, RoleCount>;

// Removes every candidate of that token, keeping the order of the rest.
void dropToken(CandidateList &list, int token);
// Two-digit years: below 70 in the 2000s, 70 to 99 in the 1900s; 100 to 999 gain 1000.
int adjustYear(int year);
// The date the day, month, year and weekday candidates make; parts no
// candidate gives come from today. May be invalid; drops candidates.
QDate resolveDate(Candidates &candidates);
// The candidates of a trimmed, lower-cased text.
Candidates dateCandidates(const QString &text);
// The date, time or date-time a text names, in the fixed text forms (empty
// for an invalid one). "now" and "today" read the clock.
QString stringToDateText(const QString &text);

} // namespace norvia::engine::detail
