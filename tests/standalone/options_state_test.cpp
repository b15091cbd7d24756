// The standalone's command line and its state file: what is understood, what is refused,
// and a damaged file that is kept aside instead of being overwritten.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "standalone/options.h"
#include "standalone/standalone_state.h"

namespace {

// Each case either parses with an empty error or fails with a non-empty one, and check names the
// fields to inspect for the cases that parse.
TEST(StandaloneOptions, UnderstandsItsOptionsAndRefusesOthers)
{
    struct Case
    {
        std::vector<std::string> args;
        bool ok;
        const char* check;
    };
    // Covers both "--option=value" and separate values; a list of three ports, a bare comma, an
    // empty name and a value given to a plain switch are all refused.
    const Case cases[] = {
        {{}, true, "defaults"},
        {{"--name", "Pedal", "--no-connect", "--no-gui"}, true, "name"},
        {{"--connect-in=system:capture_3,system:capture_4", "--connect-out", "a:b"}, true, "ports"},
        {{"--tempo", "93.5", "--state", "/tmp/x.state", "--preset", "Lead 2"}, true, "tempo"},
        {{"--tempo", "abc"}, false, nullptr},
        {{"--tempo", "0"}, false, nullptr},
        {{"--tempo"}, false, nullptr},
        {{"--connect-in", "a,b,c"}, false, nullptr},
        {{"--connect-in", ","}, false, nullptr},
        {{"--name", ""}, false, nullptr},
        {{"--no-gui=1"}, false, nullptr},
        {{"--frobnicate"}, false, nullptr},
    };
    for (const Case& c : cases)
    {
        StandaloneOptions options;
        std::string error;
        const bool ok = parseOptions(c.args, options, error);
        // The first argument in the failure message tells which case went wrong.
        EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (!ok)
            continue;
        // check is read only for cases that parsed, and every one of those has a non-null check.
        const std::string check = c.check;
        if (check == "defaults")
        {
            EXPECT_EQ(options.clientName, "Tessaro");
            EXPECT_TRUE(options.connect && options.gui && !options.tempoGiven);
            EXPECT_EQ(options.tempo, 120.0);
        }
        else if (check == "name")
        {
            EXPECT_EQ(options.clientName, "Pedal");
            EXPECT_FALSE(options.connect || options.gui);
        }
        else if (check == "ports")
        {
            EXPECT_EQ(options.connectIn, (std::vector<std::string>{"system:capture_3", "system:capture_4"}));
            EXPECT_EQ(options.connectOut, (std::vector<std::string>{"a:b"}));
        }
        else if (check == "tempo")
        {
            EXPECT_EQ(options.tempo, 93.5);
            EXPECT_TRUE(options.tempoGiven);
            EXPECT_EQ(options.stateFile, "/tmp/x.state");
            EXPECT_EQ(options.preset, "Lead 2");
        }
    }
}

// An absolute XDG_CONFIG_HOME is used as it is, and a relative one falls back to HOME/.config. The
// variable is restored at the end so later tests see the same environment.
TEST(StandaloneOptions, TheStateLivesUnderTheConfigurationFolder)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(defaultStateFile(), "/tmp/cfg/Tessaro/standalone.state");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(defaultStateFile(), std::string(std::getenv("HOME")) + "/.config/Tessaro/standalone.state")
        << "a relative folder is ignored, as the base directory rules say";
    if (saved)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

StandaloneState sampleState()
{
    std::array<float, kNumParameters> values{};
    // The values cycle through 0, 1/7 … 6/7, so neighbouring parameters differ and a shifted or
    // swapped value shows in a round trip.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 7) / 7.0f;
    StandaloneState state;
    state.engineChunk = buildEngineChunk(values, "Night Drive");
    state.presetName = "Night Drive";
    state.midiMap = {{7, kMasterVol}, {74, 12}};
    state.editorSize = 0.6;
    state.tempo = 93.0;
    return state;
}

std::string temporaryFolder()
{
    char pattern[] = "/tmp/tessaro-state-XXXXXX";
    const char* made = mkdtemp(pattern);
    // Falls back to /tmp when mkdtemp fails.
    return made ? made : "/tmp";
}

// A decoded copy must equal the original; each damaged form must fail, set an error and leave the
// destination untouched.
TEST(StandaloneState, RoundTripsAndRefusesEveryDamage)
{
    const StandaloneState state = sampleState();
    const std::string bytes = encodeStandaloneState(state);
    StandaloneState back;
    std::string error;
    ASSERT_TRUE(decodeStandaloneState(bytes, back, error)) << error;
    EXPECT_EQ(back, state);

    std::string flipped = bytes;
    // Flips one bit of the middle byte, a change in the body rather than at either end.
    flipped[flipped.size() / 2] ^= 0x10;
    struct Bad
    {
        const char* what;
        std::string bytes;
    };
    const Bad bad[] = {
        {"empty", ""},
        {"foreign", "[Settings]\nResize=0.2\n"},
        {"cut short", bytes.substr(0, bytes.size() - 9)},
        {"one byte changed", flipped},
        {"a byte more", bytes + "x"},
    };
    for (const Bad& b : bad)
    {
        // The destination starts equal to the good state, so any partial write by a failed decode
        // shows in the comparison.
        StandaloneState untouched = state;
        error.clear();
        EXPECT_FALSE(decodeStandaloneState(b.bytes, untouched, error)) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
        EXPECT_EQ(untouched, state) << b.what;
    }
}

// Runs the whole load sequence: Missing with no file, a save that makes the folder, Loaded, then
// Damaged twice.
TEST(StandaloneState, ADamagedFileIsKeptAsideNeverOverwritten)
{
    const std::string folder = temporaryFolder();
    const std::string path = folder + "/Tessaro/standalone.state";
    StandaloneState state;
    std::string error, movedTo;
    EXPECT_EQ(loadStandaloneState(path, state, error, movedTo), StateLoad::Missing);

    ASSERT_TRUE(saveStandaloneState(path, sampleState())) << "the folder is made";
    ASSERT_EQ(loadStandaloneState(path, state, error, movedTo), StateLoad::Loaded);
    EXPECT_EQ(state, sampleState());

    // The second damaged file finds .damaged taken and goes to .damaged-2, so an earlier kept file
    // is never overwritten.
    for (const char* expected : {".damaged", ".damaged-2"})
    {
        {
            std::ofstream damaged(path, std::ios::binary | std::ios::trunc);
            damaged << "not a state";
        }
        movedTo.clear();
        EXPECT_EQ(loadStandaloneState(path, state, error, movedTo), StateLoad::Damaged);
        EXPECT_EQ(movedTo, path + expected);
        struct stat info{};
        // stat fails because the damaged file was moved away, not copied.
        EXPECT_NE(::stat(path.c_str(), &info), 0) << "the damaged file left its place";
        std::ifstream kept(movedTo, std::ios::binary);
        std::string contents((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(contents, "not a state");
    }
    // Removes the temporary folder and everything the test wrote in it.
    std::system(("rm -rf " + folder).c_str());
}

} // namespace
