#pragma once

#include <memory>
#include <string>

#include "standalone/program_list.h"

class Application;

// The editor in a top-level window of its own, with the JACK state in a strip below it.
// Main thread only; serve() is called from the application's loop.
class MainWindow
{
public:
    virtual ~MainWindow() = default;

    // Null, with the reason, when there is no display or the editor cannot open.
    static std::unique_ptr<MainWindow> open(Application& application, std::string& error);

    // Serves the window and the editor; false once the user closed the window.
    virtual bool serve() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setTitle(const std::string& title) = 0;

    // What the audio side changed, for the editor to follow.
    virtual void parameterChanged(int32_t id, double value) = 0;
    virtual void programApplied(const ProgramList::Program& program) = 0;
    virtual void learned(int32_t id, uint8_t controller) = 0;
};
