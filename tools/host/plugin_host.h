#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/host_objects.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

// A small VST3 host: loads a bundle through its real entry points, creates and wires one
// instance and streams blocks through it. Used by the tests, tessaro-render and the
// benchmarks.
namespace TessaroHost {

// $TESSARO_BUNDLE when set (tests of an installed copy), else the built bundle
// $TESSARO_BUILD_DIR/Tessaro.vst3, else ~/.vst3/Tessaro.vst3.
std::string defaultBundlePath();

// The shared object inside a bundle folder (Contents/x86_64-linux/<name>.so); a path that
// already names a file is returned unchanged.
std::string bundleBinaryPath(const std::string& bundlePath);

// dlopen + ModuleEntry + GetPluginFactory; the destructor releases the factory, calls
// ModuleExit and closes the library.
class PluginModule
{
public:
    static std::unique_ptr<PluginModule> load(const std::string& bundlePath, std::string& error);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    IPluginFactory* factory() const { return pluginFactory; }
    void* symbol(const char* name) const;
    void* handle() const { return library; }

private:
    PluginModule() = default;
    void* library = nullptr;
    IPluginFactory* pluginFactory = nullptr;
    bool (*exitFunction)() = nullptr;
};

struct InstanceOptions
{
    double sampleRate = 48000.0;
    int32_t maxBlockSize = 512;
    int32_t inputChannels = 2;
    int32_t outputChannels = 2;
    bool connect = true;
};

// One plug-in instance: processor and controller created from the factory, initialised
// with the host application, connected through logging proxies, the controller given the
// processor's state, buses arranged, processing set up and active.
class PluginInstance
{
public:
    PluginInstance(PluginModule& module, HostApplication& host);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Creates, initialises and connects both halves, and hands the processor's state to the
    // controller unless `syncController` is false (some hosts never do). False with a reason
    // on failure.
    bool create(std::string& error, bool connect = true, bool syncController = true);
    // Bus arrangement, setupProcessing, bus activation, setActive(true), setProcessing(true).
    bool prepare(const InstanceOptions& options, std::string& error);
    // setProcessing(false), setActive(false).
    void stop();

    // Queues a change for the next block (both halves: the controller's value is set too,
    // as a host does after automation).
    void queueParameter(Vst::ParamID id, double value, int32_t sampleOffset = 0);
    // The processor's half alone, for the thread that streams blocks: the controller is
    // left to the UI thread, as in a host whose UI moved the parameter.
    void queueProcessorParameter(Vst::ParamID id, double value, int32_t sampleOffset = 0);

    // Transport for the next blocks; the position advances by each block while playing.
    void setTempo(double bpm);
    void setPlaying(bool playing);
    void setContextEnabled(bool enabled) { contextEnabled = enabled; }
    Vst::ProcessContext& context() { return processContext; }

    // Streams one block (queued parameter changes and the context included). Channel
    // arrays hold inputChannels / outputChannels pointers of `frames` samples.
    Steinberg::tresult processBlock(float** inputs, float** outputs, int32_t frames);
    // A process call with no buses and no samples: only parameter changes.
    Steinberg::tresult flushParameters();

    // Component state bytes, and setting them on processor and controller as a host
    // restoring a project does.
    bool getProcessorState(std::vector<uint8_t>& bytes);
    Steinberg::tresult setProcessorState(const std::vector<uint8_t>& bytes);
    Steinberg::tresult setControllerComponentState(const std::vector<uint8_t>& bytes);

    Vst::IComponent* component() const { return processorComponent; }
    Vst::IAudioProcessor* processor() const { return audioProcessor; }
    Vst::IEditController* controller() const { return editController; }
    Vst::IConnectionPoint* processorConnection() const { return processorPoint; }
    Vst::IConnectionPoint* controllerConnection() const { return controllerPoint; }
    ComponentHandler& handler() { return componentHandler; }
    std::vector<LoggedMessage>& messages() { return messageLog; }
    const InstanceOptions& options() const { return currentOptions; }

    // Sends a message to the processor through the controller's side of the connection,
    // as the editor does.
    Steinberg::tresult sendToProcessor(const char* id, const char* key, int64_t value);
    Steinberg::tresult sendToProcessor(const char* id, const char* key, const void* data, uint32_t size);

    void destroy();

private:
    PluginModule& module;
    HostApplication& host;
    Vst::IComponent* processorComponent = nullptr;
    Vst::IAudioProcessor* audioProcessor = nullptr;
    Vst::IEditController* editController = nullptr;
    Vst::IConnectionPoint* processorPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    std::unique_ptr<ConnectionProxy> toController;
    std::unique_ptr<ConnectionProxy> toProcessor;
    ComponentHandler componentHandler;
    ParameterChanges inputChanges;
    ParameterChanges outputChanges;
    Vst::ProcessContext processContext{};
    bool contextEnabled = true;
    bool active = false;
    bool processing = false;
    bool controllerInitialized = false;
    bool processorInitialized = false;
    InstanceOptions currentOptions;
    std::vector<LoggedMessage> messageLog;
};

} // namespace TessaroHost
