#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "instance/tessaro_instance.h"
#include "standalone/audio_side.h"
#include "standalone/jack_client.h"
#include "standalone/options.h"
#include "standalone/program_list.h"
#include "standalone/standalone_state.h"

class MainWindow;
class NsmClient;

// The standalone application: the instance and its audio side, the JACK client, the state
// file, the window and the session manager, served by one main loop on the main thread.
class Application
{
public:
    explicit Application(StandaloneOptions options);
    ~Application();

    // Runs until the user, a signal, the session manager or the server ends it; returns
    // the exit status.
    int run();

    // Main thread, for the window and the session manager.
    TessaroInstance& instance() { return tessaro; }
    AudioSide& audio() { return audioSide; }
    JackClient* jack() { return client.get(); }
    const ProgramList* programs() const { return programList.get(); }
    const std::string& clientName() const { return name; }
    // The parameter values the main thread knows (the editor's view of the engine).
    double parameter(int32_t id) const;
    void setParameter(int32_t id, double value);
    // A whole engine chunk the engine took (a preset loaded in the editor).
    void chunkTaken(const std::string& chunk);
    void requestQuit() { quitRequested = true; }
    // The state as it would be saved now.
    StandaloneState currentState() const;
    bool saveState();
    bool isDirty() const { return currentState() != savedState; }
    // Shows or hides the window (opening it when there is none); true when it is shown.
    bool showWindow(bool show);
    bool underSession() const { return nsm != nullptr; }

    // Session managers choose the state file and the client name.
    bool openSession(const std::string& statePath, const std::string& clientName, std::string& error);

private:
    bool loadState(const std::string& path);
    bool applyState(const StandaloneState& state);
    bool startJack(std::string& error);
    void serveAudioEvents();
    void followRateChange();
    void saveWhenSettled();

    StandaloneOptions options;
    std::string name;
    std::string statePath;
    bool saveAllowed = true;
    StandaloneState savedState;
    std::chrono::steady_clock::time_point changedSince{};
    bool changePending = false;

    TessaroInstance tessaro;
    AudioSide audioSide{tessaro};
    std::unique_ptr<JackClient> client;
    std::shared_ptr<const ProgramList> programList;
    std::array<double, kNumParameters> values{};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<NsmClient> nsm;
    bool quitRequested = false;

    friend class MainWindow;
};

// Where the editor's pictures and the factory presets are: $TESSARO_RESOURCES, the
// installed share folder beside the program, or the build's copy next to it.
std::string findResources();
