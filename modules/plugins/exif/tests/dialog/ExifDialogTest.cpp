/*
 * Drives the import dialog through its child widgets, found by object name, and checks when OK is
 * enabled and what the dialog hands back. Each test gets a new dialog and settings of its own,
 * registered as a service. Requests for further dialogs go to the scripted answer and are recorded
 * in order, so no window waits for a user. A test sets answer, clicks a button, then reads the
 * fields and the recorded requests.
 */
#include <norvia/exif/CreatePointsByExifDialog.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/StyledButton.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

namespace norvia {
namespace {

class ExifDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testing::shippedFactory();
        // The settings are a service before the dialog is built, so the dialog can already look
        // them up in its constructor.
        serviceLocator.add<TypedSettings>(&settings);
        dialog = std::make_unique<CreatePointsByExifDialog>(nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the dialog goes while its settings are still registered.
        dialog.reset();
        serviceLocator.remove<TypedSettings>(&settings);
    }

    template <class W>
    W *child(const char *name) const
    {
        W *found = dialog->findChild<W *>(QLatin1String(name));
        // EXPECT and not ASSERT, because ASSERT returns without a value and so fits only void
        // functions.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool okEnabled() const
    {
        return child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled();
    }
    void typePaths(const QString &folder, const QString &file) const
    {
        // setText emits textChanged but not textEdited, so the state of OK must not hang on the
        // latter.
        child<QLineEdit>("openFolderLineEdit")->setText(folder);
        child<QLineEdit>("saveAsLineEdit")->setText(file);
    }

    TypedSettings settings;
    std::unique_ptr<CreatePointsByExifDialog> dialog;
    QList<gui::DialogRequest> requests;
    // An empty reply stands for a cancelled dialog.
    std::function<gui::DialogAnswer(const gui::DialogRequest &)> answer = [](const gui::DialogRequest &) {
        return gui::DialogAnswer{};
    };
    // Declared last and so destroyed first: its callback uses requests and answer, which must
    // outlive it.
    gui::ScopedDialogAnswerer answerer{[this](const gui::DialogRequest &request) {
        requests.append(request);
        return answer(request);
    }};
};

TEST_F(ExifDialog, OpensOnLatLongWithOkDisabledAndTypedPathsEnableOk)
{
    EXPECT_EQ(dialog->objectName(), QStringLiteral("CreatePointsByExifDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Данные EXIF"));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    const cs::CoordSystemPtr latLong = cs::OrvexFactory::defaultOrvexFactory()->LatLongCoordSystem();
    EXPECT_EQ(child<QLabel>("csLabel")->text(), latLong->description());
    // Guards the comparison above, which two empty texts would also satisfy.
    EXPECT_FALSE(latLong->description().isEmpty());
    EXPECT_EQ(dialog->orvex(), latLong);
    ASSERT_NE(dialog->pointStyle(), nullptr);
    EXPECT_FALSE(okEnabled());

    for (const auto &[folder, file, enabled] :
         {std::tuple{"/photos", "", false}, std::tuple{"", "/out/points.tab", false},
          std::tuple{"/photos", "/out/points", true}}) {
        // A folder alone or a file alone leaves OK off; both together turn it on.
        typePaths(folder, file);
        EXPECT_EQ(okEnabled(), enabled) << folder << " | " << file;
    }
    // The last row is still in the fields. A typed name comes back as it stands, without .tab
    // added.
    EXPECT_EQ(dialog->directory(), QDir("/photos"));
    EXPECT_EQ(dialog->filename(), QStringLiteral("/out/points"));
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(ExifDialog, ACancelledFolderDialogEmptiesTheFieldAndStartsAtTheStoredFolder)
{
    // Stored after the dialog was built, so the folder must be read at the click.
    settings.setValue(DefaultSettingsList::LastOpenPath, QStringLiteral("/stored/photos/"));
    answer = [](const gui::DialogRequest &) {
        gui::DialogAnswer reply;
        reply.paths = QStringList{QStringLiteral("/chosen")};
        return reply;
    };
    child<QPushButton>("openFolderButton")->click();
    EXPECT_EQ(child<QLineEdit>("openFolderLineEdit")->text(), QStringLiteral("/chosen"));
    child<QLineEdit>("saveAsLineEdit")->setText("/out/p.tab");
    EXPECT_TRUE(okEnabled());

    // The save path stays filled, so the emptied folder alone turns OK off.
    answer = [](const gui::DialogRequest &) { return gui::DialogAnswer{}; };
    child<QPushButton>("openFolderButton")->click();
    EXPECT_TRUE(child<QLineEdit>("openFolderLineEdit")->text().isEmpty());
    EXPECT_FALSE(okEnabled());
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].kind, gui::DialogRequest::Directory);
    EXPECT_EQ(requests[0].title, QStringLiteral("Выберите папку"));
    EXPECT_EQ(requests[0].directory, QStringLiteral("/stored/photos/"));
}

TEST_F(ExifDialog, AStyleThatIsNoPointStyleDisablesOk)
{
    typePaths("/photos", "/out/p.tab");
    ASSERT_TRUE(okEnabled());
    auto *button = child<gui::StyledButton>("pointStyleButton");
    // Both paths are filled, so the line style alone turns OK off; pointStyle() then gives null.
    button->setStyle(std::make_shared<render::LineStringStyleImpl>());
    button->click();
    EXPECT_EQ(dialog->pointStyle(), nullptr);
    EXPECT_FALSE(okEnabled());
    const auto point = std::make_shared<render::PointStyleImpl>();
    button->setStyle(point);
    button->click();
    // Compares pointers: the very object set on the button comes back.
    EXPECT_EQ(dialog->pointStyle(), point);
    EXPECT_TRUE(okEnabled());
}

TEST_F(ExifDialog, ACancelledCoordinateSystemDialogChangesNothing)
{
    typePaths("/photos", "/out/p.tab");
    const cs::CoordSystemPtr before = dialog->orvex();
    const QString label = child<QLabel>("csLabel")->text();
    child<QPushButton>("csButton")->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, gui::DialogRequest::Modal);
    EXPECT_EQ(dialog->orvex(), before);
    EXPECT_EQ(child<QLabel>("csLabel")->text(), label);
    EXPECT_TRUE(okEnabled());
}

