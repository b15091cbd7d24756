// The renderer's command line: arguments separated by zero bytes. Whatever they hold, the
// parser answers without throwing, and options it accepts lie within the ranges it promises.

#include <cmath>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "tools/render_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Starts with one empty argument. Bytes up to the first zero fill it, and each zero opens a
    // new one, so an empty input gives one empty argument and two zeros in a row leave an empty
    // argument between them.
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\0')
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }

    const ParsedArguments parsed = parseRenderArguments(arguments);
    fuzz::require(!(parsed.ok && !parsed.error.empty()), "an accepted command line has no error");
    // Refused command lines, help and version carry no options to check.
    if (!parsed.ok || parsed.help || parsed.version)
        return 0;
    const RenderOptions& o = parsed.options;
    // Each accepted option must lie in its promised range; a NaN fails both the finite check and
    // every comparison.
    fuzz::require(o.block >= 1 && o.block <= 8192, "the block size lies in 1..8192");
    fuzz::require(std::isfinite(o.tempo) && o.tempo >= 20.0 && o.tempo <= 999.0, "the tempo lies in 20..999");
    fuzz::require(std::isfinite(o.prerollMs) && o.prerollMs >= 0.0 && o.prerollMs <= 10000.0,
                  "the pre-roll lies in 0..10000 ms");
    fuzz::require(o.tailAuto || (std::isfinite(o.tailSeconds) && o.tailSeconds >= 0.0 && o.tailSeconds <= 3600.0),
                  "the tail lies in 0..3600 s");
    for (const std::string& file : o.files)
        fuzz::require(!file.empty(), "no file name is empty");
    fuzz::require(o.bits.empty() || o.bits == "16" || o.bits == "24" || o.bits == "32" || o.bits == "float",
                  "the sample format is one the renderer writes");
    fuzz::require(o.format.empty() || o.format == "wav" || o.format == "flac" || o.format == "aiff" || o.format == "ogg",
                  "the file format is one the renderer writes");

    // The same command line always reads the same.
    const ParsedArguments again = parseRenderArguments(arguments);
    // The second parse must accept too and agree on the files, the settings and the block size.
    fuzz::require(again.ok && again.options.files == o.files && again.options.settings == o.settings
                      && again.options.block == o.block,
                  "parsing is repeatable");
    return 0;
}
