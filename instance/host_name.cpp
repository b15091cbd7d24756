/*
 * Lower-cases a copy of the host name and reports whether either of two fixed substrings occurs in
 * it.
 */
#include "instance/host_name.h"

#include <algorithm>
#include <cctype>

bool isRenoise(const std::string& hostName)
{
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const std::string name = lower(hostName);
    return name.find("renoise") != std::string::npos || name.find("audiopluginserver64") != std::string::npos;
}
