// Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/: the shapes the
// tests build their fixtures from (fresh, partial, oversized, damaged and foreign states,
// both preset formats, settings files as the settings tests write them, the renderer's
// command lines as its tests give them).
//   fuzz_make_corpus <corpus folder>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/engine_state.h"
#include "presets/preset_file.h"

namespace {

// Creates only the target's own folder, so the corpus root must already exist; an existing folder
// is ignored, and a file that cannot be opened is skipped without a message.
void write(const std::string& folder, const std::string& name, const std::string& bytes)
{
    mkdir(folder.c_str(), 0775);
    const std::string path = folder + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Every value depends on its ID and the seed: value i is ((i × 37) mod 100) / 100 × seed + 0.1.
// With seed 0.5, ID 3 gives 0.11 × 0.5 + 0.1 = 0.155, so all values lie from 0.1 up to just below
// seed + 0.1.
std::string chunkWith(float seed, const std::string& name)
{
    std::array<float, kNumParameters> values{};
    for (int i = 0; i < kNumParameters; ++i)
        values[i] = static_cast<float>((i * 37 % 100) / 100.0) * seed + 0.1f;
    return buildEngineChunk(values, name);
}

// Most significant byte first, so big32(300) gives the bytes 0, 0, 1, 44.
std::string big32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Wraps a chunk in a program or bank file with big-endian fields and zero padding. Its tag starts
// at byte 8, where fuzz_fxp looks for 'F', 'B' to pick the .fxb name. The size field counts the
// chunk plus a fixed header length for each kind.
std::string vst2File(const std::string& chunk, bool bank)
{
    std::string out = "CcnK" + big32(static_cast<uint32_t>(chunk.size() + (bank ? 152 : 52)));
    out += bank ? "FBCh" : "FPCh";
    out += big32(1) + "tsro" + big32(1) + big32(1);
    out += std::string(bank ? 128 : 28, '\0');
    return out + big32(static_cast<uint32_t>(chunk.size())) + chunk;
}

// Overwrites the little-endian double of value id, which starts at byte 8 + 8 × id; for ID 12
// these are bytes 104..111. The id must lie within the chunk, because operator[] does no bounds
// check.
std::string withValue(std::string chunk, int id, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        chunk[8 + 8 * id + i] = static_cast<char>(bits >> (8 * i));
    return chunk;
}

// Overwrites the little-endian count at bytes 4..7 and leaves the values as they are, so the count
// can claim more or fewer values than follow; -1 becomes four 0xff bytes.
std::string withCount(std::string chunk, int32_t count)
{
    for (int i = 0; i < 4; ++i)
        chunk[4 + i] = static_cast<char>(static_cast<uint32_t>(count) >> (8 * i));
    return chunk;
}

} // namespace

int main(int argc, char** argv)
{
    // Exits with 2 and a usage line unless exactly one folder is given.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::string fresh = chunkWith(0.5f, "Default");
    // Each case changes one aspect of a fresh chunk. It may change the count (3, with only the
    // 8-byte head and three 8-byte values kept plus a short name; 300; -1), the name (empty, or
    // with an inner zero byte), the length (cut at 1000 bytes) or values (1.5, NaN, or two
    // selector IDs set to the same effect).
    const std::vector<std::pair<std::string, std::string>> chunks = {
        {"fresh", fresh},
        {"unnamed", chunkWith(0.25f, "")},
        {"three-values", withCount(fresh, 3).substr(0, 8 + 24) + std::string("\x04Tiny", 5)},
        {"announces-300", withCount(fresh, 300)},
        {"negative-count", withCount(fresh, -1)},
        {"embedded-zero", chunkWith(0.75f, std::string("Na\0me", 5))},
        {"cut", fresh.substr(0, 1000)},
        {"out-of-range", withValue(fresh, 12, 1.5)},
        {"not-a-number", withValue(fresh, 40, NAN)},
        {"selectors", withValue(withValue(fresh, 1, effectValue(10)), 2, effectValue(10))},
    };
    // The same chunks seed both the engine-chunk and the LV2-state targets, since both take the
    // raw chunk.
    for (const auto& [name, bytes] : chunks)
    {
        write(root + "/fuzz_engine_chunk", name, bytes);
        write(root + "/fuzz_lv2_state", name, bytes);
    }

    // The VST3 preset cases wrap a fresh chunk, an unnamed one, and a whole preset cut to 1000
    // bytes.
    write(root + "/fuzz_vstpreset", "preset", buildVST3Preset(fresh));
    write(root + "/fuzz_vstpreset", "unnamed", buildVST3Preset(chunkWith(0.25f, "")));
    write(root + "/fuzz_vstpreset", "cut", buildVST3Preset(fresh).substr(0, 1000));

    write(root + "/fuzz_fxp", "program", vst2File(fresh, false));
    write(root + "/fuzz_fxp", "bank", vst2File(chunkWith(0.75f, "Bank"), true));
    // Overwrites the four bytes at offset 16, the four-character ID vst2File writes after the tag
    // and a one, so the file carries another ID.
    write(root + "/fuzz_fxp", "foreign", vst2File(fresh, false).replace(16, 4, "abcd"));

    // Covers a file as the editor writes it, other sections and comments, a lower-case section
    // with a stray line, repeated sections with unparsable sizes, and CRLF line ends.
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"written", "[Plugin]\nResize=0.200000\n[PluginUI]\nCurrentColor=#be961eff\n"},
        {"others", "[Other]\n; keep me\nx = 1\n\n[Plugin]\nSomething=else\n\n[Tail]\ny=2\n"},
        {"lower-case", "[plugin]\nResize=0.9\nnot an entry\n"},
        {"odd-sizes", "[Plugin]\nResize=0.4xyz\n[Plugin]\nResize=nan\n"},
        {"crlf", "[Plugin]\r\nResize=1.000000\r\n# comment\r\n"},
    };
    for (const auto& [name, text] : settings)
        write(root + "/fuzz_settings", name, text);

    // Command lines of the renderer, arguments separated by zero bytes.
    const std::vector<std::pair<std::string, std::vector<std::string>>> commandLines = {
        {"in-out", {"in.wav", "out.wav"}},
        {"preset-and-settings", {"--preset", "Warm Pad.vstpreset", "--set", "Master Volume=0.5", "--set", "FX1=DELAY",
                                 "in.wav", "out.wav"}},
        {"out-dir", {"--out-dir", "rendered", "-f", "a.wav", "b.flac"}},
        {"list", {"--list"}},
        {"pipes", {"--tail", "auto", "--block", "8192", "-", "-"}},
        {"formats", {"--bits", "float", "--format", "flac", "--mono", "in.wav", "out.flac"}},
        {"limits", {"--tempo", "999", "--preroll", "0", "--tail", "3600", "--block", "1", "in.wav", "out.wav"}},
        {"save-preset", {"--save-preset", "out.vstpreset", "--plugin", "Tessaro.vst3", "-q"}},
        {"help", {"--help"}},
        {"version", {"--version"}},
    };
    for (const auto& [name, arguments] : commandLines)
    {
        std::string bytes;
        // Joins the arguments with single zero bytes and no trailing zero, the separator
        // fuzz_render_arguments splits on; {"in.wav", "out.wav"} becomes 14 bytes.
        for (size_t i = 0; i < arguments.size(); ++i)
            bytes += (i ? std::string(1, '\0') : std::string()) + arguments[i];
        write(root + "/fuzz_render_arguments", name, bytes);
    }
    return 0;
}
