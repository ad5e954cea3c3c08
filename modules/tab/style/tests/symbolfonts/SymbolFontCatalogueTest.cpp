/*
 * Checks the search for symbol fonts together with its cache in the settings. The tests pass
 * candidate families and look both at the returned list and at the two keys left behind, a
 * fingerprint of the candidates and the list found for them. The fixture supplies the fonts and an
 * ini file of its own for the settings.
 */
#include <norvia/style/SymbolFontCatalogue.h>

#include "../fonts/TestFonts.h"

#include <norvia/testing/TestSupport.h>

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia;
using norvia::testing::PlainFamily;
using norvia::testing::SparseFamily;
using norvia::testing::SymbolsFamily;

namespace {

class SymbolFontCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, since its results depend on
        // these families.
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        settings = std::make_unique<QSettings>(norvia::testing::newScratchDir() + "/settings.ini", QSettings::IniFormat);
    }
    std::unique_ptr<QSettings> settings;
};

} // namespace

TEST_F(SymbolFontCatalogue, ScansOnceAndKeepsTheListUnderTheFingerprint)
{
    const QStringList candidates{PlainFamily, SymbolsFamily, SparseFamily};
    // A font with only U+F021 counts; one without any symbol does not.
    EXPECT_EQ(symbolFontFamilies(candidates, settings.get()), QStringList({SymbolsFamily, SparseFamily}));
    // The fingerprint is stored as base64 text and has to be decoded before it is compared.
    EXPECT_EQ(QByteArray::fromBase64(settings->value(SymbolFontsHashKey).toString().toLatin1()),
              symbolFontFingerprint(candidates));

    // A matching fingerprint answers the stored list as it is, without a scan.
    settings->setValue(SymbolFontsListKey, QStringList{"Stored"});
    // The same candidates in another order must still match. "Stored" is not among them, so it can
    // come only from the settings.
    EXPECT_EQ(symbolFontFamilies({SparseFamily, SymbolsFamily, PlainFamily}, settings.get()), QStringList{"Stored"});

    // Other candidates: scanned again.
    EXPECT_EQ(symbolFontFamilies({SparseFamily}, settings.get()), QStringList{SparseFamily});
    EXPECT_EQ(settings->value(SymbolFontsListKey).toStringList(), QStringList{SparseFamily});
}

TEST_F(SymbolFontCatalogue, NothingFoundIsNotStored)
{
    EXPECT_TRUE(symbolFontFingerprint({}).isEmpty());
    EXPECT_EQ(symbolFontFingerprint({"a", "b"}), symbolFontFingerprint({"b", "a"}));
    EXPECT_EQ(symbolFontFingerprint({"a"}).size(), 32);

    EXPECT_TRUE(symbolFontFamilies({}, settings.get()).isEmpty());
    EXPECT_TRUE(symbolFontFamilies({PlainFamily}, settings.get()).isEmpty());
    EXPECT_FALSE(settings->contains(SymbolFontsHashKey));
    EXPECT_FALSE(settings->contains(SymbolFontsListKey));
    // Null settings are allowed: the fonts are scanned and nothing is cached.
    EXPECT_EQ(symbolFontFamilies({SymbolsFamily}, nullptr), QStringList{SymbolsFamily});
}
