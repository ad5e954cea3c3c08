#pragma once
// A main window made by the factory offscreen, over a Gui that loaded the
// built plug-ins, the TAB family's among them; every box and dialog goes to the answerer, which records it. The
// shared TAB test files are copied into a temporary folder whose path holds
// Cyrillic letters.

#include <norvia/app/CreateMainWindow.h>
#include <norvia/app/MainWindow.h>
#include <norvia/app/MainWindowImpl.h>

#include <norvia/Gui.h>
#include <norvia/gui/DialogAnswerer.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace norvia::testing {

class RecordingAnswerer
{
public:
    using Answer = std::function<gui::DialogAnswer(const gui::DialogRequest &)>;

    RecordingAnswerer();

    // Every request so far, oldest first.
    QList<gui::DialogRequest> requests;
    // Answers a request; unset: No to questions, Ok otherwise, the first
    // row of a list, Rejected for other modal dialogs.
    Answer answer;
    QList<gui::DialogRequest> requestsTitled(const QString &title) const;

private:
    gui::ScopedDialogAnswerer m_scope;
};

class DocumentWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    MainWindowImpl *impl() const { return window->impl(); }
    gui::IWindowSystem *windows() const { return window->windowSystem(); }
    // A file of the copied test folder.
    QString dataFile(const QString &name) const { return QDir(data.path()).filePath(name); }
    // Copies a TAB set (all files of that base name) under a new base name.
    QString copyTabSet(const QString &base, const QString &newBase) const;
    // Processes events until nothing is posted any more.
    static void settle();
    // A loaded plug-in gave the provider.
    bool hasProvider(const QString &id) const;

    RecordingAnswerer dialogs;
    QTemporaryDir data{QDir::tempPath() + QStringLiteral("/данные-XXXXXX")};
    std::unique_ptr<Gui> gui;
    std::unique_ptr<MainWindow> window;
};

} // namespace norvia::testing
