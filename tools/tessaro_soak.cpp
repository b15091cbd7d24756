// tessaro-soak: a long random run of the built bundle through the test host. Prints its
// figures and exits non-zero when a limit is broken: a non-finite sample, a sample above
// +24 dBFS, resident memory growing by more than 1 MiB after the first minute, or silence
// after a loud passage costing more than 10 % over settled silence.
//
//   tessaro-soak [--seconds N] [--seed N] [--real-time] [--bundle PATH]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/soak.h"

int main(int argc, char** argv)
{
    TessaroSoak::Options options;
    std::string bundlePath = TessaroHost::defaultBundlePath();
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--seed" && hasValue)
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--bundle" && hasValue)
            bundlePath = argv[++i];
        else if (arg == "--real-time")
            options.realTime = true;
        else
        {
            std::fprintf(stderr, "usage: %s [--seconds N] [--seed N] [--real-time] [--bundle PATH]\n", argv[0]);
            return 2;
        }
    }
    options.progress = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };

    std::string error;
    auto module = TessaroHost::PluginModule::load(bundlePath, error);
    if (!module)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const TessaroSoak::Figures f = TessaroSoak::run(*module, options);
    if (!f.failure.empty())
    {
        std::fprintf(stderr, "cannot set up the instance: %s\n", f.failure.c_str());
        return 1;
    }
    std::printf("seed: %u\n%s", options.seed, TessaroSoak::describe(f).c_str());
    bool ok = true;
    auto check = [&ok](bool passed, const char* what) {
        std::printf("%s: %s\n", what, passed ? "ok" : "FAILED");
        ok = ok && passed;
    };
    check(f.nonFiniteSamples == 0, "no non-finite sample");
    check(f.peakDb <= 24.0, "nothing above +24 dBFS");
    check(f.rssGrowthKiB() <= 1024, "resident memory flat after the first minute");
    check(f.probes == 0 || f.worstSilenceRatio <= 1.10, "silence after a loud passage within 10 % of settled silence");
    return ok ? 0 : 1;
}
