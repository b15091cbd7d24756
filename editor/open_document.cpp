/*
 * Finds the installed manual and opens documents with the desktop's default handler.
 * manualLocation checks the user's data folder, then the system folders, and falls back to a
 * build-time address. openWithDesktop runs xdg-open through a short-lived shell and also serves as
 * EditorHost::openDocument.
 */
#include "editor/editor_host.h"
#include "editor/open_document.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

#ifndef TESSARO_MANUAL_URL
#define TESSARO_MANUAL_URL ""
#endif

namespace {

bool isFile(const std::string& path)
{
    struct stat info
    {};
    // stat follows symbolic links, so a link to a regular file also counts as a file.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string manualLocation()
{
    std::vector<std::string> candidates;
    // A relative or empty XDG_DATA_HOME is ignored, and HOME is used only in that case.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        candidates.push_back(std::string(data) + "/doc/tessaro/manual/index.html");
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        candidates.push_back(std::string(home) + "/.local/share/doc/tessaro/manual/index.html");
    candidates.push_back("/usr/local/share/doc/tessaro/manual/index.html");
    candidates.push_back("/usr/share/doc/tessaro/manual/index.html");
    for (const std::string& path : candidates)
        if (isFile(path))
            return path;
    return TESSARO_MANUAL_URL;
}

bool openWithDesktop(const std::string& location)
{
    if (location.empty())
        return false;
    // The shell puts xdg-open in the background and ends at once, so the UI thread waits
    // only for that and no child is left unreaped, whatever the browser does.
    const char* argv[] = {"/bin/sh",        "-c",   "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &", "sh",
                          location.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure reports false.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // This reports whether the shell exited cleanly, not whether xdg-open later found an
    // application.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool EditorHost::openDocument(const std::string& location)
{
    return openWithDesktop(location);
}
