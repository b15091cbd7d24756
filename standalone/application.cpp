/*
 * Runs the standalone program: it loads a state file, starts a JACK client around audioSide, may
 * open a window, and loops on the UI thread until a signal, a quit request, the window closing or
 * the server going away. values mirrors the engine's parameters for the window; it is updated from
 * events queued by the audio side, from applied chunks and from chosen programs. Every 250 ms the
 * current state is compared with savedState, and a change is saved a second after it was first
 * seen. When NSM_URL is set, the session client names the state and the JACK client through
 * openSession and is only told the state is dirty.
 */
#include "standalone/application.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "engine/parameters.h"
#include "instance/editor_protocol.h"
#include "presets/preset_library.h"
#include "settings/settings_file.h"
#include "standalone/main_window.h"
#include "standalone/nsm_client.h"

namespace {

// A signal handler may safely write a volatile sig_atomic_t; the main loop polls it.
volatile std::sig_atomic_t signalled = 0;

void onSignal(int)
{
    signalled = 1;
}

std::string executableFolder()
{
    char path[4096];
    // readlink does not add a terminating zero, so one byte is kept free for it. Any failure gives
    // ".".
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string folder(path);
    // "/usr/bin/x", for example, gives "/usr/bin".
    return folder.substr(0, folder.rfind('/'));
}

bool isFolder(const std::string& path)
{
    // Checks read and search permission only; it does not check that the path is a folder.
    return ::access(path.c_str(), R_OK | X_OK) == 0;
}

} // namespace

std::string findResources()
{
    // The environment variable comes first, then an installed layout next to the executable's
    // folder, then a folder beside it. The last path is returned even if it does not exist.
    if (const char* env = std::getenv("TESSARO_RESOURCES"); env && *env)
        return env;
    const std::string here = executableFolder();
    for (const std::string& candidate : {here + "/../share/tessaro/Resources", here + "/Resources"})
        if (isFolder(candidate))
            return candidate;
    return here + "/Resources";
}

Application::Application(StandaloneOptions opts) : options(std::move(opts)), name(options.clientName)
{
    const auto& table = parameterTable();
    for (int32_t id = 0; id < kNumParameters; ++id)
        values[static_cast<size_t>(id)] = table[static_cast<size_t>(id)].engineStart;
    audioSide.setTempo_ui(options.tempo);
    // Taken at startup, so an application that is never changed never writes a state file.
    savedState = currentState();
}

Application::~Application()
{
    // The window is destroyed before the client, the same order run uses at its end.
    window.reset();
    client.reset();
}

double Application::parameter(int32_t id) const
{
    return id >= 0 && id < kNumParameters ? values[static_cast<size_t>(id)] : 0.0;
}

void Application::setParameter(int32_t id, double value)
{
    // Out-of-range values and NaN are ignored.
    if (id < 0 || id >= kNumParameters || !(value >= 0.0 && value <= 1.0))
        return;
    values[static_cast<size_t>(id)] = value;
    audioSide.setParameter_ui(id, value);
}

void Application::chunkTaken(const std::string& chunk)
{
    const EngineState state = parseEngineChunk(chunk.data(), chunk.size());
    // The chunk may carry fewer values than kNumParameters, and extra values are ignored, so both
    // counts bound the loop.
    for (int32_t id = 0; id < state.count && id < kNumParameters; ++id)
    {
        values[static_cast<size_t>(id)] = state.values[static_cast<size_t>(id)];
        if (window)
            window->parameterChanged(id, state.values[static_cast<size_t>(id)]);
    }
}

StandaloneState Application::currentState() const
{
    StandaloneState state;
    state.presetName = tessaro.presetName_ui();
    // chunk_ui is called on a non-const instance, because this method is const.
    state.engineChunk = const_cast<TessaroInstance&>(tessaro).chunk_ui();
    for (uint8_t cc = 0; cc < 128; ++cc)
        if (const int32_t id = audioSide.mapping(cc); id != AudioSide::kNoParameter)
            state.midiMap.push_back({cc, static_cast<int16_t>(id)});
    state.editorSize = tessaro.editorSettings().value(0);
    state.tempo = audioSide.tempo();
    return state;
}

bool Application::saveState()
{
    if (!saveAllowed || statePath.empty())
        return false;
    const StandaloneState state = currentState();
    // On failure changePending stays set, so saveWhenSettled tries again at each 250 ms check.
    if (!saveStandaloneState(statePath, state))
    {
        std::fprintf(stderr, "tessaro: cannot write the state file %s\n", statePath.c_str());
        return false;
    }
    savedState = state;
    changePending = false;
    return true;
}