TEST_F(ExifDialog, SaveAsOffersTabFilesAndAssignsTheSuffix)
{
    child<QLineEdit>("openFolderLineEdit")->setText("/photos");
    struct Case
    {
        QString chosen;
        QString field;
    };
    // A missing suffix is added, a present one is not doubled, and a cancelled dialog empties the
    // field.
    for (const Case &c : {Case{"/out/points", "/out/points.tab"}, Case{"/out/points.tab", "/out/points.tab"},
                          Case{"", ""}}) {
        answer = [&c](const gui::DialogRequest &) {
            gui::DialogAnswer reply;
            if (!c.chosen.isEmpty())
                reply.paths = QStringList{c.chosen};
            return reply;
        };
        child<QPushButton>("saveAsButton")->click();
        EXPECT_EQ(child<QLineEdit>("saveAsLineEdit")->text(), c.field) << c.chosen.toStdString();
        EXPECT_EQ(okEnabled(), !c.field.isEmpty());
    }
    // Replaces the last lambda, whose reference to the case ended with the loop.
    answer = [](const gui::DialogRequest &) { return gui::DialogAnswer{}; };
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests[0].kind, gui::DialogRequest::SaveFile);
    EXPECT_EQ(requests[0].title, QStringLiteral("Сохранить как"));
    EXPECT_EQ(requests[0].items, QStringList{QStringLiteral("Torvel Tab (*.tab)")});
    // The start folder: the stored one, else the documents folder.
    EXPECT_EQ(requests[0].directory, settings.value(DefaultSettingsList::LastSavePath).toString());
    serviceLocator.remove<TypedSettings>(&settings);
    requests.clear();
    child<QPushButton>("saveAsButton")->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // TearDown removes the settings again, so they go back in.
    serviceLocator.add<TypedSettings>(&settings);
}

} // namespace
} // namespace norvia
