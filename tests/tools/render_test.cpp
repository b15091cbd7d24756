/*
 * Tests the tessaro-render tool end to end, against the real plug-in bundle. Most cases call
 * runRender in process through render(), which appends the bundle path and collects the exit code,
 * standard output and report. Cases about pipes, file size limits and full or read-only file
 * systems run the built program through shell() and toolCommand() instead. Inputs are made by
 * writeSound() from a Generator and read back by readSound() for sample-by-sample checks. Exit
 * code 0 means success, 1 a failure with files or rendering, and 2 a refused command line. Each
 * test works inside the path of its own TemporaryHome, and folderEntries() shows what a run left
 * behind.
 */
#include <dirent.h>
#include <fstream>
#include <sndfile.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "engine/engine_state.h"
#include "presets/preset_file.h"
#include "tessaro_version.h"
#include "tools/render.h"
#include "tools/render_options.h"
#include "vst3/test_support.h"

// tessaro-render through the real bundle: in process for most cases, as its own program
// where pipes, signals and limits are part of what is tested.

namespace {

// A namespace-scope TemporaryHome, constructed before any test runs and kept for the whole
// program.
TemporaryHome programHome;

// A whole sound file in memory: libsndfile's description of it plus every sample as float.
struct Sound
{
    SF_INFO info{};
    std::vector<float> samples; // interleaved

    // Index is frame times channel count plus channel. For example, frame 3, channel 1 of a stereo
    // file is sample 7.
    float at(int64_t frame, int channel) const
    {
        // No bounds check: callers keep frame below info.frames and channel below info.channels.
        return samples[static_cast<size_t>(frame * info.channels + channel)];
    }
};

using Generator = float (*)(int64_t frame, int channel, double rate);

// What the dry path may change: the master stage's settled gain is within 0.001 dB of 1.
constexpr float kSettled = 0.3f * 1.2e-4f;

// Channel c gets a sine at 220 + 110·c Hz with peak 0.3, so left (220 Hz) and right (330 Hz)
// differ and a swapped or mixed channel shows.
float testTone(int64_t i, int c, double rate)
{
    return static_cast<float>(0.3 * std::sin(2.0 * M_PI * (220.0 + 110.0 * c) * i / rate));
}

// Writes frames × channels samples from the generator and returns the path in every case. A failed
// open is reported through EXPECT_NE but not thrown, so the caller's later read reports the
// failure as well.
std::string writeSound(const std::string& path, int rate, int channels, int64_t frames,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT, Generator g = testTone)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // The buffer is interleaved in the same order Sound::at reads: frame by frame, channels within
    // a frame.
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i * channels + c)] = g(i, c, rate);
    if (file)
    {
        // Values beyond full scale must reach the file as they are.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
        sf_writef_float(file, data.data(), frames);
        sf_close(file);
    }
    return path;
}

// Reads every frame as float, whatever the file's own sample format. On a failed open it returns a
// Sound with no samples, after recording the failure.
Sound readSound(const std::string& path)
{
    Sound s;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &s.info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!file)
        return s;
    // Sized from the frame count the file claims; libsndfile converts integer formats to floats in
    // -1..1.
    s.samples.resize(static_cast<size_t>(s.info.frames) * s.info.channels);
    sf_readf_float(file, s.samples.data(), s.info.frames);
    sf_close(file);
    return s;
}

