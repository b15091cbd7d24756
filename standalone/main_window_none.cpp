#include "standalone/main_window.h"

// Built without the editor: the application runs headless.
std::unique_ptr<MainWindow> MainWindow::open(Application&, std::string& error)
{
    error = "built without the editor";
    return nullptr;
}
