// The typed settings as scripts reach them through the running Gui.

#include <norvia/Gui.h>
#include <norvia/TypedSettings.h>
#include <norvia/python/core/ShadowSettings.h>

#include <gtest/gtest.h>

#include <memory>

using norvia::DefaultSettingsList;
using norvia::python::core::ShadowSettings;

namespace {

// Turns both outcomes of a call into one string to compare: the text of a std::exception, or "no
// error" when the call returns. Anything not derived from std::exception passes through and fails
// the test.
template <class Call>
std::string errorOf(Call &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

} // namespace

// No Gui is made here, and none may be alive in the process while this test runs, or the calls
// would find its settings. Reading and writing must both be refused.
TEST(ScriptSettings, NeedTheRunningGui)
{
    EXPECT_EQ(errorOf([] { ShadowSettings::value(DefaultSettingsList::FloatPrecision); }),
              "vantro is not initialized.");
    EXPECT_EQ(errorOf([] { ShadowSettings::setValue(DefaultSettingsList::FloatPrecision, 3); }),
              "vantro is not initialized.");
}

TEST(ScriptSettings, PassMostKeysToTheStoreAndGuardTheCatalogues)
{
    // Held for the length of the test and destroyed at its end, so that a later test starts
    // without a Gui again.
    const auto gui = std::make_unique<norvia::Gui>();
    ShadowSettings::setValue(DefaultSettingsList::FloatPrecision, 7);
    EXPECT_EQ(ShadowSettings::value(DefaultSettingsList::FloatPrecision).toInt(), 7);
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::FloatPrecision).toInt(), 7);

    // The value is taken by the type of the key: the 2 written here is read back as true.
    ShadowSettings::setValue(DefaultSettingsList::NodesUpdateMode, 2);
    EXPECT_EQ(ShadowSettings::value(DefaultSettingsList::NodesUpdateMode), QVariant(true));
    EXPECT_EQ(ShadowSettings::defaultValue(DefaultSettingsList::NodesUpdateMode).type(), QVariant::Bool);

    // A refusal must also leave the store alone, so the value is taken before the attempt and
    // compared after it.
    for (const auto key : {DefaultSettingsList::PenCatalogDefault, DefaultSettingsList::BrushCatalogDefault,
                           DefaultSettingsList::SymbolCatalogDefault}) {
        SCOPED_TRACE(int(key));
        const QVariant before = gui->settings()->value(key);
        EXPECT_EQ(errorOf([key] { ShadowSettings::setValue(key, QStringLiteral("/tmp")); }), "Parameter is readonly");
        EXPECT_EQ(gui->settings()->value(key), before);
    }
    // The catalogue folders are the style service's, which the TAB plug-in brings.
    EXPECT_EQ(errorOf([] { ShadowSettings::value(DefaultSettingsList::PenCatalog); }),
              "Service of style is not initialized.");
}
