/*
 * Checks the logging macros by capturing what they send: level, text and source position for both
 * call forms, then nested captures and a record from another thread.
 */
#include "norvia/Logger.h"

#include <gtest/gtest.h>

#include <thread>

using norvia::log::Level;
using norvia::log::LogCapture;

TEST(Logger, RecordsCarryLevelFileLineAndSignature)
{
    LogCapture capture;
    // The warning must stay on the line right after this one, or the expected number is wrong.
    const int line = __LINE__ + 1;
    LOG_WARNING("value %d of %s", 42, "x");
    LOG_TRACE() << "trace" << 7;
    LOG_ERROR() << "bad";

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].level, Level::Warning);
    EXPECT_EQ(records[0].message, "value 42 of x");
    EXPECT_TRUE(records[0].file.endsWith("LoggerTest.cpp"));
    EXPECT_EQ(records[0].line, line);
    EXPECT_TRUE(records[0].function.contains("TestBody")) << records[0].function.toStdString();
    EXPECT_EQ(records[1].level, Level::Trace);
    EXPECT_EQ(records[1].message, "trace 7");
    EXPECT_EQ(records[2].level, Level::Error);
}

TEST(Logger, NestedCaptureRestoresOuterAndCollectsFromThreads)
{
    LogCapture outer;
    {
        // Made without forward, the inner capture keeps the thread's record to itself, which the
        // last check on outer relies on.
        LogCapture inner;
        std::thread t([] { LOG_INFO("from thread"); });
        t.join();
        EXPECT_TRUE(inner.contains(Level::Info, "from thread"));
    }
    LOG_DEBUG("after");
    EXPECT_EQ(outer.messages(Level::Debug), QStringList{"after"});
    EXPECT_FALSE(outer.contains(Level::Info, "from thread"));
}
