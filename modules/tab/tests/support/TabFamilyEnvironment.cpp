// Registers the TAB family once per test program, before any test runs.

#include <norvia/tab/TabFamily.h>

#include <gtest/gtest.h>

namespace {

class TabFamilyEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { norvia::tab::registerTabFamily(); }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new TabFamilyEnvironment);

} // namespace
