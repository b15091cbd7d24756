#pragma once

#include <ostream>
#include <string>
#include <vector>

// tessaro-render: streams a sound file (or a built-in demo signal) through the plug-in
// bundle, as a host would, and writes the result. Returns the process exit code; messages
// go to `log`.
int runRender(const std::vector<std::string>& arguments, std::ostream& log);

std::string renderUsage();
