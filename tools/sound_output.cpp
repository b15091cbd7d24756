/*
 * Writes rendered audio through a temporary file that becomes the output only on success. open
 * makes the temporary (beside the target, or unnamed in $TMPDIR for standard output), write
 * converts and appends frames, and commit completes the header, flushes and renames the file into
 * place or copies it to standard output. discard undoes whatever exists at any step. Float WAV is
 * written by hand with a header rewritten at commit; other formats go through libsndfile on the
 * same descriptor. The named temporary is also kept in a fixed buffer, so the handler that
 * removeTemporaryOutputOnSignals installs can unlink it.
 */
#include "tools/sound_output.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file of the output being written, for the signal handler: a fixed buffer,
// since a handler may not allocate.
char pendingTemporary[4096];

// Unlinks the pending temporary, then restores the default action and raises the signal again, so
// the program still ends the way the signal asks.
void removePendingAndRaise(int signal)
{
    if (pendingTemporary[0])
        ::unlink(pendingTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A path of 4096 bytes or more is not recorded, so the handler cannot remove it; the copy includes
// the terminating zero.
void setPending(const std::string& path)
{
    if (path.size() < sizeof pendingTemporary)
        std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
}

// The cast to unsigned char keeps bytes above 127 out of tolower's undefined negative range.
std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// 0 for an empty or unknown name, which chooseOutputFormat takes as "no container given".
int containerFor(const std::string& name)
{
    if (name == "wav")
        return SF_FORMAT_WAV;
    if (name == "flac")
        return SF_FORMAT_FLAC;
    if (name == "aiff")
        return SF_FORMAT_AIFF;
    if (name == "ogg")
        return SF_FORMAT_OGG;
    return 0;
}

// 0 for an empty or unknown value, which makes chooseOutputFormat fall back to the input's sample
// format.
int subtypeForBits(const std::string& bits)
{
    if (bits == "16")
        return SF_FORMAT_PCM_16;
    if (bits == "24")
        return SF_FORMAT_PCM_24;
    if (bits == "32")
        return SF_FORMAT_PCM_32;
    if (bits == "float")
        return SF_FORMAT_FLOAT;
    return 0;
}

// 0 for float, double and compressed encodings; open uses a non-zero width to choose the integer
// path.
int bitsOfSubtype(int subtype)
{
    switch (subtype)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

// Asks libsndfile whether the combination is valid; the 48 kHz rate only completes the query.
bool formatIsWritable(int sfFormat, int channels)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = sfFormat;
    return sf_format_check(&info) == SF_TRUE;
}

// Lowest byte first: v = 0x1234 with bytes = 2 appends 0x34, 0x12.
void putLE(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// IEEE-float WAV header: "fmt " of 18 bytes (format 3 with its cbSize of 0) and a "fact"
// chunk, as non-PCM WAV data should carry. libsndfile writes a 16-byte "fmt " for float
// data, which some readers take only with a warning.
constexpr uint32_t kFloatWavHeaderBytes = 58;

// 12 bytes of RIFF/WAVE, 26 of "fmt ", 12 of "fact" and 8 of the "data" header make the 58. Stereo
// float (blockAlign 8) at 48 kHz with 1000 frames gives dataBytes 8000, RIFF size 8050 and a byte
// rate of 384000.
std::vector<uint8_t> floatWavHeader(int channels, int sampleRate, int bytesPerSample, uint64_t frames)
{
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bytesPerSample);
    const uint32_t dataBytes = static_cast<uint32_t>(frames * blockAlign);
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    putLE(h, kFloatWavHeaderBytes - 8 + dataBytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(h, 18, 4);
    putLE(h, 3, 2);
    putLE(h, static_cast<uint32_t>(channels), 2);
    putLE(h, static_cast<uint32_t>(sampleRate), 4);
    putLE(h, static_cast<uint32_t>(sampleRate) * blockAlign, 4);
    putLE(h, blockAlign, 2);
    putLE(h, static_cast<uint32_t>(bytesPerSample * 8), 2);
    putLE(h, 0, 2);
    h.insert(h.end(), {'f', 'a', 'c', 't'});
    putLE(h, 4, 4);
    putLE(h, static_cast<uint32_t>(frames), 4);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    putLE(h, dataBytes, 4);
    return h;
}

// Retries after EINTR and advances past partial writes. A zero-byte write also fails, possibly
// with errno unset, so callers substitute EIO.
bool writeAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// The dot must follow the last slash, so "a.d/name" gives "". "Song.WAVE" gives "wav"; "x.mp3"
// gives "?mp3" and "x." gives "?", both of which chooseOutputFormat rejects.
std::string containerOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string ext = lowered(path.substr(dot + 1));
    if (ext == "wav" || ext == "wave")
        return "wav";
    if (ext == "flac")
        return "flac";
    if (ext == "aif" || ext == "aiff" || ext == "aifc")
        return "aiff";
    if (ext == "ogg" || ext == "oga")
        return "ogg";
    return "?" + ext;
}

std::string extensionOfFormat(int sfFormat)
{
    // Only the container bits count; the sample format is masked away.
    switch (sfFormat & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return "wav";
    case SF_FORMAT_FLAC:
        return "flac";
    case SF_FORMAT_AIFF:
        return "aiff";
    case SF_FORMAT_OGG:
        return "ogg";
    default:
        break;
    }
    SF_FORMAT_INFO info{};
    info.format = sfFormat & SF_FORMAT_TYPEMASK;
    // Containers outside the four known ones take libsndfile's extension, else "wav".
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.extension)
        return info.extension;
    return "wav";
}

bool chooseOutputFormat(const std::string& outputPath, int inputFormat, const std::string& format,
                        const std::string& bits, int& sfFormat, std::string& error)
{
    int container = containerFor(format);
    // The container is chosen from --format, standard output, the extension and then the input, in
    // that order.
    if (outputPath == "-")
    {
        if (container && container != SF_FORMAT_WAV)
        {
            error = "standard output is always written as WAV, not " + format;
            return false;
        }
        container = SF_FORMAT_WAV;
    }
    if (!container)
    {
        const std::string byName = containerOfPath(outputPath);
        // A "?" result names an unknown extension; a path with no extension gives "" and falls
        // through to the input's container.
        if (!byName.empty() && byName[0] == '?')
        {
            error = "cannot tell the format of " + outputPath + " from its extension; use .wav, .flac, .aiff or .ogg, "
                    "or --format";
            return false;
        }
        container = containerFor(byName);
    }
    // inputFormat 0 means the built-in demo: WAV holding float.
    const int inputContainer = inputFormat ? (inputFormat & SF_FORMAT_TYPEMASK) : SF_FORMAT_WAV;
    const int inputSubtype = inputFormat ? (inputFormat & SF_FORMAT_SUBMASK) : SF_FORMAT_FLOAT;
    if (!container)
        container = inputContainer == SF_FORMAT_WAVEX ? SF_FORMAT_WAV : inputContainer;

    const std::string containerName = extensionOfFormat(container);
    // Ogg output is always Vorbis, so an explicit --bits is an error rather than ignored.
    if (container == SF_FORMAT_OGG)
    {
        if (!bits.empty())
        {
            error = "--bits does not apply to Ogg Vorbis output";
            return false;
        }
        sfFormat = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        return true;
    }
    int subtype = subtypeForBits(bits);
    if (subtype)
    {
        // For example FLAC with "float" or "32" fails this check and returns the error below.
        if (!formatIsWritable(container | subtype, 2))
        {
            error = containerName + " files cannot hold " + (bits == "float" ? "float" : bits + "-bit")
                    + " samples; FLAC holds 16 or 24 bits";
            return false;
        }
        sfFormat = container | subtype;
        return true;
    }
    // The input's own sample format where the container holds it: PCM of any width and
    // float. Compressed encodings (ADPCM, mu-law and the like) become the container's usual
    // format, since re-encoding them would add their loss a second time.
    const bool plain = bitsOfSubtype(inputSubtype) > 0 || inputSubtype == SF_FORMAT_FLOAT
                       || inputSubtype == SF_FORMAT_DOUBLE;
    if (plain)
    {
        // Tries the input's own sample format, then the other signedness of 8-bit in case the
        // container holds only one; the zero entries are skipped.
        for (int candidate : {inputSubtype, inputSubtype == SF_FORMAT_PCM_U8 ? SF_FORMAT_PCM_S8 : 0,
                              inputSubtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : 0})
            if (candidate && formatIsWritable(container | candidate, 2))
            {
                sfFormat = container | candidate;
                return true;
            }
    }
    // Fallback order is float, 24-bit, 16-bit. A double WAV rendered to FLAC fails the
    // input-format attempt, skips float here and lands on PCM_24.
    for (int candidate : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16})
    {
        // Float data that the container cannot hold keeps as much as it can.
        if (candidate == SF_FORMAT_FLOAT && container == SF_FORMAT_FLAC)
            continue;
        if (formatIsWritable(container | candidate, 2))
        {
            sfFormat = container | candidate;
            return true;
        }
    }
    error = "cannot write " + containerName + " files";
    return false;
}

