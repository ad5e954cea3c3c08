/*
 * Checks that each setting keeps the type of its key, whether it comes from the text of an INI
 * file or from a value set in the process. Text or values that do not fit the type give the key's
 * default. Most tests write a small file with iniWith, open a TypedSettings on it and compare
 * values; those about storing then open a second object on the same path. The last test covers the
 * emitters that report changes of a single key.
 */
#include <norvia/TypedSettings.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QSizeF>

using norvia::DefaultSettingsList;
using norvia::TypedSettings;

namespace {

// QSettings keeps keys without a group under [General], so the lines passed in are read as
// top-level keys. A failed open is reported with EXPECT, because ASSERT cannot be used in a
// function that returns a value.
QString iniWith(const QByteArray &general)
{
    const QString path = QDir(norvia::testing::newScratchDir()).filePath("settings.ini");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\n" + general);
    return path;
}

} // namespace

TEST(TypedSettings, storedTextIsReadAsTheKeysTypeAndUnreadableValuesCountAsUnset)
{
    // The text is what stands in the file, and the expected value is either that text read as the
    // key's type or a fallback. EditNodeSize reads "12" as 12, but "twelve" and "1.5" are not
    // whole numbers and both give 6.
    struct Case
    {
        const char *line;
        DefaultSettingsList::Key key;
        QVariant expected;
    };
    const Case cases[] = {
        {"ShowSplashScreen=false", DefaultSettingsList::ShowSplashScreen, false},
        {"ShowSplashScreen=maybe", DefaultSettingsList::ShowSplashScreen, true},
        {"CreateTabAfterOpen=1", DefaultSettingsList::CreateTabAfterOpen, true},
        {"CreateTabAfterOpen=2", DefaultSettingsList::CreateTabAfterOpen, false},
        {"EditNodeSize=12", DefaultSettingsList::EditNodeSize, 12},
        {"EditNodeSize=twelve", DefaultSettingsList::EditNodeSize, 6},
        {"EditNodeSize=1.5", DefaultSettingsList::EditNodeSize, 6},
        {"MinTabVersion=450", DefaultSettingsList::MinTabVersion, 450},
        {"MeshSizeLayout=2.5", DefaultSettingsList::MeshSizeLayout, 2.5},
        {"MeshSizeLayout=wide", DefaultSettingsList::MeshSizeLayout, 10.0},
        {"MapBackgroundColor=#ff0000", DefaultSettingsList::MapBackgroundColor, QColor(Qt::red)},
        {"MapBackgroundColor=paper", DefaultSettingsList::MapBackgroundColor, QColor(Qt::white)},
        {"UsingTypeInterface=Titan", DefaultSettingsList::UsingTypeInterface, QString("Titan")},
        {"Shortcuts=Ctrl+O", DefaultSettingsList::Shortcuts, QVariantHash()},
        {"", DefaultSettingsList::LastSavePath, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TypedSettings settings(iniWith(QByteArray(c.line) + "\n"), nullptr);
        const QVariant value = settings.value(c.key);
        // Comparing two QVariants may convert between number types, so 6 could equal 6.0. The type
        // is therefore compared on its own.
        EXPECT_EQ(value.userType(), c.expected.userType());
        EXPECT_EQ(value, c.expected);
    }
}

TEST(TypedSettings, valuesOfEveryTypeSurviveTheFile)
{
    const QString path = iniWith("");
    QVariantHash shortcuts{{"SqlQuery", "Ctrl+Q"}};
    QFont font("DejaVu Sans", 11);
    {
        // The inner scope destroys this object before the next one is made, and QSettings writes
        // its pending changes on destruction.
        TypedSettings settings(path, nullptr);
        settings.setValue(DefaultSettingsList::ShowSplashScreen, false);
        settings.setValue(DefaultSettingsList::EditNodeSize, 9);
        settings.setValue(DefaultSettingsList::MeshSizeLegend, 0.25);
        // The comma matters: in an INI file QSettings takes an unquoted comma as a list separator,
        // and this path must come back as one string.
        settings.setValue(DefaultSettingsList::LastOpenPath, "/data/тест, с запятой");
        // The alpha of 4 is unlike the default of 255, so a format that dropped it would fail the
        // comparison.
        settings.setValue(DefaultSettingsList::EditNodeColor, QColor(1, 2, 3, 4));
        settings.setValue(DefaultSettingsList::Shortcuts, shortcuts);
        settings.setValue(DefaultSettingsList::TableTextFont, font);
        settings.setValue(DefaultSettingsList::PhysicalScreenSize, QSizeF(300.5, 200));
    }
    TypedSettings settings(path, nullptr);
    EXPECT_EQ(settings.value(DefaultSettingsList::ShowSplashScreen), false);
    EXPECT_EQ(settings.value(DefaultSettingsList::EditNodeSize), 9);
    EXPECT_EQ(settings.value(DefaultSettingsList::MeshSizeLegend), 0.25);
    EXPECT_EQ(settings.value(DefaultSettingsList::LastOpenPath), QString("/data/тест, с запятой"));
    EXPECT_EQ(settings.value(DefaultSettingsList::EditNodeColor), QColor(1, 2, 3, 4));
    EXPECT_EQ(settings.value(DefaultSettingsList::Shortcuts), shortcuts);
    EXPECT_EQ(settings.value(DefaultSettingsList::TableTextFont), font);
    EXPECT_EQ(settings.value(DefaultSettingsList::PhysicalScreenSize), QSizeF(300.5, 200));
}

TEST(TypedSettings, aValueReadsTheSameBeforeAndAfterTheFile)
{
    // Values set in this process of another type than the key's are read as
    // their text would be read from the file.
    struct Case
    {
        DefaultSettingsList::Key key;
        QVariant set;
        QVariant expected;
    };
    // The double 2.0 stands for a whole number and reads as 2, while 2.5 does not and gives 6, the
    // same as unreadable text. A bool is no number, so MeshSizeLayout gives 10.0, and a list is no
    // single string, so UsingTypeInterface gives "Classic".
    const Case cases[] = {
        {DefaultSettingsList::EditNodeSize, 2.0, 2},
        {DefaultSettingsList::EditNodeSize, 2.5, 6},
        {DefaultSettingsList::ShowSplashScreen, 0, false},
        {DefaultSettingsList::ShowSplashScreen, 2, true},
        {DefaultSettingsList::MeshSizeLayout, true, 10.0},
        {DefaultSettingsList::UsingTypeInterface, 42, QString("42")},
        {DefaultSettingsList::UsingTypeInterface, QStringList({"a", "b"}), QString("Classic")},
        {DefaultSettingsList::LastOpenPath, QString(" /with blanks "), QString(" /with blanks ")},
    };
    const QString path = iniWith("");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set.toString().toStdString());
        TypedSettings settings(path, nullptr);
        settings.setValue(c.key, c.set);
        // Checked before anything is read back, so the conversion must already happen in the
        // object that was given the value.
        EXPECT_EQ(settings.value(c.key), c.expected);
        // This object is still alive when the next one opens the path, so its changes have to be
        // written out explicitly.
        settings.sync();
        TypedSettings reread(path, nullptr);
        EXPECT_EQ(reread.value(c.key), c.expected);
    }
}

