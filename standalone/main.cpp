// tessaro: the effect as a JACK application.
#include <cstdio>
#include <string>
#include <vector>

#include "standalone/application.h"
#include "tessaro_version.h"

int main(int argc, char** argv)
{
    StandaloneOptions options;
    std::string error;
    // argv[0] is the program name, so parsing starts at argv[1]. A parse error prints the message
    // and the usage to stderr and exits with status 2.
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
    {
        std::fprintf(stderr, "tessaro: %s\n%s", error.c_str(), usageText().c_str());
        return 2;
    }
    if (options.help)
    {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version)
    {
        std::printf("tessaro %s\n", TESSARO_VERSION_STRING);
        return 0;
    }
    // Help and version return before an Application exists, so they need no JACK server and no
    // display.
    Application application(options);
    return application.run();
}