bool Application::applyState(const StandaloneState& state)
{
    // A refused chunk returns before anything else changes, including the MIDI mappings.
    if (!tessaro.applyChunk_ui(state.engineChunk.data(), state.engineChunk.size()))
        return false;
    chunkTaken(state.engineChunk);
    tessaro.setPresetName_ui(state.presetName);
    // Every controller is unmapped first, so controllers missing from the file end up with no
    // mapping.
    for (uint8_t cc = 0; cc < 128; ++cc)
        audioSide.map_ui(cc, AudioSide::kNoParameter);
    for (const auto& m : state.midiMap)
        audioSide.map_ui(m.controller, m.parameter);
    TessaroMessage::HiddenValues hidden{state.editorSize};
    tessaro.editorSettings().store(hidden);
    audioSide.setTempo_ui(state.tempo);
    return true;
}

bool Application::loadState(const std::string& path)
{
    statePath = path;
    // Set before loading; only a refused file that could not be moved aside turns saving off.
    saveAllowed = true;
    StandaloneState state;
    std::string error, movedTo;
    switch (loadStandaloneState(path, state, error, movedTo))
    {
        case StateLoad::Loaded:
            if (applyState(state))
            {
                // A tempo given on the command line overrides the one in the file.
                if (options.tempoGiven)
                    audioSide.setTempo_ui(options.tempo);
                // Taken from the applied state, so what was just loaded does not count as a
                // change.
                savedState = currentState();
                return true;
            }
            // Falls through to the same handling as a damaged file.
            error = "its values are out of range";
            break;
        case StateLoad::Missing:
            // A fresh start takes the editor size the plug-ins last used.
            if (const auto size = readEditorSize())
            {
                TessaroMessage::HiddenValues hidden{*size};
                tessaro.editorSettings().store(hidden);
            }
            // An empty saved state means any current state that differs from it counts as a change
            // and gets saved.
            savedState = StandaloneState{};
            return true;
        case StateLoad::Damaged: break;
    }
    if (movedTo.empty())
    {
        // It could not be moved aside: it is left alone, and nothing is saved over it.
        std::fprintf(stderr, "tessaro: the state file %s is refused (%s); starting from defaults, and it will not be overwritten\n",
                     path.c_str(), error.c_str());
        saveAllowed = false;
    }
    else
        std::fprintf(stderr, "tessaro: the state file %s is refused (%s); it was kept as %s, starting from defaults\n",
                     path.c_str(), error.c_str(), movedTo.c_str());
    savedState = StandaloneState{};
    return false;
}

bool Application::startJack(std::string& error)
{
    // The server may give the client another name, so name follows what the client actually got.
    client = JackClient::open(name, audioSide, error);
    if (!client)
        return false;
    name = client->name();
    // The engine is prepared at the server's sample rate before the client is activated.
    if (!audioSide.prepare_ui(client->sampleRate()))
    {
        error = "out of memory preparing the engine";
        return false;
    }
    if (!client->activate(error))
        return false;
    if (options.connect)
    {
        std::vector<std::string> warnings;
        client->connect(options.connectIn, options.connectOut, warnings);
        for (const auto& w : warnings)
            std::fprintf(stderr, "tessaro: %s\n", w.c_str());
    }
    return true;
}

bool Application::openSession(const std::string& path, const std::string& clientName, std::string& error)
{
    // Resetting the client makes startJack below open a new one under the new name.
    if (client && clientName != options.clientName)
    {
        // Switching to another client id: the JACK client takes the new name.
        client.reset();
    }
    if (!statePath.empty() && path != statePath)
        saveState();
    options.clientName = clientName;
    name = clientName;
    // The result is not checked: a refused file still continues from defaults.
    loadState(path);
    if (!client && !startJack(error))
        return false;
    if (window)
        window->setTitle(name);
    return true;
}

bool Application::showWindow(bool show)
{
    if (show && !window)
    {
        std::string error;
        window = MainWindow::open(*this, error);
        if (!window)
            std::fprintf(stderr, "tessaro: no window (%s)\n", error.c_str());
    }
    if (window)
        window->setVisible(show);
    // False also when the window could not be opened.
    return window && window->isVisible();
}

void Application::serveAudioEvents()
{
    AudioSide::Event event;
    // Drains every queued event on each call.
    while (audioSide.popEvent_ui(event))
        switch (event.type)
        {
            case AudioSide::Event::ParameterMoved:
                values[static_cast<size_t>(event.parameter)] = event.value;
                if (window)
                    window->parameterChanged(event.parameter, event.value);
                break;
            case AudioSide::Event::ProgramApplied:
                // The program index is checked against the list before it is used.
                if (programList && event.program >= 0 && static_cast<size_t>(event.program) < programList->programs.size())
                {
                    const auto& program = programList->programs[static_cast<size_t>(event.program)];
                    // The mirror is updated by hand here, since no chunk passes through chunkTaken
                    // for a program.
                    for (int32_t id = 0; id < program.state.count && id < kNumParameters; ++id)
                        values[static_cast<size_t>(id)] = program.state.values[static_cast<size_t>(id)];
                    if (window)
                        window->programApplied(program);
                }
                break;
            case AudioSide::Event::Learned:
                if (window)
                    window->learned(event.parameter, event.controller);
                break;
        }
}

