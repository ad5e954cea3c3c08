/*
 * Provides arithmetic SQL functions and two weighted-average aggregates. The scalar functions run
 * inside guarded, convert their arguments, mostly answer NULL when one is not a number, and report
 * an impossible calculation as an SQL error. Some keep a separate path for integer arguments, so
 * that 64-bit values do not lose digits as doubles. The aggregates hold their state in memory
 * SQLite provides per group: step adds a row and final turns the state into the result.
 */
#include <norvia/engine/EngineFunctions.h>

#include "FunctionGuard.h"

#include <norvia/engine/EngineConversions.h>
#include <norvia/utils/Numbers.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace norvia::engine {

using detail::guarded;
using detail::resultError;

namespace {

// 2^63: a double at or beyond it (or below -2^63) has no 64-bit integer.
constexpr double Int64Bound = 9223372036854775808.0;

// The bounds differ because -2^63 is a valid 64-bit integer and 2^63 is not. NaN fails both
// comparisons and is refused as well.
bool fitsInt64(double x) { return x >= -Int64Bound && x < Int64Bound; }

bool bothIntegers(sqlite3_value **argv)
{
    // Goes by the stored type, so the text '5' takes the floating-point path.
    return sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER;
}

// Both arguments as doubles; false when either is not a number.
bool twoDoubles(sqlite3_value **argv, double &a, double &b)
{
    bool okA = false;
    bool okB = false;
    a = toDouble(argv[0], &okA);
    b = toDouble(argv[1], &okB);
    return okA && okB;
}

// SQLite hands this out as zero-filled memory and runs no constructor, so the type must stay plain
// and all zeros must be a valid empty state. The same holds for RunningMean.
struct WeightedSum
{
    double sum;
    double weights;
};

struct RunningMean
{
    double mean;
    double weights;
    // Set once the accumulated weight hits zero and never cleared again.
    unsigned char zeroed;
};

// The row's (value, weight), the weight read first; false when either is not a number.
bool weightedRow(sqlite3_value **argv, double &value, double &weight)
{
    bool ok = false;
    weight = toDouble(argv[1], &ok);
    if (!ok)
        return false;
    value = toDouble(argv[0], &ok);
    return ok;
}

} // namespace

void WtAvg::step(sqlite3_context *context, int, sqlite3_value **argv)
{
    auto *state = static_cast<WeightedSum *>(sqlite3_aggregate_context(context, sizeof(WeightedSum)));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    double value = 0;
    double weight = 0;
    // A row with a non-number in either column is skipped and does not fail the aggregate.
    if (!weightedRow(argv, value, weight))
        return;
    state->sum += value * weight;
    state->weights += weight;
}

void WtAvg::final(sqlite3_context *context)
{
    // A size of 0 asks for existing state without creating any, so a group for which step never
    // ran gives null here and NULL as the result. If rows came but their weights add up to 0, the
    // result is an error.
    const auto *state = static_cast<WeightedSum *>(sqlite3_aggregate_context(context, 0));
    if (!state)
        sqlite3_result_null(context);
    else if (state->weights == 0)
        resultError(context, "Division by zero");
    else
        sqlite3_result_double(context, state->sum / state->weights);
}

void WtAvgSafe::step(sqlite3_context *context, int, sqlite3_value **argv)
{
    auto *state = static_cast<RunningMean *>(sqlite3_aggregate_context(context, sizeof(RunningMean)));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // Later rows cannot repair a zero total: weights 1, -1, 2 end in an error here, while WtAvg
    // divides by the final total of 2.
    if (state->zeroed)
        return;
    double value = 0;
    double weight = 0;
    if (!weightedRow(argv, value, weight))
        return;
    state->weights += weight;
    // The mean moves towards each value by that row's share of the weight so far, which avoids a
    // growing sum. Value 10 with weight 1 and then 20 with weight 3 gives 10, then 10 + 10 * 3 / 4
    // = 17.5. The division is why a zero total is caught first.
    if (state->weights == 0)
        state->zeroed = 1;
    else
        state->mean += (value - state->mean) * weight / state->weights;
}

void WtAvgSafe::final(sqlite3_context *context)
{
    const auto *state = static_cast<RunningMean *>(sqlite3_aggregate_context(context, 0));
    if (!state)
        sqlite3_result_null(context);
    else if (state->zeroed)
        resultError(context, "Division by zero");
    else
        sqlite3_result_double(context, state->mean);
}

void xorLogical(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        bool a = false;
        bool b = false;
        if (bothIntegers(argv)) {
            a = sqlite3_value_int64(argv[0]) != 0;
            b = sqlite3_value_int64(argv[1]) != 0;
        } else {
            double x = 0;
            double y = 0;
            if (!twoDoubles(argv, x, y)) {
                sqlite3_result_null(context);
                return;
            }
            a = x != 0;
            b = y != 0;
        }
        sqlite3_result_int(context, a != b ? 1 : 0);
    });
}

// Integers are compared as doubles too, so 3 and 5 give 3.0, and integers beyond 2^53 may lose
// their last digits.
void minimum(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        double a = 0;
        double b = 0;
        if (!twoDoubles(argv, a, b))
            sqlite3_result_null(context);
        else
            sqlite3_result_double(context, b < a ? b : a);
    });
}

void maximum(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        double a = 0;
        double b = 0;
        if (!twoDoubles(argv, a, b))
            sqlite3_result_null(context);
        else
            sqlite3_result_double(context, b > a ? b : a);
    });
}

