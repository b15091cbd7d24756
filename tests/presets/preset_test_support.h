/*
 * Gives the preset tests their shared tools: a throwaway home folder, raw file reading and
 * writing, little- and big-endian field packing, and builders for engine chunks and older-format
 * preset files. mutatePresetBytes damages a file in seeded random ways and relies on
 * sizeFieldOffsets to aim some edits at length and count fields. EngineMessenger plays the
 * processor side of the message protocol against a real TessaroFX engine and records every key it
 * receives. SessionRig pairs it with a PresetSession and links the two both ways, so a session's
 * chunk request is answered before send returns.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include "engine/engine_state.h"
#include "engine/tessaro_fx.h"
#include "presets/preset_session.h"

// A fresh home folder for one test; HOME points at it while the object lives.
class ScopedHome
{
public:
    // mkdtemp replaces the six X characters with a unique suffix and creates the folder; on
    // failure the test is marked failed and folder stays empty, which the destructor uses to skip
    // removal.
    ScopedHome()
    {
        char pattern[] = "/tmp/tessaro-presets-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        folder = made ? made : "";
        // The previous HOME is kept so the destructor can put it back exactly, or unset it if
        // there was none.
        if (const char* old = std::getenv("HOME"))
        {
            hadHome = true;
            oldHome = old;
        }
        ::setenv("HOME", folder.c_str(), 1);
    }
    // Undoes the constructor: HOME is restored first, then the temporary folder and everything the
    // test wrote into it is removed.
    ~ScopedHome()
    {
        if (hadHome)
            ::setenv("HOME", oldHome.c_str(), 1);
        else
            ::unsetenv("HOME");
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string path() const { return folder; }
    // A fixed subpath under the temporary home; nothing here creates it, so callers use
    // makeFolders when they need it.
    std::string presets() const { return folder + "/.corvane/Tessaro/Presets"; }

private:
    std::string folder;
    std::string oldHome;
    bool hadHome = false;
};

// ASSERT_EQ inside a helper returns only from this function, so the calling test keeps running
// after a failure.
inline void makeFolders(const std::string& path)
{
    ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0);
}

// Truncates any existing file; a failed open or write shows up through out.good(), with the path
// in the message.
inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Overwrites four existing bytes, lowest first, so the string must already reach at + 4;
// 0x01020304 becomes 04 03 02 01.
inline void putLittle32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void putLittle64(std::string& bytes, size_t at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads from the highest byte down, shifting each one in below the ones before, so it undoes
// putLittle64; little32 does the same over four bytes.
inline uint64_t little64(const std::string& bytes, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

inline uint32_t little32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// Most significant byte first, the order the older preset format uses for its fields: big32(1)
// gives 00 00 00 01.
inline std::string big32(uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
    return out;
}

// An engine chunk with values that differ from the defaults, named as given.
inline std::string sampleChunk(const std::string& name, float seed = 0.25f)
{
    // Each value is (i·37 mod 100)/100 scaled by seed plus 0.1, so values lie from 0.1 to 0.1 +
    // 0.99·seed; with seed 0.25, i = 3 gives 0.11·0.25 + 0.1 = 0.1275.
    std::array<float, kNumParameters> values{};
    for (int i = 0; i < kNumParameters; ++i)
        values[i] = static_cast<float>((i * 37 % 100) / 100.0) * seed + 0.1f;
    return buildEngineChunk(values, name);
}

// An older-format file around a chunk: program ("FPCh", chunk at 60) or bank ("FBCh",
// chunk at 160).
inline std::string makeVST2Preset(const std::string& chunk, const std::string& format = "FPCh",
                                  const std::string& pluginId = "tsro")
{
    // Layout: magic, a size counting everything after the first eight bytes, the format, a 1, the
    // plug-in ID, two more 1s, zero padding up to offset 56 or 156, the chunk size, then the
    // chunk; a 1500-byte chunk as a program gives a size field of 1552 and a 1560-byte file.
    const bool bank = format == "FBCh";
    std::string out = "CcnK";
    out += big32(static_cast<uint32_t>(chunk.size() + (bank ? 152 : 52)));
    out += format;
    out += big32(1);
    out += pluginId;
    out += big32(1);
    out += big32(1);
    out += std::string(bank ? 128 : 28, '\0');
    out += big32(static_cast<uint32_t>(chunk.size()));
    out += chunk;
    return out;
}

// Copies the engine's chunk out and hands the buffer back through freeChunk, so the result owns
// its bytes and nothing from getChunk outlives the call.
inline std::string engineChunk(TessaroFX& engine)
{
    void* data = nullptr;
    const int size = engine.getChunk(&data, true);
    std::string out(static_cast<const char*>(data), static_cast<size_t>(size));
    TessaroFX::freeChunk(data);
    return out;
}

// Offsets where a size or count lives in each format: mutations aimed there reach the
// checks that plain bit flips rarely hit.
inline std::vector<size_t> sizeFieldOffsets(const std::string& file, bool vst3)
{
    // Offsets 4, 24, 56 and 156 are header fields of the older format; 64 and 164 sit four bytes
    // into the program and bank chunks, where the engine chunk keeps its value count.
    if (!vst3)
        return {4, 24, 56, 60 + 4, 156, 160 + 4};
    // For the layout buildVST3Preset writes, n is the chunk length: 40 is the list offset, 52 the
    // chunk's value count, and the rest are the list's entry count and the offsets and sizes of
    // its two entries.
    const size_t n = file.size() - 128;
    return {40, 48 + 4, 84 + n, 92 + n, 100 + n, 112 + n, 120 + n};
}

// One to four random edits of a preset file, seeded by the caller.
inline std::string mutatePresetBytes(std::string file, bool vst3, std::mt19937& random)
{
    // Uniform over 0 to limit − 1, and 0 for an empty range, so an empty file or list never builds
    // an invalid distribution.
    auto pick = [&random](size_t limit) {
        return limit == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, limit - 1)(random);
    };
    // One to four edits; the loop stops early once a truncation or erase leaves nothing to edit.
    const int mutations = 1 + static_cast<int>(pick(4));
    for (int m = 0; m < mutations && !file.empty(); ++m)
    {
        // Seven outcomes with 5 and 6 both falling to default, so size-field edits come up twice
        // as often as each other kind.
        switch (pick(7))
        {
        case 0: // flip one bit
            file[pick(file.size())] ^= static_cast<char>(1 << pick(8));
            break;
        case 1: // random byte
            file[pick(file.size())] = static_cast<char>(pick(256));
            break;
        case 2: // truncate
            // pick returns less than the size, so the file always gets shorter, possibly empty.
            file.resize(pick(file.size()));
            break;
        case 3: // insert garbage
            // Inserts 1 to 16 copies of one random byte anywhere, including after the last byte.
            file.insert(pick(file.size() + 1), std::string(1 + pick(16), static_cast<char>(pick(256))));
            break;
        case 4: // erase a run
        {
            const size_t at = pick(file.size());
            // erase clamps the count at the end, so a run near the tail removes only what is left.
            file.erase(at, 1 + pick(16));
            break;
        }
        default: // an extreme value in a size field
        {
            const auto fields = sizeFieldOffsets(file, vst3);
            const size_t at = fields[pick(fields.size())];
            static const uint32_t extremes[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 200u, 1489u};
            const uint32_t value = extremes[pick(std::size(extremes))];
            // Big-endian for the older format and little-endian for .vstpreset, each format's own
            // byte order; bytes past the end of a shortened file are skipped.
            for (size_t i = 0; i < 4 && at + i < file.size(); ++i)
                file[at + i] = static_cast<char>(value >> (8 * (vst3 ? i : 3 - i)));
            break;
        }
        }
    }
    return file;
}

// Stands in for the processor's side of the message protocol, driving a real engine.
class EngineMessenger : public PresetMessenger
{
public:
    // Numeric kinds go through sendIntMessage and the rest through sendBinaryMessage, each under
    // the key its kind maps to.
    bool send(const TessaroMessage::Message& message) override
    {
        return TessaroMessage::carriesNumber(message.kind)
                   ? sendIntMessage(TessaroMessage::keyOf(message.kind), message.number)
                   : sendBinaryMessage(TessaroMessage::keyOf(message.kind), message.bytes, message.size);
    }

    // Every key is logged before handling, so tests can check the order of messages even when they
    // are refused.
    bool sendBinaryMessage(const char* key, const void* data, uint32_t size)
    {
        received.push_back(key);
        const std::string k = key;
        if (k == "setchunkvst2" || k == "LoadVST3Preset")
        {
            // With refuseChunks set a load is turned down before the engine sees it, so tests can
            // check how the session copes with a refusal.
            if (refuseChunks)
                return false;
            engine.setChunk(const_cast<void*>(data), static_cast<int>(size), true);
            return true;
        }
        if (k == "changepresetname")
        {
            engine.setPresetName(std::string(static_cast<const char*>(data), size));
            // The name reaches the engine, yet the call reports false, as every binary key but the
            // two chunk keys does.
            return false;
        }
        return false;
    }

    bool sendIntMessage(const char* key, int64_t)
    {
        received.push_back(key);
        // Answers a chunk request synchronously: the session receives the engine's current chunk
        // through copyComponentChunk before send returns; clearing answerGetChunk leaves the
        // request unanswered.
        if (std::string(key) == "getchunk" && session != nullptr && answerGetChunk)
        {
            const std::string chunk = engineChunk(engine);
            session->copyComponentChunk(chunk.data(), chunk.size());
        }
        return false;
    }

    // What the controller of a format would be handed.
    void engineChunkTaken(const std::string& chunk) override { componentStates.push_back(chunk); }
    void controllerStateLoaded(const std::string& state) override { controllerStates.push_back(state); }

    TessaroFX engine;
    PresetSession* session = nullptr;
    bool refuseChunks = false;
    bool answerGetChunk = true;
    std::vector<std::string> received;
    std::vector<std::string> componentStates;
    std::vector<std::string> controllerStates;
};

// A session wired to a real engine.
struct SessionRig
{
    // processor is declared before session, so it is built first and &processor is valid when the
    // session takes it; the back-pointer then lets getchunk requests reach this session.
    SessionRig() : session(&processor) { processor.session = &session; }

    EngineMessenger processor;
    PresetSession session;
};