TEST(TypedSettings, keysAreStoredUnderTheirNames)
{
    const DefaultSettingsList list;
    EXPECT_EQ(list.name(DefaultSettingsList::SnapSensitiveRadius), "SnapSensitiveRadius");
    EXPECT_EQ(list.name(DefaultSettingsList::ShowSplashScreen), "ShowSplashScreen");
    EXPECT_EQ(list.name(DefaultSettingsList::SymbolCatalogDefault), "SymbolCatalogDefault");
    // The number of keys is pinned. Whoever adds or removes a key has to change this number as
    // well.
    EXPECT_EQ(int(DefaultSettingsList::SettingsCount), 80);
    // Relies on the keys being numbered from 0 without gaps, so that each number below the count
    // is a key with a name.
    for (int k = 0; k < DefaultSettingsList::SettingsCount; ++k) {
        const auto key = DefaultSettingsList::Key(k);
        EXPECT_FALSE(list.name(key).isEmpty()) << k;
        // Every default is of the key's own type (keys of any type excepted).
        if (list.type(key) != QMetaType::UnknownType) {
            EXPECT_EQ(list.at(key).userType(), list.type(key)) << list.name(key).toStdString();
        }
    }
    TypedSettings settings(iniWith(""), nullptr);
    settings.setValue(DefaultSettingsList::LastSavePath, "/x");
    // The qualified call goes past the typed lookup to plain QSettings, which shows the name under
    // which the value is really stored.
    EXPECT_EQ(settings.QSettings::value("LastSavePath").toString(), "/x");
}

TEST(SignalingSettings, theEmitterOfAKeySignalsChangesOnly)
{
    // The file starts with 300, so setting 450 is a real change.
    TypedSettings settings(iniWith("MinTabVersion=300\n"), nullptr);
    QVariantList typed, raw;
    QObject::connect(settings.getEmitter("MinTabVersion"), &norvia::SettingsEmitter::changed,
                     [&](const QVariant &v) { typed << v; });
    // A key given as plain text has an emitter too, and its value arrives as it was set, here a
    // map.
    QObject::connect(settings.getEmitter("norvia/gui/LastUsedProviderFromList"), &norvia::SettingsEmitter::changed,
                     [&](const QVariant &v) { raw << v; });
    // Asking twice gives the same object, so listeners that ask separately share one emitter.
    EXPECT_EQ(settings.getEmitter("MinTabVersion"), settings.getEmitter("MinTabVersion"));

    settings.setValue(DefaultSettingsList::MinTabVersion, 450);
    settings.setValue(DefaultSettingsList::MinTabVersion, 450); // unchanged: no signal
    settings.setValue(DefaultSettingsList::EditNodeSize, 3);    // another key
    settings.setValue("norvia/gui/LastUsedProviderFromList", QVariantMap{{"a", 1}});

    // Of the three typed changes above only the first 450 arrives: the second is equal, and
    // EditNodeSize belongs to another emitter.
    EXPECT_EQ(typed, QVariantList({450}));
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(raw.at(0).toMap().value("a"), 1);
}
