/*
 * Drives the command-line render tool in-process through runRender, checking the files it writes
 * and the exit codes and log text it gives. writeWav makes a 16-bit input file. render adds the
 * plug-in bundle option, runs the tool, and reads the output back with libsndfile only when the
 * exit code is 0. Each test runs inside a TemporaryHome, so any settings the tool touches stay in
 * a throwaway folder.
 */
#include <sndfile.h>
#include <sstream>

#include "test_support.h"
#include "tools/render.h"

namespace {

std::string writeWav(const std::string& path, int rate, int channels, int frames)
{
    // Zeroed first; libsndfile takes the rate, channel count and format from it when writing.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Frames are interleaved, so sample i of channel c sits at i * channels + c. Each channel's
    // frequency is scaled by c + 1 so the channels differ, and the 0.3 amplitude stays well inside
    // the 16-bit range.
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[i * channels + c] = 0.3f * std::sin(0.01f * i * (c + 1));
    sf_writef_float(file, data.data(), frames);
    sf_close(file);
    return path;
}

struct Rendered
{
    int code;
    std::string log;
    SF_INFO info{};
    std::vector<float> samples;
};

// Takes the arguments by value so it can append the bundle option to every call without touching
// the caller's list.
Rendered render(std::vector<std::string> arguments, const std::string& output)
{
    Rendered r;
    std::ostringstream log;
    arguments.push_back("--plugin");
    arguments.push_back(TessaroHost::defaultBundlePath());
    r.code = runRender(arguments, log);
    r.log = log.str();
    if (r.code == 0)
    {
        // r.info is still zeroed here, as libsndfile expects of SF_INFO when opening an ordinary
        // file for reading. If the output cannot be opened, samples stays empty.
        SNDFILE* file = sf_open(output.c_str(), SFM_READ, &r.info);
        if (file)
        {
            r.samples.resize(static_cast<size_t>(r.info.frames) * r.info.channels);
            sf_readf_float(file, r.samples.data(), r.info.frames);
            sf_close(file);
        }
    }
    return r;
}

} // namespace

TEST(Render, FilesAtManyRatesAndLayouts)
{
    TemporaryHome home;
    struct Case
    {
        int rate;
        int channels;
        const char* block;
    };
    // Rates run from 8 kHz to 192 kHz, mono and stereo, and block sizes from 1 frame to 8192,
    // including 100, which is not a power of two. Each input is rate / 4 frames, a quarter second;
    // for example 44100 / 4 = 11025 frames.
    for (const Case c : {Case{8000, 1, "1"}, Case{44100, 2, "512"}, Case{96000, 2, "8192"}, Case{192000, 1, "100"}})
    {
        SCOPED_TRACE(c.rate);
        const std::string in = writeWav(home.path + "/in.wav", c.rate, c.channels, c.rate / 4);
        const std::string out = home.path + "/out.wav";
        // The output path is passed twice: once as the tool's argument, and once so render knows
        // which file to read back. --set takes the ID=VALUE form.
        const auto r = render({in, out, "--block", c.block, "--set", "1=0.5555556", "--tempo", "133"}, out);
        ASSERT_EQ(r.code, 0) << r.log;
        EXPECT_EQ(r.info.samplerate, c.rate);
        EXPECT_EQ(r.info.channels, c.channels);
        EXPECT_EQ(r.info.frames, c.rate / 4);
        // ASSERT stops at the first non-finite sample instead of reporting every one.
        for (float v : r.samples)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(Render, DemoWithoutInput)
{
    TemporaryHome home;
    const std::string out = home.path + "/demo.wav";
    // With only an output path the tool renders on its own, expected here as stereo at 48000 Hz
    // with a peak above 0.05, so not silence.
    const auto r = render({out}, out);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(r.info.channels, 2);
    EXPECT_EQ(r.info.samplerate, 48000);
    float peak = 0.0f;
    for (float v : r.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_NE(r.log.find("wrote"), std::string::npos);
}

TEST(Render, BadArgumentsAndFilesGiveClearErrors)
{
    TemporaryHome home;
    const std::string out = home.path + "/out.wav";
    const std::string in = writeWav(home.path + "/in.wav", 44100, 2, 1000);
    struct Case
    {
        std::vector<std::string> arguments;
        int code;
        const char* message;
    };
    // Argument mistakes exit with 2, including an output extension the tool has no format for. A
    // missing input, an unwritable path or an unreadable preset exit with 1. Each case must also
    // put its own phrase in the log, so the message text is part of what is tested.
    const Case cases[] = {
        {{}, 2, "no output file"},
        {{in, out, "extra.wav"}, 2, "too many"},
        {{out, "--set", "1"}, 2, "ID=VALUE"},
        {{out, "--set", "500=0.5"}, 2, "outside 0..184"},
        {{out, "--set", "5=2"}, 2, "outside 0..1"},
        {{out, "--set", "5=nan"}, 2, "ID=VALUE"},
        {{out, "--tempo", "fast"}, 2, "--tempo"},
        {{out, "--tempo", "0"}, 2, "--tempo"},
        {{out, "--block", "0"}, 2, "--block"},
        {{out, "--block", "9000"}, 2, "--block"},
        {{out, "--block"}, 2, "--block"},
        {{out, "--frobnicate"}, 2, "unknown option"},
        {{home.path + "/missing.wav", out}, 1, "cannot read"},
        {{in, home.path + "/out.xyz"}, 2, "format"},
        {{in, home.path + "/no/such/dir/out.wav"}, 1, "cannot write"},
        {{out, "--preset", home.path + "/x.vstpreset"}, 1, "preset"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::ostringstream log;
        auto arguments = c.arguments;
        arguments.push_back("--plugin");
        arguments.push_back(TessaroHost::defaultBundlePath());
        EXPECT_EQ(runRender(arguments, log), c.code);
        EXPECT_NE(log.str().find(c.message), std::string::npos) << log.str();
    }
    // One log is shared by the three calls below, so each find also searches the text of the calls
    // before it. --tempo as the last argument has no value to take.
    std::ostringstream log;
    EXPECT_EQ(runRender({out, "--tempo"}, log), 2);
    EXPECT_NE(log.str().find("needs a value"), std::string::npos);
    EXPECT_EQ(runRender({"--help"}, log), 0);
    EXPECT_NE(log.str().find("usage"), std::string::npos);
    // A bundle path that does not exist makes loading fail with exit code 1.
    EXPECT_EQ(runRender({out, "--plugin", home.path + "/Nothing.vst3"}, log), 1);
    EXPECT_NE(log.str().find("cannot load"), std::string::npos);
}

TEST(Render, TextFileIsNotASoundFile)
{
    TemporaryHome home;
    const std::string in = home.path + "/in.wav";
    // A file with a .wav name but text content must fail with the same "cannot read" error as a
    // missing file.
    FILE* f = std::fopen(in.c_str(), "w");
    std::fputs("not a sound file", f);
    std::fclose(f);
    std::ostringstream log;
    EXPECT_EQ(runRender({in, home.path + "/out.wav", "--plugin", TessaroHost::defaultBundlePath()}, log), 1);
    EXPECT_NE(log.str().find("cannot read"), std::string::npos);
}