void sign(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        bool ok = false;
        const double x = toDouble(argv[0], &ok);
        if (!ok)
            sqlite3_result_null(context);
        else
            sqlite3_result_int(context, x > 0 ? 1 : (x < 0 ? -1 : 0));
    });
}

void divide(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        double a = 0;
        double b = 0;
        if (!twoDoubles(argv, a, b)) {
            sqlite3_result_null(context);
            return;
        }
        const double q = a / b;
        // Checking the quotient covers x / 0 and 0 / 0 together. A quotient too large for a double
        // ends in the same message.
        if (!std::isfinite(q))
            resultError(context, "Division by zero");
        else
            sqlite3_result_double(context, q);
    });
}

// Two integers are divided exactly in 64 bits with the fraction cut off, so -7 and 2 give -3.
// Other numbers are divided as doubles and rounded down, so -7.0 and 2 give -4.
void quotient(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (bothIntegers(argv)) {
            const qint64 a = sqlite3_value_int64(argv[0]);
            const qint64 b = sqlite3_value_int64(argv[1]);
            if (b == 0)
                resultError(context, "Division by zero");
            else if (b == -1 && a == std::numeric_limits<qint64>::min())
                resultError(context, "Integer overflow");
            else
                sqlite3_result_int64(context, a / b);
            return;
        }
        double a = 0;
        double b = 0;
        if (!twoDoubles(argv, a, b)) {
            sqlite3_result_null(context);
            return;
        }
        const double q = a / b;
        if (!std::isfinite(q))
            resultError(context, "Division by zero");
        else if (!fitsInt64(q))
            resultError(context, "Integer overflow");
        else
            sqlite3_result_int64(context, qint64(std::floor(q)));
    });
}

void modulo(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (bothIntegers(argv)) {
            const qint64 a = sqlite3_value_int64(argv[0]);
            const qint64 b = sqlite3_value_int64(argv[1]);
            if (b == 0)
                resultError(context, "Division by zero");
            else
                sqlite3_result_int64(context, b == -1 ? 0 : a % b); // INT64_MIN % -1 traps
            return;
        }
        double a = 0;
        double b = 0;
        if (!twoDoubles(argv, a, b)) {
            sqlite3_result_null(context);
            return;
        }
        // The remainder takes the sign of the first argument, as on the integer path: -7 and 3
        // give -1, -7.5 and 2 give -1.5. A zero divisor yields NaN and is caught below.
        const double r = std::fmod(a, b);
        if (!std::isfinite(r))
            resultError(context, "Division by zero");
        else
            sqlite3_result_double(context, r);
    });
}

void power(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        bool okBase = false;
        bool okExponent = false;
        const double base = toDouble(argv[0], &okBase);
        const double exponent = sqlite3_value_type(argv[1]) == SQLITE_INTEGER
                                    ? double(toInt64(argv[1], &okExponent))
                                    : toDouble(argv[1], &okExponent);
        if (!okBase || !okExponent) {
            sqlite3_result_null(context);
            return;
        }
        const double p = std::pow(base, exponent);
        // Besides real overflow this catches 0 to a negative power, which is infinite, and a
        // negative base with a fractional exponent, which is NaN.
        if (!std::isfinite(p))
            resultError(context, "Power overflow");
        else
            sqlite3_result_double(context, p);
    });
}

void truncate(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        bool ok = false;
        // The conversion is the whole calculation, so how a fraction or an out-of-range value is
        // treated is settled in toInt64.
        const qint64 n = toInt64(argv[0], &ok);
        if (!ok)
            sqlite3_result_null(context);
        else
            sqlite3_result_int64(context, n);
    });
}

void floor(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        // Integers are returned untouched, since a detour through double would alter values such
        // as 2^53 + 1.
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
            sqlite3_result_int64(context, sqlite3_value_int64(argv[0]));
            return;
        }
        bool ok = false;
        const double x = toDouble(argv[0], &ok);
        if (!ok) {
            sqlite3_result_null(context);
            return;
        }
        // The std:: prefix is needed because floor alone names the SQL function in this namespace.
        const double f = std::floor(x);
        if (!fitsInt64(f))
            resultError(context, "Integer overflow");
        else
            sqlite3_result_int64(context, qint64(f));
    });
}

void sqrt(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        bool ok = false;
        const double x = toDouble(argv[0], &ok);
        // Written as a negated comparison so that NaN is refused too. A non-number is an error
        // here, not NULL.
        if (!ok || !(x >= 0))
            resultError(context, "Square root from negative value");
        else
            sqlite3_result_double(context, std::sqrt(x));
    });
}

void roundTo(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        double x = 0;
        double step = 0;
        if (!twoDoubles(argv, x, step))
            sqlite3_result_null(context);
        else
            sqlite3_result_double(context, step == 0 ? std::round(x) : std::round(x / step) * step);
    });
}

void roundBy(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    guarded(context, [&] {
        bool ok = false;
        const double x = toDouble(argv[0], &ok);
        int digits = 0;
        // Reuses ok, so a bad digit count gives NULL just like a bad number. With one argument the
        // count stays 0.
        if (ok && argc > 1)
            digits = int(toInt64(argv[1], &ok));
        if (!ok)
            sqlite3_result_null(context);
        else
            sqlite3_result_double(context, utils::getRound(x, digits));
    });
}

} // namespace norvia::engine
