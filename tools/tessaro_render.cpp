#include <csignal>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <unistd.h>

#include "tools/render.h"
#include "tools/sound_output.h"

int main(int argc, char** argv)
{
    // Standard output may carry the rendered audio, so nothing else may reach it: the
    // tool keeps a descriptor of its own for it, and whatever else writes to standard
    // output (the plug-in's own messages among it) goes to standard error instead.
    const int ownOut = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    __gnu_cxx::stdio_filebuf<char> outBuffer(::dup(ownOut), std::ios::out);
    std::ostream out(&outBuffer);

    // A full disk or a file-size limit is an error to report, a closed pipe one to stop
    // on, and an interrupted render leaves no temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    removeTemporaryOutputOnSignals();

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    RenderIo io{out, std::cerr};
    io.stdoutFd = ownOut;
    io.progress = ::isatty(STDERR_FILENO);
    const int code = runRender(arguments, io);
    out.flush();
    return code;
}