void Application::followRateChange()
{
    if (!client || !client->takeRateChange())
        return;
    // The order is pause, wait, prepare, resume, so the engine is prepared while the audio thread
    // is meant to be paused. The wait is at most 1000 sleeps of 1 ms.
    audioSide.requestPause_ui();
    // The audio thread answers within a period; a server that stopped calling us is not
    // waited for longer than a second.
    for (int i = 0; i < 1000 && !audioSide.isPaused_ui() && !client->serverGone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    audioSide.prepare_ui(client->sampleRate());
    audioSide.resume_ui();
}

void Application::saveWhenSettled()
{
    const auto now = std::chrono::steady_clock::now();
    if (currentState() == savedState)
    {
        // A change that was reverted before it was saved cancels the pending save.
        changePending = false;
        return;
    }
    if (!changePending)
    {
        changePending = true;
        changedSince = now;
        if (nsm)
            nsm->setDirty(true);
        return;
    }
    // Under a session manager the session saves; alone, a change is kept once it settles.
    if (!nsm && now - changedSince >= std::chrono::seconds(1))
        saveState();
}

int Application::run()
{
    // The handlers only set the flag; the loop below turns it into a normal exit.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // Bundled and user presets are combined. audioSide receives a plain pointer, and programList
    // keeps ownership.
    programList = buildProgramList(findResources() + "/Presets", presetsFolder());
    audioSide.setPrograms_ui(programList.get());

    std::string error;
    if (const char* url = std::getenv("NSM_URL"); url && *url)
    {
        nsm = std::make_unique<NsmClient>(*this);
        if (!nsm->start(url, error))
        {
            std::fprintf(stderr, "tessaro: the session manager at %s does not answer: %s\n", url, error.c_str());
            return 1;
        }
        // The session manager names the client and the state; nothing starts before it has.
        while (!client && !signalled && !quitRequested && nsm->serve(50))
            ;
        if (!client)
            return signalled || quitRequested ? 0 : 1;
    }
    else
    {
        loadState(options.stateFile.empty() ? defaultStateFile() : options.stateFile);
        if (!options.preset.empty())
        {
            const int index = programList->indexOf(options.preset);
            if (index < 0)
            {
                std::fprintf(stderr, "tessaro: no factory or user preset is named \"%s\"\n", options.preset.c_str());
                // Exit status 2 sets an unknown preset name apart from JACK failures, which return
                // 1.
                return 2;
            }
            const auto& program = programList->programs[static_cast<size_t>(index)];
            // The program overrides the state file just loaded; values is updated by hand to
            // match.
            tessaro.applyState_ui(program.state);
            tessaro.setPresetName_ui(program.name);
            for (int32_t id = 0; id < program.state.count && id < kNumParameters; ++id)
                values[static_cast<size_t>(id)] = program.state.values[static_cast<size_t>(id)];
        }
        if (!startJack(error))
        {
            std::fprintf(stderr, "tessaro: %s\n", error.c_str());
            return 1;
        }
    }
    // The first frame tells a listener how the engine's time lines up with JACK's.
    for (int i = 0; i < 2000 && client->firstFrame() < 0 && !client->serverGone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::fprintf(stderr, "tessaro: running as JACK client \"%s\" at %.0f Hz, %u frames, from frame %lld\n",
                 name.c_str(), client->sampleRate(), client->period(), static_cast<long long>(client->firstFrame()));

    if (options.gui)
    {
        window = MainWindow::open(*this, error);
        if (!window)
            std::fprintf(stderr, "tessaro: no window (%s); running without one\n", error.c_str());
        else if (nsm)
            nsm->guiShown(true);
    }

    int status = 0;
    auto lastCheck = std::chrono::steady_clock::now();
    while (!quitRequested)
    {
        if (signalled)
            break;
        if (client->serverGone())
        {
            const std::string reason = client->shutdownReason();
            std::fprintf(stderr, "tessaro: the JACK server went away%s%s; the state is saved, quitting\n",
                         reason.empty() ? "" : ": ", reason.c_str());
            // Status 1 makes the exit path save the state even under a session manager.
            status = 1;
            break;
        }
        if (nsm)
            nsm->serve(0);
        followRateChange();
        serveAudioEvents();
        // serve returns false when the user closed the window.
        if (window && !window->serve())
        {
            // Closed by the user: in a session the window only hides, alone it quits.
            if (!nsm)
                break;
            window->setVisible(false);
            nsm->guiShown(false);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck >= std::chrono::milliseconds(250))
        {
            lastCheck = now;
            saveWhenSettled();
        }
        // The loop polls every 10 ms, and the save check runs on every 250 ms boundary.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A session manager saves when it wants to; a server that vanished gets the state saved
    // in any case.
    if (!nsm || status != 0)
        saveState();
    window.reset();
    client.reset();
    return status;
}
