#pragma once
// The program's start-up, run by main(): application object, framework,
// settings of an earlier version, error notifications, splash screen,
// plug-ins, main window, event loop, teardown. Tests call the parts.

#include <functional>

class QPixmap;
class NorviaSplashScreen;

namespace norvia {
class Gui;
}

// The exit code: exec()'s value, or 1 when the plug-ins, the main window or
// the event loop failed.
int qMain(int argc, char **argv);

// Plug-in load errors become error notifications (those of "OraclePlugin"
// only a log record), framework warnings warning notifications.
void notifyOnErrors(norvia::Gui &gui);

// The splash screen over the picture, shown with the core's messages when
// setting 13 allows it; the caller owns it.
NorviaSplashScreen *showSplashScreen(norvia::Gui &gui, const QPixmap &picture);

// Runs the task once no map view of the framework draws: soon when none does,
// else after the last of those drawing has ended its pass and shown its
// picture (or gone).
void whenMapsAreDrawn(norvia::Gui &gui, std::function<void()> task);
