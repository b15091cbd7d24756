/*
 * Loads a plug-in bundle with dlopen and drives one instance of it as a host would. The factory
 * creates the processor and controller, which are optionally linked through logging proxies and
 * optionally given the processor's state. The instance is then prepared, processes blocks and is
 * torn down. PluginModule owns the library and its factory, while PluginInstance borrows the
 * module and the host application, so both must outlive it. Each block consumes the parameter
 * changes queued since the previous call and advances a simulated transport steered by setTempo
 * and setPlaying.
 */
#include "tools/host/plugin_host.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace TessaroHost {

namespace {

// False for a missing path as well as for a regular file.
bool isDirectory(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Trailing slashes are dropped and the name is cut at ".vst3": "/b/Tessaro.vst3/" gives "Tessaro".
std::string stemOf(const std::string& bundlePath)
{
    std::string path = bundlePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(".vst3");
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

Vst::SpeakerArrangement arrangementFor(int32_t channels)
{
    // Any channel count other than 1 is set up as stereo.
    return channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}

// A successful query returns a new reference that the caller must release, as destroy does for the
// connection points and the audio processor.
template <typename Interface>
Interface* queryFrom(FUnknown* object)
{
    if (!object)
        return nullptr;
    void* result = nullptr;
    if (object->queryInterface(Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(result);
}

} // namespace

std::string defaultBundlePath()
{
    // The first variable that is set and non-empty wins: TESSARO_BUNDLE, then TESSARO_BUILD_DIR,
    // then the per-user folder under HOME.
    if (const char* bundle = std::getenv("TESSARO_BUNDLE"); bundle && *bundle)
        return bundle;
    if (const char* build = std::getenv("TESSARO_BUILD_DIR"); build && *build)
        return std::string(build) + "/Tessaro.vst3";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.vst3/Tessaro.vst3";
}

std::string bundleBinaryPath(const std::string& bundlePath)
{
    // A path that is not a directory is taken as the shared library itself. "/b/Tessaro.vst3" as a
    // directory maps to "/b/Tessaro.vst3/Contents/x86_64-linux/Tessaro.so".
    if (!isDirectory(bundlePath))
        return bundlePath;
    return bundlePath + "/Contents/x86_64-linux/" + stemOf(bundlePath) + ".so";
}

std::unique_ptr<PluginModule> PluginModule::load(const std::string& bundlePath, std::string& error)
{
    const std::string binary = bundleBinaryPath(bundlePath);
    // The module stays mapped after its last release, as in most hosts: the libraries a
    // GUI module pulls in (fontconfig, Pango) keep process-wide caches that must not be
    // unmapped under them, and the leak checker can then still see who owns them.
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
    {
        const char* reason = dlerror();
        error = "cannot load " + binary + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    // From here, any early return destroys module. That releases the factory, calls ModuleExit if
    // still set and closes the library.
    std::unique_ptr<PluginModule> module(new PluginModule);
    module->library = library;
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(library, "ModuleEntry"));
    module->exitFunction = reinterpret_cast<bool (*)()>(dlsym(library, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(library, "GetPluginFactory"));
    if (!entry || !module->exitFunction || !getFactory)
    {
        error = binary + " lacks ModuleEntry, ModuleExit or GetPluginFactory";
        // ModuleExit must not run for a module whose ModuleEntry never ran, so it is cleared
        // before the destructor sees it.
        module->exitFunction = nullptr;
        return nullptr;
    }
    if (!entry(library))
    {
        error = "ModuleEntry of " + binary + " failed";
        module->exitFunction = nullptr;
        return nullptr;
    }
    // ModuleEntry has succeeded, so ModuleExit stays set and runs in the destructor even when no
    // factory comes back.
    module->pluginFactory = getFactory();
    if (!module->pluginFactory)
    {
        error = "GetPluginFactory of " + binary + " returned no factory";
        return nullptr;
    }
    return module;
}

PluginModule::~PluginModule()
{
    // The factory is released before ModuleExit, while the module is still initialized.
    if (pluginFactory)
        pluginFactory->release();
    if (exitFunction)
        exitFunction();
    // Leak reports cannot name code that is no longer mapped: TESSARO_KEEP_MODULES=1
    // leaves the library loaded for a sanitizer run that needs its symbols.
    if (library && !std::getenv("TESSARO_KEEP_MODULES"))
        dlclose(library);
}

void* PluginModule::symbol(const char* name) const
{
    return library ? dlsym(library, name) : nullptr;
}

PluginInstance::PluginInstance(PluginModule& module, HostApplication& host) : module(module), host(host)
{
    // Reserved so that ordinary sessions log without reallocating. The proxies index the log
    // rather than hold references, so growing past it still works.
    messageLog.reserve(1024);
}

PluginInstance::~PluginInstance()
{
    destroy();
}

bool PluginInstance::create(std::string& error, bool connect, bool syncController)
{
    IPluginFactory* factory = module.factory();
    if (!factory)
    {
        error = "no factory";
        return false;
    }
    PClassInfo info;
    bool found = false;
    // The first class in the audio effect category is used; any later one is ignored.
    for (int32 i = 0; i < factory->countClasses() && !found; ++i)
    {
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
            found = true;
    }
    if (!found)
    {
        error = "the factory has no audio effect class";
        return false;
    }
    void* object = nullptr;
    if (factory->createInstance(info.cid, Vst::IComponent::iid, &object) != kResultOk || !object)
    {
        error = "cannot create the processor";
        return false;
    }
    // Failures below return with the objects created so far still held. destroy, run by the
    // destructor, releases them and terminates only what was initialized.
    processorComponent = static_cast<Vst::IComponent*>(object);
    if (processorComponent->initialize(&host) != kResultOk)
    {
        error = "the processor refused initialize";
        return false;
    }
    processorInitialized = true;
    audioProcessor = queryFrom<Vst::IAudioProcessor>(processorComponent);
    if (!audioProcessor)
    {
        error = "the processor has no IAudioProcessor";
        return false;
    }

    TUID controllerId;
    // The controller comes from the class id the processor names, not from the factory's list.
    if (processorComponent->getControllerClassId(controllerId) != kResultOk)
    {
        error = "the processor names no controller";
        return false;
    }
    object = nullptr;
    if (factory->createInstance(controllerId, Vst::IEditController::iid, &object) != kResultOk || !object)
    {
        error = "cannot create the controller";
        return false;
    }
    editController = static_cast<Vst::IEditController*>(object);
    if (editController->initialize(&host) != kResultOk)
    {
        error = "the controller refused initialize";
        return false;
    }
    controllerInitialized = true;
    editController->setComponentHandler(&componentHandler);

    processorPoint = queryFrom<Vst::IConnectionPoint>(processorComponent);
    controllerPoint = queryFrom<Vst::IConnectionPoint>(editController);
    // One proxy per direction: toController relays what the processor sends, toProcessor what the
    // controller sends, both into messageLog. Without connect, or if either half lacks
    // IConnectionPoint, the halves stay unlinked.
    if (connect && processorPoint && controllerPoint)
    {
        toController = std::make_unique<ConnectionProxy>(processorPoint, &messageLog);
        toProcessor = std::make_unique<ConnectionProxy>(controllerPoint, &messageLog);
        // Each proxy's connect in turn connects its source to the proxy, so each half sees the
        // proxy as its peer.
        toController->connect(controllerPoint);
        toProcessor->connect(processorPoint);
    }

    std::vector<uint8_t> state;
    // With syncController false the controller never receives the processor's state, and its
    // values stay as it initialized them.
    if (syncController && getProcessorState(state))
        setControllerComponentState(state);
    return true;
}

bool PluginInstance::prepare(const InstanceOptions& options, std::string& error)
{
    if (!audioProcessor)
    {
        error = "no processor";
        return false;
    }
    // Stopping first lets prepare run again on a running instance with new options.
    stop();
    currentOptions = options;
    Vst::SpeakerArrangement in = arrangementFor(options.inputChannels);
    Vst::SpeakerArrangement out = arrangementFor(options.outputChannels);
    if (audioProcessor->setBusArrangements(&in, 1, &out, 1) != kResultOk)
    {
        error = "bus arrangement refused";
        return false;
    }
    // processBlock must not pass more frames than the maxBlockSize given here.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, options.maxBlockSize, options.sampleRate};
    if (audioProcessor->setupProcessing(setup) != kResultOk)
    {
        error = "process setup refused";
        return false;
    }
    processorComponent->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    processorComponent->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    if (processorComponent->setActive(true) != kResultOk)
    {
        error = "activation refused";
        return false;
    }
    active = true;
    audioProcessor->setProcessing(true);
    processing = true;

    // The transport restarts at position zero, 120 bpm in 4/4, and stays stopped until
    // setPlaying(true).
    processContext = Vst::ProcessContext{};
    processContext.sampleRate = options.sampleRate;
    processContext.tempo = 120.0;
    processContext.timeSigNumerator = 4;
    processContext.timeSigDenominator = 4;
    processContext.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid
                           | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kBarPositionValid;
    return true;
}

void PluginInstance::stop()
{
    // Processing is switched off before deactivation, the reverse of prepare's order.
    if (processing && audioProcessor)
        audioProcessor->setProcessing(false);
    processing = false;
    if (active && processorComponent)
        processorComponent->setActive(false);
    active = false;
}

void PluginInstance::queueParameter(Vst::ParamID id, double value, int32_t sampleOffset)
{
    // Mirrors a host edit: the processor gets the value in its next block, and the controller
    // shows it at once. queueProcessorParameter updates the processor alone.
    queueProcessorParameter(id, value, sampleOffset);
    if (editController)
        editController->setParamNormalized(id, value);
}

void PluginInstance::queueProcessorParameter(Vst::ParamID id, double value, int32_t sampleOffset)
{
    int32 index = 0;
    // Changes beyond 256 parameters or 128 offsets per block are dropped silently; two values at
    // one offset keep the later.
    if (Vst::IParamValueQueue* queue = inputChanges.addParameterData(id, index))
        queue->addPoint(sampleOffset, value, index);
}

void PluginInstance::setTempo(double bpm)
{
    processContext.tempo = bpm;
    processContext.state |= Vst::ProcessContext::kTempoValid;
}

void PluginInstance::setPlaying(bool playing)
{
    if (playing)
        processContext.state |= Vst::ProcessContext::kPlaying;
    else
        processContext.state &= ~Vst::ProcessContext::kPlaying;
}

// inputs and outputs must hold as many channel pointers as prepare's channel counts, each with at
// least frames samples.
Steinberg::tresult PluginInstance::processBlock(float** inputs, float** outputs, int32_t frames)
{
    Vst::AudioBusBuffers in;
    in.numChannels = currentOptions.inputChannels;
    in.channelBuffers32 = inputs;
    Vst::AudioBusBuffers out;
    out.numChannels = currentOptions.outputChannels;
    out.channelBuffers32 = outputs;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    // contextEnabled lets a test run blocks without any transport information.
    data.processContext = contextEnabled ? &processContext : nullptr;

    const tresult result = audioProcessor->process(data);
    // Changes apply to exactly one block; both sets are emptied whether or not process succeeded.
    inputChanges.clear();
    outputChanges.clear();

    // Sample positions advance even while stopped, musical time only while playing.
    processContext.projectTimeSamples += frames;
    processContext.continousTimeSamples += frames;
    if (processContext.state & Vst::ProcessContext::kPlaying)
    {
        // At 48000 Hz and 120 bpm a 256-frame block adds 256 / 48000 * 120 / 60 ≈ 0.0107 beats.
        const double beats = frames / processContext.sampleRate * processContext.tempo / 60.0;
        processContext.projectTimeMusic += beats;
        // Bar length in quarter notes: 4 for 4/4, 3 for 3/4 and for 6/8. A denominator of 0 is
        // taken as 1.
        const double barLength = 4.0 * processContext.timeSigNumerator / std::max(1, processContext.timeSigDenominator);
        // The bar start moves in whole bars, so even a block longer than a bar leaves it on the
        // bar containing the position.
        while (processContext.projectTimeMusic - processContext.barPositionMusic >= barLength)
            processContext.barPositionMusic += barLength;
    }
    return result;
}

Steinberg::tresult PluginInstance::flushParameters()
{
    // A zero-sample call without buses or transport hands the queued changes to the processor
    // without rendering audio.
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = 0;
    data.numInputs = 0;
    data.numOutputs = 0;
    data.inputParameterChanges = &inputChanges;
    const tresult result = audioProcessor->process(data);
    inputChanges.clear();
    return result;
}

bool PluginInstance::getProcessorState(std::vector<uint8_t>& bytes)
{
    if (!processorComponent)
        return false;
    // The stream grows as the processor writes, and its whole content becomes the saved state.
    MemoryStream stream;
    if (processorComponent->getState(&stream) != kResultOk)
        return false;
    bytes.assign(stream.getData(), stream.getData() + stream.getSize());
    return true;
}

Steinberg::tresult PluginInstance::setProcessorState(const std::vector<uint8_t>& bytes)
{
    if (!processorComponent)
        return kResultFalse;
    // The const_cast only satisfies MemoryStream's constructor, which takes a non-const pointer.
    MemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<TSize>(bytes.size()));
    return processorComponent->setState(&stream);
}

Steinberg::tresult PluginInstance::setControllerComponentState(const std::vector<uint8_t>& bytes)
{
    if (!editController)
        return kResultFalse;
    MemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<TSize>(bytes.size()));
    return editController->setComponentState(&stream);
}

Steinberg::tresult PluginInstance::sendToProcessor(const char* id, const char* key, int64_t value)
{
    // Without a connection there is no proxy to send through, so no message is created.
    if (!toProcessor)
        return kResultFalse;
    Vst::IMessage* message = new HostMessage;
    message->setMessageID(id);
    message->getAttributes()->setInt(key, value);
    // Going through the proxy, the message is logged like the plug-in's own. It is released right
    // after, so a processor that keeps it must add its own reference.
    const tresult result = toProcessor->notify(message);
    message->release();
    return result;
}

Steinberg::tresult PluginInstance::sendToProcessor(const char* id, const char* key, const void* data, uint32_t size)
{
    if (!toProcessor)
        return kResultFalse;
    Vst::IMessage* message = new HostMessage;
    message->setMessageID(id);
    message->getAttributes()->setBinary(key, data, size);
    const tresult result = toProcessor->notify(message);
    message->release();
    return result;
}

void PluginInstance::destroy()
{
    // Teardown reverses setup: stop processing, unlink the proxies, drop the connection-point
    // references, then terminate and release the controller before the processor.
    stop();
    if (toController && controllerPoint)
        toController->disconnect(controllerPoint);
    if (toProcessor && processorPoint)
        toProcessor->disconnect(processorPoint);
    toController.reset();
    toProcessor.reset();
    if (processorPoint)
        processorPoint->release();
    if (controllerPoint)
        controllerPoint->release();
    processorPoint = nullptr;
    controllerPoint = nullptr;
    if (editController)
    {
        // The handler is a member of this object, so the controller must forget it before it can
        // outlive it.
        editController->setComponentHandler(nullptr);
        if (controllerInitialized)
            editController->terminate();
        editController->release();
        editController = nullptr;
    }
    if (audioProcessor)
    {
        audioProcessor->release();
        audioProcessor = nullptr;
    }
    if (processorComponent)
    {
        if (processorInitialized)
            processorComponent->terminate();
        processorComponent->release();
        processorComponent = nullptr;
    }
    // Cleared, with every pointer above, so that a second destroy, such as the destructor's after
    // an explicit call, does nothing.
    controllerInitialized = false;
    processorInitialized = false;
}

} // namespace TessaroHost
