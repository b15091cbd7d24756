/*
 * Reads the host's name through IHostApplication and converts it from UTF-16 to UTF-8; any failure
 * gives empty text.
 */
#include "vst3/host_name.h"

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
    // Keeps the text terminated even if the host fills all 128 units.
    name[127] = 0;
    return utf16ToUtf8(name);
}
