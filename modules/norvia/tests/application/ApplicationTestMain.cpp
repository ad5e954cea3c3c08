// The test run's own main: the application object under test is the
// process's QApplication, in the run's isolated settings.

#include <norvia/app/NorviaApplication.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    const auto sandbox = norvia::testing::makeSandbox();
    if (!sandbox->isValid())
        return 2;
    norvia::testing::isolateRun(sandbox->path());
    NorviaApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
