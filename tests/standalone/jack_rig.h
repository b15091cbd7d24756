#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <jack/jack.h>

// A private dummy JACK server, the tessaro program under test and the test's own JACK
// clients. Every server has a name of its own (JACK_DEFAULT_SERVER is set to it for this
// process and the program), so a user's server is never touched.
namespace JackRig {

class Server
{
public:
    // period: frames per cycle; slowdown: the dummy clock runs this many times slower than
    // real time, so a shared machine keeps up.
    Server(uint32_t period, double slowdown = 1.0, uint32_t rate = 48000);
    ~Server();
    bool ok() const { return running; }
    const std::string& name() const { return serverName; }
    void kill(); // the server goes away under its clients
    pid_t pid() const { return serverPid; }

private:
    std::string serverName;
    pid_t serverPid = -1;
    bool running = false;
};

// The program, started with arguments and an environment of the test's (HOME and the
// configuration folder in a temporary folder of its own).
class Program
{
public:
    Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
    ~Program();
    // Waits for the program's ports (client name given); false after the timeout.
    bool waitForPorts(const std::string& client, double seconds = 20.0);
    // Sends a signal and waits for the exit; the exit status, or -1 when it did not end.
    int stop(int signal, double seconds = 20.0);
    int waitExit(double seconds);
    bool running();
    std::string errors() const; // what it wrote to standard error
    const std::string& home() const { return homeFolder; }
    pid_t pid() const { return programPid; }

private:
    pid_t programPid = -1;
    int exitStatus = -1;
    std::string homeFolder;
    std::string errorFile;
};

std::string programPath();
std::string temporaryFolder();
void removeFolder(const std::string& folder);
std::string readFile(const std::string& path);

} // namespace JackRig