// The file's raw bytes, or an empty string when it cannot be opened. Used to prove a file was left
// unchanged, byte for byte.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names in a folder, hidden ones included (a temporary file is one); the plug-in's own
// settings folder aside.
std::vector<std::string> folderEntries(const std::string& folder)
{
    // The list is sorted so tests can compare it with a fixed, alphabetical vector.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") && std::strcmp(e->d_name, ".corvane"))
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a run produced: its exit code, its standard output and its report. The code stays -1 when
// the command could not be started or ended by a signal.
struct Outcome
{
    int code = -1;
    std::string out;
    std::string log;
};

// The argument vector is taken by value, so appending --plugin does not touch the caller's list.
// The bundle is always the one TessaroHost::defaultBundlePath() names.
Outcome render(std::vector<std::string> arguments)
{
    arguments.push_back("--plugin");
    arguments.push_back(TessaroHost::defaultBundlePath());
    std::ostringstream out, log;
    Outcome r;
    r.code = runRender(arguments, out, log);
    r.out = out.str();
    r.log = log.str();
    return r;
}

// The built program under TESSARO_BUILD_DIR, or under the current folder when that variable is
// unset.
std::string tool()
{
    const char* build = std::getenv("TESSARO_BUILD_DIR");
    return std::string(build ? build : ".") + "/tools/tessaro-render";
}

// Runs a shell command line; standard output and standard error come back apart.
Outcome shell(const std::string& command, const std::string& folder)
{
    // Standard error goes to a hidden file in the test's folder, because popen only reads standard
    // output. The file is deleted once read, so folderEntries() checks of that folder are
    // unaffected.
    const std::string errors = folder + "/.stderr";
    // The parentheses make the redirection cover the whole command line, pipes and sequences
    // included, not just its last command.
    const std::string full = "(" + command + ") 2>'" + errors + "'";
    Outcome r;
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    const int status = pclose(pipe);
    // A normal exit gives its status; death by a signal (for example a file size limit that is not
    // caught) gives -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.log = fileBytes(errors);
    unlink(errors.c_str());
    return r;
}

// One shell word, whatever the text holds.
std::string quoted(const std::string& text)
{
    // Wraps the text in single quotes and writes each quote inside as '\'' (close, escaped quote,
    // reopen). For example, it's becomes 'it'\''s', so paths with spaces or quotes stay one
    // argument.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The same program and bundle render() uses, as a shell command line, followed by the caller's
// arguments exactly as written.
std::string toolCommand(const std::string& arguments)
{
    return quoted(tool()) + " --plugin " + quoted(TessaroHost::defaultBundlePath()) + " " + arguments;
}

// Level difference of a against b in decibels. For example, a = 1.0001 and b = 1 give about
// 0.00087 dB, just inside the 0.001 dB bound the preroll test uses.
double dbRatio(float a, float b)
{
    return 20.0 * std::log10(std::fabs(static_cast<double>(a)) / std::fabs(static_cast<double>(b)));
}

// The last frame at or above -90 dBFS on any channel; -1 when there is none.
int64_t lastAudible(const Sound& s)
{
    // -90 dBFS as a linear amplitude: 10^(-4.5), about 3.16e-5.
    const float quiet = static_cast<float>(std::pow(10.0, -90.0 / 20.0));
    // Scans backwards from the last frame, so the first frame found above the threshold on any
    // channel is the answer.
    for (int64_t i = s.info.frames - 1; i >= 0; --i)
        for (int c = 0; c < s.info.channels; ++c)
            if (std::fabs(s.at(i, c)) >= quiet)
                return i;
    return -1;
}

// The engine chunk stored in a saved preset file, as bytes for chunkValue(). A preset that cannot
// be read records a failure and gives an empty chunk.
std::vector<uint8_t> savedChunk(const std::string& preset)
{
    std::string chunk;
    EXPECT_TRUE(readPresetEngineChunk(preset, chunk)) << preset;
    return std::vector<uint8_t>(chunk.begin(), chunk.end());
}

} // namespace

// One render per rate, from one channel at 8 kHz to 192 kHz, with block sizes from a single frame
// up to 8192 frames.
TEST(Render, FilesAtManyRatesLayoutsAndBlocks)
{
    TemporaryHome home;
    struct Case
    {
        int rate;
        int channels;
        const char* block;
    };
    // The block sizes deliberately include 1 and 100, which are not powers of two, and 8192 sits
    // below the 9000 that CommandLinesThatAreRefused rejects.
    for (const Case c : {Case{8000, 1, "1"}, Case{44100, 2, "512"}, Case{96000, 2, "8192"}, Case{192000, 1, "100"}})
    {
        SCOPED_TRACE(c.rate);
        // A quarter of a second, for example 2000 frames at 8000 Hz.
        const std::string in = writeSound(home.path + "/in.wav", c.rate, c.channels, c.rate / 4);
        const std::string out = home.path + "/out.wav";
        // "1=0.5555556" puts 10/18, DELAY, into the first slot. "--tail 0" keeps the output as
        // long as the input, which the frame count check below needs.
        const auto r = render({in, out, "-f", "--block", c.block, "--set", "1=0.5555556", "--tempo", "133", "--tail",
                               "0"});
        ASSERT_EQ(r.code, 0) << r.log;
        const Sound s = readSound(out);
        EXPECT_EQ(s.info.samplerate, c.rate);
        // Mono inputs still come out as stereo, because the output follows the plug-in's stereo
        // bus unless --mono is given.
        EXPECT_EQ(s.info.channels, 2);
        EXPECT_EQ(s.info.frames, c.rate / 4);
        // Any NaN or infinity in the output fails the test right away, at whatever block size
        // produced it.
        for (float v : s.samples)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(Render, DemoWithoutInputAndItsReport)
{
    TemporaryHome home;
    const std::string out = home.path + "/demo.wav";
    // With only an output path, the tool renders its built-in demo at 48 kHz and writes a report.
    const auto r = render({out});
    ASSERT_EQ(r.code, 0) << r.log;
    const Sound s = readSound(out);
    EXPECT_EQ(s.info.channels, 2);
    EXPECT_EQ(s.info.samplerate, 48000);
    EXPECT_EQ(s.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_GT(s.info.frames, 8 * 48000) << "the reverb and delay tail follows the demo";
    float peak = 0.0f;
    for (float v : s.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f) << "the demo does not clip";
    // Each fragment must appear in the report: the effect chain, tempo, rate, length, level
    // figures and the output path.
    for (const char* said : {"chain: 1 REVERB (on), 2 DELAY (on), 3 NO FX, 4 NO FX", "preset: ", "tempo 120 BPM",
                             "rate 48000 Hz", "length 8.000 s", "peak ", "RMS ", "0 samples clipped", out.c_str()})
        EXPECT_NE(r.log.find(said), std::string::npos) << said << "\n" << r.log;
    // The same demo again over the existing file: --quiet must silence the whole report.
    EXPECT_EQ(render({out, "-f", "--quiet"}).log, "");
}

// A lone file name renders the demo into it: never over a file that exists.
TEST(Render, LoneExistingFileIsNotOverwritten)
{
    TemporaryHome home;
    // 44.1 kHz, so the 48 kHz sample rate checked at the end shows that the demo replaced it.
    const std::string song = writeSound(home.path + "/song.wav", 44100, 2, 4410);
    const std::string before = fileBytes(song);
    const auto r = render({song});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.log.find("exists"), std::string::npos) << r.log;
    EXPECT_EQ(fileBytes(song), before);
    EXPECT_EQ(render({song, "--force", "-q"}).code, 0);
    EXPECT_EQ(readSound(song).info.samplerate, 48000) << "--force replaces it with the demo";
}

// Every spelling of the input as the output must be refused, even with --force, and the input must
// keep its bytes.
TEST(Render, OutputThatIsTheInputIsRefusedWhateverItsSpelling)
{
    TemporaryHome home;
    // Folder x only exists so that x/../a.wav is a second spelling of a.wav.
    mkdir((home.path + "/x").c_str(), 0755);
    const std::string in = writeSound(home.path + "/a.wav", 44100, 2, 4410);
    ASSERT_EQ(symlink((home.path + "/a.wav").c_str(), (home.path + "/link.wav").c_str()), 0);
    ASSERT_EQ(link((home.path + "/a.wav").c_str(), (home.path + "/hard.wav").c_str()), 0);
    const std::string before = fileBytes(in);
    // Four spellings: the same path, a path through .., a symbolic link and a hard link, which
    // only a comparison of device and inode would catch.
    for (const std::string& out : {in, home.path + "/x/../a.wav", home.path + "/link.wav", home.path + "/hard.wav"})
        for (const char* force : {"--quiet", "--force"})
        {
            SCOPED_TRACE(out + " " + force);
            const auto r = render({in, out, force});
            EXPECT_EQ(r.code, 1);
            EXPECT_NE(r.log.find("is the input"), std::string::npos) << r.log;
            EXPECT_EQ(fileBytes(in), before);
        }
    // Only the files the test made: no output and no temporary file, since the refusal comes
    // before anything is written.
    EXPECT_EQ(folderEntries(home.path), (std::vector<std::string>{"a.wav", "hard.wav", "link.wav", "x"}));
}

TEST(Render, ExistingOutputIsReplacedOnlyWithForce)
{
    TemporaryHome home;
    const std::string in = writeSound(home.path + "/in.wav", 44100, 2, 4410);
    const std::string out = home.path + "/out.wav";
    // Not a sound file, so any change to it shows in the byte comparison below.
    std::ofstream(out) << "keep me";
    chmod(out.c_str(), 0640);
    const auto refused = render({in, out});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.log.find("--force"), std::string::npos) << refused.log;
    EXPECT_EQ(fileBytes(out), "keep me");
    // The second pass replaces the output the first pass wrote, so permissions are checked after
    // two replacements.
    for (const char* force : {"--force", "-f"})
    {
        ASSERT_EQ(render({in, out, force, "-q"}).code, 0);
        // Without --tail the output is longer than the input, here by one fifth of a second: 4410
        // + 8820 = 13230 frames.
        EXPECT_EQ(readSound(out).info.frames, readSound(in).info.frames + 44100 / 5);
        struct stat info{};
        stat(out.c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    }
    // No temporary file left beside the output after replacing it.
    EXPECT_EQ(folderEntries(home.path), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// Write failures leave the folder as it was (the old output included) and name the cause.
TEST(Render, FailedWriteLeavesNothingBehind)
{
    TemporaryHome home;
    const std::string dir = home.path + "/d";
    mkdir(dir.c_str(), 0755);
    const std::string in = writeSound(home.path + "/in.wav", 48000, 2, 48000);
    std::ofstream(dir + "/out.wav") << "old render";
    // User and mount namespaces are needed for the tmpfs and read-only cases. The "file size
    // limit" case runs without them.
    const bool namespaces = shell("unshare -rm true", home.path).code == 0;
    const std::string render = toolCommand(quoted(in) + " " + quoted(dir + "/out.wav") + " -f");
    // Appended to each case: prints the render's exit code as rc=N, then every entry of the
    // folder, hidden ones included.
    const std::string list = "; echo rc=$?; ls -A " + quoted(dir);
    struct Case
    {
        const char* name;
        std::string command; // prints the folder's entries as the render left them
        const char* cause;
    };
    // Each case fails the write a different way. A file size limit is set by ulimit -f. A 64k
    // tmpfs is mounted over the folder. A read-only bind mount is laid over it. The render writes
    // one second of stereo float at 48 kHz, more than either limit allows.
    const Case cases[] = {
        {"file size limit", "sh -c " + quoted("ulimit -f 100; " + render + list), "File too large"},
        {"full file system",
         "unshare -rm sh -c " + quoted("mount -t tmpfs -o size=64k none " + quoted(dir) + " && " + render + list),
         "No space left on device"},
        {"read-only folder",
         "unshare -rm sh -c "
             + quoted("mount --bind " + quoted(dir) + " " + quoted(dir) + " && mount -o remount,bind,ro " + quoted(dir)
                      + " && " + render + list),
         "Read-only file system"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cases that need namespaces are skipped with a note rather than failed where the system
        // does not allow them.
        if (std::string(c.name) != "file size limit" && !namespaces)
        {
            std::cout << "skipped " << c.name << ": no user namespaces here\n";
            continue;
        }
        const Outcome r = shell(c.command, home.path);
        // Exit code 1 means the tool caught the write error itself; death by a signal would not
        // print rc=1.
        EXPECT_NE(r.out.find("rc=1"), std::string::npos) << r.out << r.log;
        EXPECT_NE(r.log.find(c.cause), std::string::npos) << r.log;
        // Any name containing .out.wav in the listing is a temporary file that survived the
        // failure.
        EXPECT_EQ(r.out.find(".out.wav"), std::string::npos) << "temporary file left behind:\n" << r.out;
        // The old output must still be there and unchanged.
        EXPECT_EQ(fileBytes(dir + "/out.wav"), "old render");
    }
    // After all cases: only the old output remains.
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"out.wav"});
}

TEST(Render, UnreadableInputsNameTheCause)
{
    TemporaryHome home;
    const std::string out = home.path + "/out.wav";
    std::ofstream(home.path + "/text.wav") << "not a sound file";
    std::ofstream(home.path + "/empty.wav");
    mkdir((home.path + "/folder.wav").c_str(), 0755);
    writeSound(home.path + "/three.wav", 44100, 3, 100);
    // Each bad input and the words the report must use for it: the system's error text, or the
    // tool's own description.
    const std::pair<std::string, const char*> cases[] = {
        {"missing.wav", "No such file or directory"},
        {"text.wav", "not a sound file"},
        {"empty.wav", "is empty"},
        {"folder.wav", "is a folder"},
        {"three.wav", "3 channels"},
    };
    for (const auto& [name, cause] : cases)
    {
        SCOPED_TRACE(name);
        const auto r = render({home.path + "/" + name, out});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.log.find(cause), std::string::npos) << r.log;
        // libsndfile's internal structure name must not leak into what a user reads.
        EXPECT_EQ(r.log.find("SF_INFO"), std::string::npos) << r.log;
    }
    // No out.wav: every case failed before writing. missing.wav was never created.
    EXPECT_EQ(folderEntries(home.path),
              (std::vector<std::string>{"empty.wav", "folder.wav", "text.wav", "three.wav"}));
}

TEST(Render, TruncatedInputWarnsWithFramesReadAndClaimed)
{
    TemporaryHome home;
    // 16-bit stereo, so each frame is 4 bytes.
    const std::string whole = writeSound(home.path + "/whole.wav", 44100, 2, 10000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string bytes = fileBytes(whole);
    const std::string cut = home.path + "/cut.wav";
    // Keeps the header the test assumes to be 44 bytes, plus the first 4000 frames (16000 bytes).
    // The header still claims 10000 frames.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 44 + 4000 * 4);
    const auto r = render({cut, home.path + "/out.wav", "--tail", "0"});
    ASSERT_EQ(r.code, 0) << r.log;
    // The report gives both counts, and the render goes on with the frames that were read.
    EXPECT_NE(r.log.find("4000 frames read of 10000 claimed"), std::string::npos) << r.log;
    EXPECT_EQ(readSound(home.path + "/out.wav").info.frames, 4000);
}

// Every format the tool writes reads back in libsndfile and in sox, without a word from sox.
TEST(Render, OutputFormatsReadBackEverywhere)
{
    TemporaryHome home;
    // Three inputs: 32-bit float WAV, 16-bit FLAC and 24-bit WAV, each 4800 frames of the test
    // tone.
    const std::string in = writeSound(home.path + "/in.wav", 48000, 2, 4800);
    const std::string in16 = writeSound(home.path + "/in16.flac", 48000, 2, 4800, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string in24 = writeSound(home.path + "/in24.wav", 48000, 2, 4800, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    struct Case
    {
        std::string input;
        std::string output;
        std::vector<std::string> options;
        int format;
        float tolerance;
    };
    // Each row: input, output name, extra options, the format the file must have, and the largest
    // sample error allowed against the float input.
    const Case cases[] = {
        {in, "float.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kSettled},
        {in, "w16.wav", {"--bits", "16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.5f / 32768},
        {in, "w24.wav", {"--bits", "24"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, kSettled},
        {in, "w32.wav", {"--bits", "32"}, SF_FORMAT_WAV | SF_FORMAT_PCM_32, kSettled},
        {in, "f16.flac", {"--bits", "16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.5f / 32768},
        {in, "f24.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, kSettled},
        {in, "a16.aiff", {"--bits", "16"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2.5f / 32768},
        {in, "afloat.aif", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, kSettled},
        {in, "vorbis.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05f},
        {in, "byformat", {"--format", "FLAC"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, kSettled},
        {in16, "keeps16.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.5f / 32768},
        {in24, "keeps24", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, kSettled},
        {in24, "to.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, kSettled},
    };
    // Every case is compared with the float input, including those rendered from the 16- and
    // 24-bit copies. Their quantization fits inside the same tolerances.
    const Sound source = readSound(in);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output);
        const std::string out = home.path + "/" + c.output;
        std::vector<std::string> arguments{c.input, out, "--tail", "0"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto r = render(arguments);
        ASSERT_EQ(r.code, 0) << r.log;
        const Sound s = readSound(out);
        EXPECT_EQ(s.info.format, c.format);
        ASSERT_EQ(s.info.frames, 4800);
        float worst = 0.0f;
        // Sample counts match because every output has 4800 stereo frames, which is asserted just
        // above.
        for (size_t i = 0; i < s.samples.size(); ++i)
            worst = std::max(worst, std::fabs(s.samples[i] - source.samples[i]));
        EXPECT_LE(worst, c.tolerance);
        // -V2 makes sox print warnings as well as errors, so any complaint about the header or
        // data ends up in sox.log.
        const Outcome sox = shell("sox -V2 " + quoted(out) + " -n", home.path);
        EXPECT_EQ(sox.code, 0);
        EXPECT_EQ(sox.log, "") << "sox has something to say";
    }
    // Format and depth combinations the tool must refuse, with the words its report uses. Standard
    // output takes no other format than WAV.
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{in, home.path + "/x.flac", "--bits", "float"}, "cannot hold float"},
        {{in, home.path + "/x.flac", "--bits", "32"}, "cannot hold 32-bit"},
        {{in, home.path + "/x.ogg", "--bits", "16"}, "--bits does not apply"},
        {{in, home.path + "/x.xyz"}, "cannot tell the format"},
        {{in, "-", "--format", "flac"}, "standard output is always written as WAV"},
    };
    for (const auto& [arguments, reason] : refused)
    {
        SCOPED_TRACE(reason);
        const auto r = render(arguments);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.log.find(reason), std::string::npos) << r.log;
    }
}

// Three samples at or beyond full scale in the middle of the file.
float overFullScale(int64_t i, int c, double)
{
    // On channel 0, frames 2400 to 2402 hold 1.5, -2.0 and exactly 1.0. All three clip in 16 bits,
    // since the largest positive value there is 32767/32768.
    const float peaks[] = {1.5f, -2.0f, 1.0f};
    return i >= 2400 && i < 2403 && c == 0 ? peaks[i - 2400] : 0.25f;
}

// A quarter of a 16-bit step: rounding alone would give silence.
float quarterStep(int64_t, int, double)
{
    // 0.25/32768, about 7.6e-6. Plain rounding to 16 bits would turn every sample into 0.
    return 0.25f / 32768.0f;
}

TEST(Render, IntegerOutputsClipAndDither)
{
    TemporaryHome home;
    const std::string loud = writeSound(home.path + "/loud.wav", 48000, 2, 4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                        overFullScale);
    // Both FLAC and WAV containers must clip and count the same way.
    for (const char* out : {"loud.flac", "loud16.wav"})
    {
        SCOPED_TRACE(out);
        const auto r = render({loud, home.path + "/" + out, "--bits", "16", "--tail", "0"});
        ASSERT_EQ(r.code, 0) << r.log;
        EXPECT_NE(r.log.find(", 3 samples clipped"), std::string::npos) << r.log;
        const Sound s = readSound(home.path + "/" + out);
        // 1.5 becomes the largest positive 16-bit value and -2.0 becomes exactly -1. The report
        // counts all three peaks, 1.0 included.
        EXPECT_FLOAT_EQ(s.at(2400, 0), 32767.0f / 32768.0f);
        EXPECT_FLOAT_EQ(s.at(2401, 0), -1.0f);
        // The other channel stays at 0.25, off by no more than rounding plus one dither step.
        EXPECT_NEAR(s.at(100, 1), 0.25f, 1.5f / 32768.0f);
    }
    // A float output holds values beyond full scale, so nothing is counted as clipped.
    EXPECT_NE(render({loud, home.path + "/float.wav", "--tail", "0"}).log.find(", 0 samples clipped"),
              std::string::npos);

    // One second of stereo, 96000 samples, so the mean below is measured with enough samples.
    const std::string faint = writeSound(home.path + "/faint.wav", 48000, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                         quarterStep);
    ASSERT_EQ(render({faint, home.path + "/faint16.wav", "--bits", "16", "--tail", "0"}).code, 0);
    const Sound dithered = readSound(home.path + "/faint16.wav");
    double sum = 0.0;
    for (float v : dithered.samples)
    {
        // Each 16-bit sample as a whole number of steps. Triangular dither around 0.25 can only
        // land on -1, 0 or 1.
        const float steps = v * 32768.0f;
        ASSERT_TRUE(steps == -1.0f || steps == 0.0f || steps == 1.0f) << steps;
        sum += steps;
    }
    // The mean must stay near the quarter step: for example, 26000 samples at 1 and 2000 at -1 out
    // of 96000 average 0.25.
    EXPECT_NEAR(sum / static_cast<double>(dithered.samples.size()), 0.25, 0.02)
        << "TPDF dither keeps the level of what is below one step";
    ASSERT_EQ(render({faint, home.path + "/faint24.wav", "--bits", "24", "--tail", "0"}).code, 0);
    // At 24 bits the quarter step is 64 steps of 2^-23, so it is written exactly and without
    // dither.
    for (float v : readSound(home.path + "/faint24.wav").samples)
        ASSERT_FLOAT_EQ(v, 0.25f / 32768.0f) << "24 bits need no dither";
}

// A host has been processing since activation: the file's first sample already meets
// settled smoothers, on both sides alike.
TEST(Render, PrerollMakesTheDryPathExactFromTheFirstSample)
{
    TemporaryHome home;
    for (int rate : {44100, 96000})
    {
        SCOPED_TRACE(rate);
        // Half a second at each rate, checked with two block sizes.
        const std::string in = writeSound(home.path + "/in.wav", rate, 2, rate / 2);
        const std::string out = home.path + "/out.wav";
        for (const char* block : {"64", "512"})
        {
            ASSERT_EQ(render({in, out, "-f", "--tail", "0", "--block", block}).code, 0);
            const Sound source = readSound(in);
            const Sound s = readSound(out);
            ASSERT_EQ(s.info.frames, source.info.frames);
            // Only samples louder than 1e-3 are compared, so the ratio never divides by a value
            // near zero.
            for (int64_t i = 0; i < s.info.frames; ++i)
                for (int c = 0; c < 2; ++c)
                    if (std::fabs(source.at(i, c)) > 1e-3f)
                    {
                        // Every loud sample within 0.001 dB of the input from frame 0 onward. A
                        // ramping smoother at the start would fail here.
                        ASSERT_LT(std::fabs(dbRatio(s.at(i, c), source.at(i, c))), 0.001) << i << " " << c;
                    }
        }
    }
}

// One sample of 0.8 at frame 0 and silence after it, so anything audible later is the effects'
// tail.
float impulse(int64_t i, int, double)
{
    return i == 0 ? 0.8f : 0.0f;
}

// A mono file plays through the stereo bus as a host plays a mono track: exactly as the
// same signal on both sides of a stereo file.
TEST(Render, MonoInputsPlayThroughTheStereoBus)
{
    TemporaryHome home;
    const std::string mono = writeSound(home.path + "/mono.wav", 44100, 1, 22050);
    // Both channels carry the 220 Hz tone of channel 0, the same signal the mono file holds.
    const std::string dual = writeSound(home.path + "/dual.wav", 44100, 2, 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                        [](int64_t i, int, double rate) { return testTone(i, 0, rate); });
    for (const char* effect : {"1", "7", "12"}) // REVERB, ST CHORUS, AUTOPAN
    {
        SCOPED_TRACE(effect);
        // The effect number divided by 18 selects it in the first slot. For example, "7" gives
        // 1=0.388889.
        const std::string select = std::string("1=") + std::to_string(std::atoi(effect) / 18.0);
        ASSERT_EQ(render({mono, home.path + "/m.wav", "-f", "--set", select, "--tail", "0"}).code, 0);
        ASSERT_EQ(render({dual, home.path + "/d.wav", "-f", "--set", select, "--tail", "0"}).code, 0);
        const Sound m = readSound(home.path + "/m.wav");
        const Sound d = readSound(home.path + "/d.wav");
        EXPECT_EQ(m.info.channels, 2);
        // Exact equality of every sample, not a tolerance: mono must be fed to the bus as
        // identical left and right.
        EXPECT_EQ(m.samples, d.samples);
    }
    // 1/18 selects REVERB; --mono keeps a single output channel even then.
    ASSERT_EQ(render({mono, home.path + "/kept.wav", "--mono", "--set", "1=0.0555556", "--tail", "0"}).code, 0);
    EXPECT_EQ(readSound(home.path + "/kept.wav").info.channels, 1);
}

TEST(Render, TailsFollowTheEffects)
{
    TemporaryHome home;
    const int rate = 48000;
    // 4800 frames, one tenth of a second.
    const std::string click = writeSound(home.path + "/click.wav", rate, 2, rate / 10, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                         impulse);
    const std::string out = home.path + "/out.wav";
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
    };
    // Without --tail, each effect decides how long the output runs. DELAY gets feedback 0.5 so its
    // echoes repeat.
    const Case autoTails[] = {
        {"REVERB", {"--set", "1=0.0555556"}},
        {"DELAY", {"--set", "1=0.5555556", "--set", "delayfdbk=0.5"}},
    };
    for (const auto& c : autoTails)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{click, out, "-f"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(render(arguments).code, 0);
        const Sound s = readSound(out);
        const int64_t audible = lastAudible(s);
        // Something stays audible after frame 4800, where the input ends.
        EXPECT_GT(audible, rate / 10) << "the tail reaches beyond the input";
        EXPECT_GE(s.info.frames - 1 - audible, 0);
        // At most 9600 frames (200 ms) of near-silence after the last frame above -90 dBFS.
        EXPECT_LE(s.info.frames - 1 - audible, rate / 5) << "ends within 200 ms of the -90 dBFS point";
        // A cap of 31 seconds for the automatic tail.
        EXPECT_LT(s.info.frames, 31 * rate);
    }
    // A fixed tail adds exactly its length. "0" gives the input's 4800 frames; "1.5" gives 4800 +
    // 72000 = 76800 frames.
    const std::pair<const char*, int64_t> fixed[] = {{"0", rate / 10}, {"1.5", rate / 10 + rate * 3 / 2}};
    for (const auto& [seconds, frames] : fixed)
    {
        ASSERT_EQ(render({click, out, "-f", "--set", "1=0.0555556", "--tail", seconds}).code, 0);
        EXPECT_EQ(readSound(out).info.frames, frames) << seconds;
    }
}

TEST(Render, ParametersByNameAndEntry)
{
    TemporaryHome home;
    const auto listed = render({"--list"});
    ASSERT_EQ(listed.code, 0) << listed.log;
    // Fragments of the --list table: id, name, normalized value, display text and, for list
    // parameters, the entries in brackets.
    for (const char* line : {"   1  fx1Id            0.0000  NO FX  [NO FX | REVERB | SYNTHVERB", "DELAY",
                             "  43  delayvol         0.7500  -2.50 dB\n", "  44  delaytime        0.5000  1/8 BAR  [",
                             "  48  delaysync        1.0000  On  [Off | On]", "  49  lpfiltcut        1.0000  20000 Hz\n",
                             "   0  master d/w       1.0000  100%\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
    // A parameter hidden from hosts must not appear in the listing either.
    EXPECT_EQ(listed.out.find("SettingsTab"), std::string::npos) << "hidden from hosts, hidden here";

    const std::string preset = home.path + "/p.vstpreset";
    // Names match in any letter case. Values can be given as entry names, note values or plain
    // numbers, and parameters by numeric id.
    const auto saved = render({"--set", "FX1ID=delay", "--set", "delaytime=1/8", "--set", "MASTER D/W=0.25",
                               "--set", "45=0.5", "--set", "fx2Id=REVERB", "--set", "panrate=1/16 bar", "--set",
                               "fx2bypass=off", "--save-preset", preset});
    ASSERT_EQ(saved.code, 0) << saved.log;
    const auto chunk = savedChunk(preset);
    // Slot entries are stored as index/18: DELAY is 10/18 and REVERB 1/18.
    EXPECT_FLOAT_EQ(chunkValue(chunk, kFx1Id), 10.0f / 18.0f);
    EXPECT_FLOAT_EQ(chunkValue(chunk, kFx1Id + 1), 1.0f / 18.0f);
    EXPECT_FLOAT_EQ(chunkValue(chunk, kDelayTime), 0.5f);
    EXPECT_FLOAT_EQ(chunkValue(chunk, kMasterDryWet), 0.25f);
    // Set above through its numeric id, 45.
    EXPECT_FLOAT_EQ(chunkValue(chunk, kDelayFdbk), 0.5f);
    // "1/16 bar" is stored as 0.75 in the saved chunk.
    EXPECT_FLOAT_EQ(chunkValue(chunk, kPanRate), 0.75f);
    EXPECT_FLOAT_EQ(chunkValue(chunk, kFx1Bypass + 1), 0.0f);
    // Saving over an existing preset is refused with exit code 1, not 2: the command line itself
    // is valid.
    EXPECT_EQ(render({"--set", "fx1Id=DELAY", "--save-preset", preset}).code, 1) << "an existing preset needs --force";
    const auto fromPreset = render({"--preset", preset, "--list"});
    EXPECT_NE(fromPreset.out.find("   1  fx1Id            0.5556  DELAY  ["), std::string::npos) << fromPreset.out;
    // Exit code 2: once sync is off, "1/8" is no longer a valid value for delaytime.
    const auto unsynced = render({"--set", "delaysync=Off", "--set", "delaytime=1/8", "--list"});
    EXPECT_EQ(unsynced.code, 2) << "without tempo sync the delay time has no note values";
    EXPECT_NE(unsynced.log.find("not a number from 0 to 1, which delaytime expects"), std::string::npos) << unsynced.log;
    // With sync off, 0.5 is shown in milliseconds instead of a note value.
    EXPECT_NE(render({"--set", "delaysync=Off", "--list"}).out.find("  44  delaytime        0.5000  506.806 ms\n"),
              std::string::npos);

    // Each bad --set and every fragment its message must contain. Where it helps, the message
    // suggests a close name or lists the valid entries.
    const std::pair<std::string, std::vector<const char*>> refused[] = {
        {"delaytme=0.5", {"no parameter is called \"delaytme\"", "delaytime"}},
        {"999=0.5", {"no parameter has the id 999"}},
        {"fx1Id=DELAYS", {"not an entry of fx1Id", "NO FX, REVERB", "LOOPER"}},
        {"fx1Id=1.5", {"outside 0..1", "LOOPER"}},
        {"delayfdbk=-0.1", {"outside 0..1"}},
        {"delayfdbk=loud", {"not a number from 0 to 1"}},
        {"SettingsTab=1", {"no parameter is called"}},
        {"fx1bypass=maybe", {"not an entry of fx1bypass", "Off, On"}},
    };
    for (const auto& [setting, reasons] : refused)
    {
        SCOPED_TRACE(setting);
        const auto r = render({home.path + "/o.wav", "--set", setting});
        EXPECT_EQ(r.code, 2);
        for (const char* reason : reasons)
            EXPECT_NE(r.log.find(reason), std::string::npos) << reason << "\n" << r.log;
        // A bad setting stops the tool before any output file is created.
        EXPECT_FALSE(std::ifstream(home.path + "/o.wav").good());
    }
}

TEST(Render, FactoryPresetsByNameAndByCategory)
{
    TemporaryHome home;
    const auto listed = render({"--list-presets"});
    ASSERT_EQ(listed.code, 0) << listed.log;
    // Categories are unindented lines, with their presets below them indented by two spaces.
    for (const char* line : {"Echoes\n", "  Tape Slapback\n", "Slicer\n", "  Stutter Sixteenths\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
    // The category must come before its preset in the listing.
    EXPECT_LT(listed.out.find("Echoes\n"), listed.out.find("  Tape Slapback\n")) << "presets follow their category";

    // Any letter case finds the preset; what it starts from is the preset's own settings.
    const std::string preset = home.path + "/p.vstpreset";
    const auto saved = render({"--preset", "TAPE slapback", "--save-preset", preset});
    ASSERT_EQ(saved.code, 0) << saved.log;
    const auto chunk = savedChunk(preset);
    // Slot 1 is OVERDRIVE (8/18) and slot 2 DELAY (10/18), taken from the factory preset.
    EXPECT_FLOAT_EQ(chunkValue(chunk, kFx1Id), 8.0f / 18.0f) << "OVERDRIVE";
    EXPECT_FLOAT_EQ(chunkValue(chunk, kFx1Id + 1), 10.0f / 18.0f) << "DELAY";

    // A prefix is not enough: the name must match a whole preset name.
    const auto unknown = render({home.path + "/o.wav", "--preset", "Tape Slap"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.log.find("no preset file or factory preset is named \"Tape Slap\""), std::string::npos)
        << unknown.log;
    EXPECT_FALSE(std::ifstream(home.path + "/o.wav").good());
}

TEST(Render, BatchRendersTheGoodFilesAndReportsTheBadOne)
{
    TemporaryHome home;
    const std::string dir = home.path + "/out";
    mkdir(dir.c_str(), 0755);
    // Folder b holds a second one.wav, whose output name collides with the first input's.
    mkdir((home.path + "/b").c_str(), 0755);
    const std::string one = writeSound(home.path + "/one.wav", 44100, 2, 4410);
    const std::string bad = home.path + "/bad.wav";
    std::ofstream(bad) << "no sound here";
    const std::string two = writeSound(home.path + "/two.flac", 44100, 1, 4410, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string again = writeSound(home.path + "/b/one.wav", 44100, 2, 4410);
    // Four inputs into one folder: the bad file and the colliding second one.wav fail, while the
    // other two are written.
    const auto r = render({"--out-dir", dir, one, bad, two, again, "--tail", "0"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.log.find(bad + ": not a sound file"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("written by this run for another input"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("2 of 4 files failed"), std::string::npos) << r.log;
    // The colliding input did not overwrite the one.wav this run wrote for the first input.
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"one.wav", "two.flac"}));
    // Each output keeps its input's name and format, here 16-bit FLAC.
    EXPECT_EQ(readSound(dir + "/two.flac").info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // --format wav renames the FLAC input's output to two.wav, and -f lets one.wav be replaced.
    EXPECT_EQ(render({"--out-dir", dir, one, two, "-f", "-q", "--format", "wav"}).code, 0);
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"one.wav", "two.flac", "two.wav"}));
    // The output folder is the input's own folder, so one.wav would overwrite itself: refused with
    // code 1.
    EXPECT_EQ(render({"--out-dir", home.path, one, "-f"}).code, 1) << "the input's own folder: same file";
}

// Pipes through the real program; its standard output carries nothing but the audio, even
// when the plug-in reports that it cannot create its settings folder.
TEST(Render, PipesCarryOnlyAudio)
{
    TemporaryHome home;
    const std::string in = writeSound(home.path + "/in.wav", 44100, 2, 4410, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    std::ofstream(home.path + "/not-a-folder") << "x";
    // HOME points to a regular file, so the plug-in cannot create its settings folder. Its
    // complaint must go to standard error, not into the WAV on standard output.
    const Outcome r = shell("HOME=" + quoted(home.path + "/not-a-folder") + " " + toolCommand("- - --tail 0 --bits float") + " < "
                            + quoted(in) + " > " + quoted(home.path + "/out.wav"),
                        home.path);
    EXPECT_EQ(r.code, 0) << r.log;
    // The plug-in's error message reaches the report.
    EXPECT_NE(r.log.find("Tessaro > Error"), std::string::npos) << r.log;
    const Sound s = readSound(home.path + "/out.wav");
    EXPECT_EQ(s.info.frames, 4410);
    EXPECT_EQ(s.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // sox feeds a WAV stream in and reads the output stream with stats. Any header trouble in the
    // piped WAV would show as a sox warning.
    const Outcome chained = shell("sox " + quoted(in) + " -t wav - | " + toolCommand("- - -q --tail 0 --bits float")
                                  + " | sox -V2 -t wav - -n stats",
                              home.path);
    EXPECT_EQ(chained.code, 0) << chained.log;
    EXPECT_EQ(chained.log.find("WARN"), std::string::npos) << chained.log;
    EXPECT_NE(chained.log.find("Pk lev dB"), std::string::npos) << chained.log;
}

TEST(Render, CommandLinesThatAreRefused)
{
    TemporaryHome home;
    const std::string out = home.path + "/out.wav";
    // Each line must be refused before any work, with exit code 2 and a message naming the
    // problem.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "no output file"},
        {{"a.wav", "b.wav", "c.wav"}, "too many"},
        {{out, "--set", "1"}, "NAME=VALUE"},
        {{out, "--set", "=1"}, "NAME=VALUE"},
        {{out, "--set"}, "--set"},
        {{out, "--tempo", "fast"}, "--tempo"},
        {{out, "--tempo", "nan"}, "--tempo"},
        {{out, "--tempo", "0"}, "--tempo"},
        {{out, "--block", "0"}, "--block"},
        {{out, "--block", "9000"}, "--block"},
        {{out, "--block", "2.5"}, "--block"},
        {{out, "--preroll", "-1"}, "--preroll"},
        {{out, "--tail", "forever"}, "--tail"},
        {{out, "--bits", "12"}, "--bits"},
        {{out, "--format", "mp3"}, "--format"},
        {{out, "--frobnicate"}, "frobnicate"},
        {{"--out-dir", home.path}, "--out-dir"},
        {{"--out-dir", home.path, "-"}, "standard input"},
        {{"-", "-", "--list"}, "--list"},
    };
    for (const auto& [arguments, message] : cases)
    {
        SCOPED_TRACE(message);
        const auto r = render(arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.log.find(message), std::string::npos) << r.log;
        // The parser alone must refuse the same lines, without loading the plug-in.
        EXPECT_EQ(parseRenderArguments(arguments).ok, false);
    }
    std::ostringstream ignored;
    // A bundle that does not exist: exit code 1. The report is sent to a stream that is ignored.
    EXPECT_EQ(runRender({out, "--plugin", home.path + "/Nothing.vst3"}, ignored, ignored), 1);
    EXPECT_EQ(render({out, "--preset", home.path + "/x.vstpreset"}).code, 1);
    // No output file after either failure.
    EXPECT_FALSE(std::ifstream(out).good());

    const auto version = render({"--version"});
    EXPECT_EQ(version.code, 0);
    // rfind at position 0 only matches at the very start, so the output must begin with the
    // program name and version.
    EXPECT_EQ(version.out.rfind(std::string("tessaro-render ") + TESSARO_VERSION_STRING + "\n", 0), 0u) << version.out;

    const auto help = render({"--help"});
    EXPECT_EQ(help.code, 0);
    // The help text must name each option, and some of them with their default values.
    for (const char* option : {"--out-dir", "--force", "--preset", "--set", "--list", "--save-preset", "--tempo BPM=120",
                               "--preroll MS=250", "=auto", "--bits", "--format", "--mono", "--block N=512",
                               "--plugin", "--quiet", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}
