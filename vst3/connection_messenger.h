#pragma once

#include "presets/preset_session.h"

namespace Steinberg {
class FUnknown;
namespace Vst {
class IConnectionPoint;
class IEditController;
} // namespace Vst
} // namespace Steinberg

// Preset messages as VST3 carries them: allocated from the host application found in
// hostContext and handed to a connection point (in the editor, the controller's peer:
// the processor, or the host's channel to it). A chunk the processor took is mirrored
// into the controller, when one is given, so the host sees the new values.
class ConnectionMessenger : public PresetMessenger
{
public:
    ConnectionMessenger(Steinberg::FUnknown* hostContext, Steinberg::Vst::IConnectionPoint* receiver,
                        Steinberg::Vst::IEditController* controller = nullptr);

    // True when the receiver answered kResultOk.
    bool send(const TessaroMessage::Message& message) override;
    void engineChunkTaken(const std::string& chunk) override;
    // The controller ignores its own state; it is handed on for the format's sake.
    void controllerStateLoaded(const std::string& state) override;

private:
    Steinberg::FUnknown* hostContext;
    Steinberg::Vst::IConnectionPoint* receiver;
    Steinberg::Vst::IEditController* controller;
};
