#pragma once
// The fixture of tests that start the program on a display of their own:
// skipped, naming what to install, where Xvfb, xdotool or their helpers
// are missing.

#include <norvia/testing/XvfbSession.h>

#include <gtest/gtest.h>

namespace norvia::testing {

class XvfbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QStringList missing = XvfbSession::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    }
};

} // namespace norvia::testing
