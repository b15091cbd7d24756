#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presets/preset_session.h"

namespace VSTGUI {
namespace X11 {
class IRunLoop;
}
} // namespace VSTGUI

// The editor's plug-in, whichever format carries it: parameter values with edit gestures
// towards the host, the values that are never host parameters, the message channel to the
// audio side and the window's size. Each format's editor glue implements it; replies and
// parameter changes come back through EditorLink. UI thread only.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    // Normalized value (0..1) of a parameter ID.
    virtual double getParameter(int32_t id) const = 0;
    // A user's edit of a parameter: beginEdit, any number of performEdit, endEdit.
    // performEdit sets the value and tells the host; false when refused.
    virtual void beginEdit(int32_t id) = 0;
    virtual bool performEdit(int32_t id, double value) = 0;
    virtual void endEdit(int32_t id) = 0;

    // The values kept beside the parameters (HiddenParameters); setting one tells the open
    // editor through EditorLink::setHiddenParameter.
    virtual double getHiddenParameter(int32_t index) const = 0;
    virtual bool setHiddenParameter(int32_t index, double value) = 0;

    // The host application's name; empty when unknown.
    virtual std::string getHostName() const = 0;
    // The message channel to the audio side (editor_protocol.h).
    virtual PresetMessenger& messenger() = 0;
    // Asks the host for a window of this size; the editor zooms when it is granted.
    virtual bool requestResize(int32_t width, int32_t height) = 0;
    // The run loop that serves the editor's window and timers.
    virtual VSTGUI::X11::IRunLoop* runLoop() const = 0;
    // The toolkit's knob mode as the host prefers it (-1: the toolkit's own).
    virtual int32_t knobMode() const { return -1; }
    // Entries a host of its own adds to a control's context menu (a right click on it);
    // none: the click goes to the control as before. The chosen entry's index comes back.
    virtual std::vector<std::string> controlMenuEntries(int32_t /*id*/) const { return {}; }
    virtual void controlMenuChosen(int32_t /*id*/, int32_t /*entry*/) {}
    // The folder of the factory presets that came with this format's bundle.
    virtual std::string factoryPresetsFolder() const = 0;
    // Keeps the editor size and accent colour for new instances (the per-user settings file);
    // false when they could not be written.
    virtual bool writeEditorSettings(double size, const std::string& colour) = 0;
    // Opens a file or web address with the desktop's default application (xdg-open) and
    // returns at once; false when that could not be started.
    virtual bool openDocument(const std::string& location);

    bool send(const TessaroMessage::Message& message) { return messenger().send(message); }
};
