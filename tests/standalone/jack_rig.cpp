/*
 * Starts a private dummy jackd and the tessaro program as child processes, and gives the tests
 * small file helpers. Server spawns jackd under a name built from this process id and a counter,
 * exports it as JACK_DEFAULT_SERVER and polls until a probe client can connect. Program copies
 * that variable into its child's environment, so it must be set before a Program is made. Program
 * sends the child's standard output to /dev/null and its standard error to a file in its own
 * temporary home. It caches the exit status once the child is reaped, and running, waitExit and
 * stop all share that cached status.
 */
#include "jack_rig.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process's own environment as POSIX provides it, read by environmentWith.
extern char** environ;

namespace JackRig {

namespace {

// The argv and envp arrays point into the callers' strings, which must outlive the call.
// posix_spawnp searches PATH for argv[0], so "jackd" needs no full path. Returns the child's pid,
// or -1 when spawning fails.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errors)
{
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 (standard output) is always discarded.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // An empty errors name discards standard error too; otherwise the file is created or
    // truncated.
    posix_spawn_file_actions_addopen(&actions, 2, errors.empty() ? "/dev/null" : errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The result is the current environment with the given entries added or replaced, ordered by key
// through the map; entries without '=' are dropped.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes)
{
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : changes)
        all[key] = value;
    std::vector<std::string> out;
    for (const auto& [key, value] : all)
        out.push_back(key + "=" + value);
    return out;
}

// Polls with WNOHANG every 20 ms until the deadline, so the caller never blocks longer than the
// given time.
bool waitPid(pid_t pid, double seconds, int& status)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        int s = 0;
        const pid_t done = ::waitpid(pid, &s, WNOHANG);
        if (done == pid)
        {
            // Encoded as a shell would: exit(1) gives 1, and a child killed by SIGKILL (9) gives
            // 137.
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

std::string programPath()
{
    const char* build = std::getenv("TESSARO_BUILD_DIR");
    // Without TESSARO_BUILD_DIR the path is taken relative to the working directory.
    return std::string(build ? build : ".") + "/standalone/tessaro";
}

std::string temporaryFolder()
{
    // mkdtemp fills in the XXXXXX in place and creates the folder; an empty string means it
    // failed.
    char pattern[] = "/tmp/tessaro-jack-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return made ? made : "";
}

void removeFolder(const std::string& folder)
{
    // Only paths under /tmp/tessaro- reach rm -rf, so an empty or unexpected path deletes nothing.
    if (folder.rfind("/tmp/tessaro-", 0) == 0)
        std::system(("rm -rf '" + folder + "'").c_str());
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Server::Server(uint32_t period, double slowdown, uint32_t rate)
{
    // The counter keeps two servers made by one process from sharing a name.
    static std::atomic<int> count{0};
    serverName = "tessaro-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    ::setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    // The dummy driver's wait per cycle in microseconds: 256 frames at 48000 Hz with slowdown 2
    // gives 1e6 * 256 / 48000 * 2 ≈ 10667.
    const auto wait = static_cast<long>(std::lround(1e6 * period / rate * slowdown));
    serverPid = spawn({"jackd", "--no-realtime", "-n", serverName, "-d", "dummy", "-r", std::to_string(rate), "-p",
                       std::to_string(period), "-w", std::to_string(wait), "-C", "2", "-P", "2"},
                      environmentWith({{"JACK_NO_AUDIO_RESERVATION", "1"}}), "");
    // Tries a probe client every 100 ms for up to 20 s; ok() stays false when jackd never answers
    // or could not be spawned.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (serverPid > 0 && std::chrono::steady_clock::now() < end)
    {
        jack_status_t status{};
        if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status))
        {
            jack_client_close(probe);
            running = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

Server::~Server()
{
    kill();
}

void Server::kill()
{
    // Returns at once once the server is gone, so the destructor can call kill again after a test
    // has.
    if (serverPid <= 0)
        return;
    // SIGTERM: the server leaves at once but gives back its slot in JACK's registry of
    // servers (a SIGKILLed one keeps it, and a machine has only a few).
    ::kill(serverPid, SIGTERM);
    int status = 0;
    // If the server has not ended within 10 s it is sent SIGKILL.
    if (!waitPid(serverPid, 10.0, status))
    {
        ::kill(serverPid, SIGKILL);
        waitPid(serverPid, 5.0, status);
    }
    serverPid = -1;
    running = false;
    // Removes the server's leftover files in /dev/shm, matched by its name.
    std::system(("rm -f /dev/shm/jack_sem.*_" + serverName + "_* /dev/shm/jack_" + serverName + "_* 2>/dev/null").c_str());
}

Program::Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    // The standard error file lives in this folder, so the destructor's removeFolder deletes it
    // with the rest.
    homeFolder = temporaryFolder();
    errorFile = homeFolder + "/stderr.txt";
    // The program's window keeps fontconfig's caches for the life of the process, as the
    // test programs' windows do; under LeakSanitizer they are not leaks of ours.
    const std::string suppressions = homeFolder + "/lsan-suppressions.txt";
    std::FILE* file = std::fopen(suppressions.c_str(), "w");
    if (file)
    {
        std::fputs("leak:libfontconfig.so\n", file);
        std::fclose(file);
    }
    // Entries from the caller override these defaults, HOME included; the standard error file
    // stays in homeFolder either way.
    std::map<std::string, std::string> all = {{"HOME", homeFolder},
                                              {"XDG_CONFIG_HOME", homeFolder + "/config"},
                                              {"JACK_DEFAULT_SERVER", std::getenv("JACK_DEFAULT_SERVER")},
                                              {"LSAN_OPTIONS", "suppressions=" + suppressions}};
    for (const auto& [key, value] : env)
        all[key] = value;
    std::vector<std::string> argv{programPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    programPid = spawn(argv, environmentWith(all), errorFile);
}

Program::~Program()
{
    // A child still running at destruction is killed and reaped, so no test leaves a program
    // behind.
    if (programPid > 0 && running())
    {
        ::kill(programPid, SIGKILL);
        int status = 0;
        waitPid(programPid, 5.0, status);
    }
    removeFolder(homeFolder);
}

bool Program::running()
{
    // Once the status is cached, the pid is never waited on again, because a child can be reaped
    // only once.
    if (programPid <= 0 || exitStatus >= 0)
        return false;
    int status = 0;
    if (waitPid(programPid, 0.0, status))
    {
        exitStatus = status;
        return false;
    }
    return true;
}

bool Program::waitForPorts(const std::string& client, double seconds)
{
    jack_status_t status{};
    // Without a server no probe can open, and the wait fails at once.
    jack_client_t* probe = jack_client_open("port-probe", JackNoStartServer, &status);
    if (!probe)
        return false;
    bool found = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The loop also ends when the program exits, as it does when it refuses to start.
    while (!found && std::chrono::steady_clock::now() < end && running())
    {
        // The program counts as up only when both out_right and midi_in are registered.
        found = jack_port_by_name(probe, (client + ":out_right").c_str()) != nullptr
                && jack_port_by_name(probe, (client + ":midi_in").c_str()) != nullptr;
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    jack_client_close(probe);
    return found;
}

int Program::waitExit(double seconds)
{
    if (exitStatus >= 0)
        return exitStatus;
    int status = -1;
    // On a timeout the status stays -1.
    if (programPid > 0 && waitPid(programPid, seconds, status))
        exitStatus = status;
    return exitStatus;
}

int Program::stop(int signal, double seconds)
{
    // An exited program gets no signal; its cached status is returned.
    if (running())
        ::kill(programPid, signal);
    return waitExit(seconds);
}

std::string Program::errors() const
{
    return readFile(errorFile);
}

} // namespace JackRig
