#include "vst3/host_name.h"

#include <algorithm>
#include <cctype>

#include "pluginterfaces/vst/ivsthostapplication.h"
#include "vst3/utf.h"

using namespace Steinberg;

std::string hostApplicationName(FUnknown* hostContext)
{
    if (!hostContext)
        return {};
    FUnknownPtr<Vst::IHostApplication> application(hostContext);
    if (!application)
        return {};
    Vst::String128 name{};
    if (application->getName(name) != kResultOk)
        return {};
    name[127] = 0;
    return utf16ToUtf8(name);
}

bool isRenoise(const std::string& hostName)
{
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const std::string name = lower(hostName);
    return name.find("renoise") != std::string::npos || name.find("audiopluginserver64") != std::string::npos;
}
