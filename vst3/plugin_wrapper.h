#pragma once

#include <cstdint>
#include <string>

namespace Steinberg {
namespace Vst {
class TessaroController;
}
} // namespace Steinberg

// The editor's gateway to its controller: parameter access with host notification,
// hidden values, the host's name and the message channel to the processor. Every call
// does nothing (returning 0, false or "") without a controller. UI thread only.
class PluginWrapper
{
public:
    explicit PluginWrapper(Steinberg::Vst::TessaroController* controller) : controller(controller) {}

    double getParameter(int32_t id) const;
    // Sets the controller's value, then tells the host (performEdit). False when either
    // step is refused.
    bool setParameterAutomated(int32_t id, double value);
    std::string getHostName() const;
    void sendBinaryMessage(const char* key, const void* data, uint32_t length);
    void sendIntMessage(const char* key, int64_t value);
    double getHiddenParameter(int32_t index) const;
    // Stores the value (index in range, value in 0..1), then tells the open editor.
    bool setHiddenParameter(int32_t index, double value);

    Steinberg::Vst::TessaroController* getController() const { return controller; }

private:
    Steinberg::Vst::TessaroController* controller = nullptr;
};
