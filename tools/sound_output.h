#pragma once

#include <cstdint>
#include <sndfile.h>
#include <string>
#include <vector>

// Output files of tessaro-render. A render never touches the file it replaces until it
// has succeeded: samples go to a temporary file in the output's own folder, which is
// flushed and renamed into place at the end, or removed on any failure.

// The libsndfile format (container | sample format) for an output. The container comes
// from `format` ("wav", "flac", "aiff", "ogg"), else from the output's extension, else
// from the input; the sample format from `bits` ("16", "24", "32", "float"), else the
// input's when the container can hold it, else the container's usual one. inputFormat is
// 0 for the built-in demo (WAV, 32-bit float). Standard output is always WAV.
bool chooseOutputFormat(const std::string& outputPath, int inputFormat, const std::string& format,
                        const std::string& bits, int& sfFormat, std::string& error);

// "wav", "flac", "aiff" or "ogg" for a path's extension, else "" (letter case ignored).
std::string containerOfPath(const std::string& path);

// The usual extension of a libsndfile format's container ("wav", "flac", "aiff", "ogg",
// or libsndfile's own name for others).
std::string extensionOfFormat(int sfFormat);

class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts an output at path ("-": standard output, given as stdoutFd). replace allows an
    // existing file at path to be replaced at commit; without it an existing file is never
    // overwritten, not even one that appears while rendering.
    bool open(const std::string& path, bool replace, int sfFormat, int channels, int sampleRate, int stdoutFd,
              std::string& error);

    // Appends interleaved frames. Integer formats are clipped at full scale (16 bits and
    // less with TPDF dither); float formats keep every value.
    bool write(const float* interleaved, int64_t frames, std::string& error);

    // Completes the file and moves it into place (or copies it to standard output).
    bool commit(std::string& error);

    // Removes the temporary file, if any. Safe to call at any time.
    void discard();

    int64_t clippedSamples() const { return clipped; }
    bool isInteger() const { return integerBits > 0; }

private:
    bool writeBytes(const void* data, size_t size, std::string& error);
    bool finishFloatWav(std::string& error);
    std::string describe(const char* what, int code) const;

    std::string path;
    std::string temporary;
    bool replace = false;
    bool toStdout = false;
    int stdoutFd = 1;
    int fd = -1;
    SNDFILE* sndfile = nullptr;
    bool ownFloatWav = false;
    int floatBytes = 4;
    int channels = 2;
    int rate = 48000;
    int integerBits = 0; // 0: float output
    bool dither = false;
    uint32_t noise = 0x9E3779B9u;
    int64_t frames = 0;
    int64_t clipped = 0;
    std::vector<int32_t> integers;
    std::vector<uint8_t> bytes;
};

// While a temporary output exists, SIGINT, SIGTERM and SIGHUP remove it before the
// program ends as the signal asks. For programs, not for libraries.
void removeTemporaryOutputOnSignals();
