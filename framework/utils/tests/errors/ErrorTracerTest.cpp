/*
 * Throws plain, foreign and nested exceptions and checks the list of messages the tracer makes of
 * them, then how such a list is turned into HTML. The throwing tests go through one helper that
 * asks for the trace while the exception is still being handled.
 */
#include "norvia/utils/ErrorTracer.h"
#include "norvia/utils/Exceptions.h"

#include <gtest/gtest.h>

#include <exception>

using norvia::ErrorTracer;

namespace {

// The trace is taken inside the handler because the tracer gets no argument and has to find the
// current exception itself. A thrower that returns normally yields a marker text.
QStringList traceOf(const std::function<void()> &thrower)
{
    try {
        thrower();
    } catch (...) {
        return ErrorTracer::traceFatalError();
    }
    return {QStringLiteral("nothing thrown")};
}

} // namespace

TEST(ErrorTracer, ChainOutermostFirst)
{
    const QStringList chain = traceOf([] {
        try {
            try {
                throw norvia::err::FileError(QStringLiteral("Файл 'a.map' повреждён"));
            } catch (...) {
                // throw_with_nested attaches the exception being handled, so each level has to be
                // added inside a catch block.
                std::throw_with_nested(std::runtime_error("reading the map"));
            }
        } catch (...) {
            std::throw_with_nested(norvia::err::OperationAborted("opening the table"));
        }
    });
    EXPECT_EQ(chain, (QStringList{"opening the table", "reading the map", "Файл 'a.map' повреждён"}));
}

TEST(ErrorTracer, ForeignExceptionsAndNoException)
{
    EXPECT_EQ(traceOf([] { throw 42; }).size(), 1);
    EXPECT_EQ(traceOf([] { throw std::logic_error("single"); }), QStringList{"single"});
    // A nested exception that is not a standard one still counts as a level.
    const QStringList chain = traceOf([] {
        try {
            throw 42;
        } catch (...) {
            std::throw_with_nested(std::invalid_argument("outer"));
        }
    });
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(chain[0], "outer");
    // No handler is active here, so there is no current exception to trace.
    EXPECT_TRUE(ErrorTracer::traceFatalError().isEmpty());
}

TEST(ErrorTracer, HtmlEscapesEachMessage)
{
    EXPECT_EQ(ErrorTracer::errorListAsHtml({"a < b", "x & y"}), "a &lt; b<br/>x &amp; y");
    EXPECT_EQ(ErrorTracer::errorListAsHtml({}), "");
}
