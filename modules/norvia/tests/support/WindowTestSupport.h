#pragma once
// A framework Gui and a main window made by the factory, with every box
// answered (and recorded) instead of shown.

#include <norvia/app/CreateMainWindow.h>
#include <norvia/app/MainWindow.h>
#include <norvia/app/MainWindowImpl.h>

#include <norvia/Gui.h>
#include <norvia/gui/DialogAnswerer.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QMessageBox>

#include <functional>
#include <memory>

namespace norvia::testing {

// Records every dialog request; answers No to questions, Ok otherwise,
// unless a test sets its own answer.
class AnsweredDialogs
{
public:
    using Answer = std::function<gui::DialogAnswer(const gui::DialogRequest &)>;

    AnsweredDialogs()
        : m_scope([this](const gui::DialogRequest &request) {
              requests.append(request);
              if (answer)
                  return answer(request);
              gui::DialogAnswer reply;
              reply.button = (request.buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
              return reply;
          })
    {
    }

    QStringList texts() const
    {
        QStringList all;
        for (const auto &request : requests)
            all.append(request.text);
        return all;
    }

    QList<gui::DialogRequest> requests;
    Answer answer;

private:
    gui::ScopedDialogAnswerer m_scope;
};

inline std::unique_ptr<MainWindow> makeMainWindow(Gui &gui)
{
    QMainWindow *window = createMainWindow(gui);
    auto *mainWindow = qobject_cast<MainWindow *>(window);
    EXPECT_NE(mainWindow, nullptr);
    return std::unique_ptr<MainWindow>(mainWindow);
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gui = std::make_unique<Gui>();
        gui->initialize();
        window = makeMainWindow(*gui);
    }

    void TearDown() override
    {
        window.reset();
        gui.reset();
    }

    QAction *action(const QString &id) const { return gui->actionManager()->actionByName(id); }

    AnsweredDialogs dialogs;
    std::unique_ptr<Gui> gui;
    std::unique_ptr<MainWindow> window;
};

} // namespace norvia::testing