// An output never committed leaves neither an open descriptor nor a temporary file.
OutputFile::~OutputFile()
{
    discard();
}

std::string OutputFile::describe(const char* what, int code) const
{
    return std::string(what) + " " + (toStdout ? std::string("standard output") : path) + ": " + std::strerror(code);
}

bool OutputFile::open(const std::string& target, bool replaceExisting, int sfFormat, int channelCount,
                      int sampleRate, int stdout, std::string& error)
{
    // Drops any earlier unfinished output; the dither generator is reseeded so each file's dither
    // starts the same.
    discard();
    path = target;
    replace = replaceExisting;
    toStdout = target == "-";
    stdoutFd = stdout;
    channels = channelCount;
    rate = sampleRate;
    frames = 0;
    clipped = 0;
    noise = 0x9E3779B9u;

    if (toStdout)
    {
        // A pipe cannot be rewound to complete a header, so the render goes to an unnamed
        // file first and is copied out whole.
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR means /tmp; mkstemp replaces the six X's.
        temporary = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaro-render-XXXXXX";
    }
    else
    {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // A hidden name in the target's own folder keeps the final rename on one filesystem:
        // "out/song.wav" becomes "out/.song.wav.XXXXXX".
        temporary = folder + "." + name + ".XXXXXX";
    }
    // mkstemp rewrites the X's inside the string itself, which is why its buffer is passed.
    fd = ::mkstemp(&temporary[0]);
    if (fd < 0)
    {
        const int code = errno;
        temporary.clear();
        error = toStdout ? std::string("cannot make a temporary file in $TMPDIR or /tmp: ") + std::strerror(code)
                         : describe("cannot write", code);
        return false;
    }
    // Unlinked at once: the descriptor keeps the data reachable, and nothing is left to remove
    // later; clearing temporary stops discard from unlinking it again.
    if (toStdout)
    {
        ::unlink(temporary.c_str());
        temporary.clear();
    }
    else
    {
        setPending(temporary);
        // mkstemp makes a file only its owner may read; the output is an ordinary file, or
        // keeps the permissions of the one it replaces.
        struct stat existing{};
        mode_t mode;
        // An existing target lends its permission bits, setuid and sticky included. Otherwise
        // umask is read by setting and restoring it: a mask of 022 gives 0644.
        if (::stat(path.c_str(), &existing) == 0)
            mode = existing.st_mode & 07777;
        else
        {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
    }

    const int subtype = sfFormat & SF_FORMAT_SUBMASK;
    integerBits = bitsOfSubtype(subtype);
    // Dither applies to 8- and 16-bit output only; 24- and 32-bit output is rounded without it.
    dither = integerBits > 0 && integerBits <= 16;
    // Only the plain WAV container qualifies; WAVEX float still goes through libsndfile.
    ownFloatWav = (sfFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV
                  && (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE);
    if (ownFloatWav)
    {
        floatBytes = subtype == SF_FORMAT_DOUBLE ? 8 : 4;
        // The header goes out with 0 frames as a placeholder of the final length; finishFloatWav
        // overwrites it in place.
        const auto header = floatWavHeader(channels, sampleRate, floatBytes, 0);
        if (!writeAll(fd, header.data(), header.size()))
        {
            error = describe("cannot write", errno);
            discard();
            return false;
        }
        return true;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = sfFormat;
    // SF_FALSE leaves the descriptor open when libsndfile closes, because commit and discard close
    // fd themselves.
    sndfile = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!sndfile)
    {
        // With no handle, sf_strerror reports the error of the failed open.
        error = "cannot write " + (toStdout ? std::string("standard output") : path) + ": " + sf_strerror(nullptr);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::writeBytes(const void* data, size_t size, std::string& error)
{
    if (writeAll(fd, data, size))
        return true;
    error = describe("writing", errno ? errno : EIO);
    return false;
}

// count is in frames; samples is frames times channels.
bool OutputFile::write(const float* interleaved, int64_t count, std::string& error)
{
    if (fd < 0)
    {
        error = "no output open";
        return false;
    }
    const size_t samples = static_cast<size_t>(count) * static_cast<size_t>(channels);
    if (ownFloatWav)
    {
        // Keeps the RIFF size field within 32 bits. Stereo float at 48 kHz writes 384000 bytes a
        // second, so the limit is reached after about 11184 seconds.
        const uint64_t dataBytes = static_cast<uint64_t>(frames + count) * channels * floatBytes;
        if (dataBytes > 0xFFFFFFFFull - kFloatWavHeaderBytes)
        {
            error = "writing " + path + ": a WAV file holds at most 4 GiB; use --bits 24 --format flac";
            return false;
        }
        bytes.resize(samples * static_cast<size_t>(floatBytes));
        uint8_t* p = bytes.data();
        // Bytes are laid out little-endian whatever the machine's order; for double output each
        // float is widened first.
        for (size_t i = 0; i < samples; ++i)
        {
            uint64_t bits = 0;
            if (floatBytes == 8)
            {
                const double v = interleaved[i];
                std::memcpy(&bits, &v, 8);
            }
            else
            {
                uint32_t b32 = 0;
                std::memcpy(&b32, &interleaved[i], 4);
                bits = b32;
            }
            for (int b = 0; b < floatBytes; ++b)
                *p++ = static_cast<uint8_t>(bits >> (8 * b));
        }
        if (!writeBytes(bytes.data(), bytes.size(), error))
            return false;
        frames += count;
        return true;
    }

    // Cleared so that after a short write a set errno marks a system error and a zero one an
    // encoder refusal.
    errno = 0;
    sf_count_t written = 0;
    if (integerBits > 0)
    {
        // libsndfile's int samples are left-justified 32-bit values: the output's own
        // integer goes into the top integerBits bits.
        const double scale = std::ldexp(1.0, integerBits - 1);
        const double top = scale - 1.0;
        const double bottom = -scale;
        integers.resize(samples);
        for (size_t i = 0; i < samples; ++i)
        {
            // Non-finite samples become 0. A sample counts as clipped only when it lies more than
            // half a step beyond range, for 16 bits above 32767.5 or below -32768.5.
            const double x = std::isfinite(interleaved[i]) ? static_cast<double>(interleaved[i]) * scale : 0.0;
            if (x > top + 0.5 || x < bottom - 0.5)
                ++clipped;
            double y = x;
            if (dither)
            {
                // TPDF: the sum of two uniform values of one step each.
                auto uniform = [this] {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    return static_cast<double>(noise >> 8) * (1.0 / 16777216.0) - 0.5;
                };
                y += uniform() + uniform();
            }
            y = std::nearbyint(y);
            y = y > top ? top : (y < bottom ? bottom : y);
            // The shift goes through unsigned values so negative samples shift cleanly: at 16
            // bits, -1 becomes 0xFFFF0000. At 32 bits the shift is 0.
            integers[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(y)) << (32 - integerBits));
        }
        written = sf_writef_int(sndfile, integers.data(), count);
    }
    else
    {
        written = sf_writef_float(sndfile, interleaved, count);
    }
    // A system errno is preferred; otherwise libsndfile's own error, or a plain refusal when it
    // reports none.
    if (written != count)
    {
        const int code = sf_error(sndfile);
        const int system = errno;
        if (system)
            error = describe("writing", system);
        else
            error = "writing " + path + ": " + (code ? sf_strerror(sndfile) : "the encoder refused the samples");
        return false;
    }
    frames += count;
    return true;
}

// pwrite at offset 0 leaves the file offset at the end of the data; partial writes and EINTR are
// retried.
bool OutputFile::finishFloatWav(std::string& error)
{
    const auto header = floatWavHeader(channels, rate, floatBytes, static_cast<uint64_t>(frames));
    size_t done = 0;
    while (done < header.size())
    {
        const ssize_t n = ::pwrite(fd, header.data() + done, header.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = describe("writing", errno ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Order: complete the file, copy to standard output, fsync, close, rename, fsync the folder. Any
// failure ends in discard.
bool OutputFile::commit(std::string& error)
{
    if (fd < 0)
    {
        error = "no output open";
        return false;
    }
    bool ok = true;
    if (ownFloatWav)
    {
        ok = finishFloatWav(error);
    }
    else
    {
        errno = 0;
        // sf_close completes libsndfile's header; fd stays open because of SF_FALSE.
        const int code = sf_close(sndfile);
        sndfile = nullptr;
        if (code != 0)
        {
            error = "writing " + path + ": "
                    + (errno ? std::string(std::strerror(errno)) : std::string(sf_error_number(code)));
            ok = false;
        }
    }
    if (ok && toStdout)
    {
        std::vector<uint8_t> buffer(1 << 16);
        // The unnamed file is read from its start and copied out in 64 KiB pieces.
        if (::lseek(fd, 0, SEEK_SET) != 0)
        {
            error = describe("cannot read back the render for", errno);
            ok = false;
        }
        while (ok)
        {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                error = describe("cannot read back the render for", errno);
                ok = false;
            }
            // Ends on end of file, and also after a read error has been recorded.
            if (n <= 0)
                break;
            if (!writeAll(stdoutFd, buffer.data(), static_cast<size_t>(n)))
            {
                error = describe("writing", errno ? errno : EIO);
                ok = false;
            }
        }
    }
    // Data reaches the disk before the name is made to point at it.
    if (ok && !toStdout && ::fsync(fd) != 0)
    {
        error = describe("writing", errno);
        ok = false;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (ok && closed != 0)
    {
        error = describe("writing", errno);
        ok = false;
    }
    if (ok && !toStdout)
    {
        int moved = 0;
        if (replace)
            moved = ::rename(temporary.c_str(), path.c_str());
        else
        {
            // Only a name that is still free: a file that appeared while rendering stays.
            moved = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
            // When the kernel or filesystem lacks RENAME_NOREPLACE, lstat looks for any existing
            // entry, a dangling link included, before a plain rename.
            if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
            {
                struct stat existing{};
                if (::lstat(path.c_str(), &existing) == 0)
                    errno = EEXIST;
                else
                    moved = ::rename(temporary.c_str(), path.c_str());
            }
        }
        if (moved != 0)
        {
            error = errno == EEXIST ? path + " appeared while rendering; it was left as it is (use --force to replace it)"
                                    : describe("cannot move the render into", errno);
            ok = false;
        }
        else
        {
            // Cleared so neither discard nor the signal handler removes the file now at path.
            temporary.clear();
            pendingTemporary[0] = 0;
            const size_t slash = path.rfind('/');
            const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            // Syncing the folder makes the rename itself durable; failure here is not reported.
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (dir >= 0)
            {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    if (!ok)
        discard();
    return ok;
}

// Each step checks its own state, so repeated calls do nothing further; libsndfile is closed
// before the descriptor it writes to.
void OutputFile::discard()
{
    if (sndfile)
    {
        sf_close(sndfile);
        sndfile = nullptr;
    }
    if (fd >= 0)
    {
        ::close(fd);
        fd = -1;
    }
    if (!temporary.empty())
    {
        ::unlink(temporary.c_str());
        temporary.clear();
    }
    pendingTemporary[0] = 0;
}

// Each of the three signals gets the same handler.
void removeTemporaryOutputOnSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, removePendingAndRaise);
}
