#pragma once
// The one entry that builds the main window over the framework's services.

class QMainWindow;

namespace norvia {
class Gui;
}

// The new MainWindow; the caller owns it. Errors while building propagate
// after what was made so far is released.
QMainWindow *createMainWindow(norvia::Gui &gui);
