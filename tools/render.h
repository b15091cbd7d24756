#pragma once

#include <ostream>
#include <string>
#include <vector>

// tessaro-render: streams sound files (or a built-in demo signal) through the plug-in
// bundle as a host would and writes the results.
struct RenderIo
{
    std::ostream& out; // --help, --version and --list
    std::ostream& log; // reports, warnings and errors
    int stdinFd = 0; // "-" as input
    int stdoutFd = 1; // "-" as output
    bool progress = false; // show a running percentage on long files
};

// Runs one command line (without the program name) and returns the exit code: 0 when
// everything asked was done, 1 when a file or the plug-in failed, 2 when the command line
// was refused.
int runRender(const std::vector<std::string>& arguments, RenderIo& io);

// The same with the standard descriptors, --list and --help going to `out`.
int runRender(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& log);
