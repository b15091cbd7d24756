/*
 * Shared fixtures for the VST 3 tests: a throwaway HOME, the bundle loaded once per process, and a
 * wired Instance that streams test blocks and reads its state. It also has byte helpers that build
 * and read engine chunks, and an IBStream that can fail on purpose. The chunk helpers fix the
 * layout the tests assume: an int32 1, an int32 value count, the values as little-endian doubles
 * from byte 8, then one length byte and the name at byte 8 + 8 * 185.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/host/plugin_host.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ustring.h"

// HOME points at a fresh folder for the lifetime of the object, so nothing a test does
// reaches the real settings file.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        // HOME may be unset, in which case previous stays empty.
        if (const char* old = std::getenv("HOME"))
            previous = old;
        char pattern[] = "/tmp/tessaro-home-XXXXXX";
        // mkdtemp replaces the X's in the buffer itself; if it fails, the path falls back to /tmp.
        const char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
        setenv("HOME", path.c_str(), 1);
    }
    ~TemporaryHome()
    {
        setenv("HOME", previous.c_str(), 1);
        const std::string command = "rm -rf '" + path + "'";
        // Only a folder made by mkdtemp carries this prefix, so the /tmp fallback is never
        // removed.
        if (path.rfind("/tmp/tessaro-home-", 0) == 0)
            [[maybe_unused]] int ignored = std::system(command.c_str());
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    std::string path;

private:
    std::string previous;
};

// The built bundle, loaded once per test program through its real entry points. It stays
// loaded until the process ends, as in a host that keeps its plug-ins: unloading at exit
// would only turn the module's process-lifetime objects into leak reports without code.
inline TessaroHost::PluginModule& bundle()
{
    // Initialized once. A failed load records a test failure, leaves module null, and is never
    // retried.
    static TessaroHost::PluginModule* module = [] {
        std::string error;
        auto loaded = TessaroHost::PluginModule::load(TessaroHost::defaultBundlePath(), error);
        if (!loaded)
            ADD_FAILURE() << error;
        return loaded.release();
    }();
    // After a failed load every call throws, so each test that uses the bundle fails instead of
    // dereferencing null.
    if (!module)
        throw std::runtime_error("bundle not loaded");
    return *module;
}

// One wired and active instance of the bundle.
struct Instance
{
    explicit Instance(const TessaroHost::InstanceOptions& options = {}, bool connect = true,
                      bool syncController = true)
        : instance(bundle(), host)
    {
        std::string error;
        created = instance.create(error, connect, syncController);
        // EXPECT rather than ASSERT, so a failure is recorded while the object is still built;
        // prepare runs only after a successful create.
        EXPECT_TRUE(created) << error;
        if (created)
        {
            prepared = instance.prepare(options, error);
            EXPECT_TRUE(prepared) << error;
        }
    }

    // Streams `blocks` blocks of a steady test signal and returns the last output.
    std::vector<std::vector<float>> run(int blocks, int frames, float level = 0.25f)
    {
        const auto& o = instance.options();
        // Channel counts come from the instance's options, so inputs and outputs may differ in
        // number.
        std::vector<std::vector<float>> in(o.inputChannels, std::vector<float>(frames));
        std::vector<std::vector<float>> out(o.outputChannels, std::vector<float>(frames));
        for (int b = 0; b < blocks; ++b)
        {
            for (auto& channel : in)
                for (int i = 0; i < frames; ++i)
                    channel[i] = level * static_cast<float>(std::sin(0.05 * (b * frames + i)));
            std::vector<float*> inPointers, outPointers;
            for (auto& c : in)
                inPointers.push_back(c.data());
            for (auto& c : out)
                outPointers.push_back(c.data());
            EXPECT_EQ(instance.processBlock(inPointers.data(), outPointers.data(), frames), Steinberg::kResultOk);
        }
        // The same output buffers are reused for every block, so only the last block's output is
        // returned.
        return out;
    }

    std::vector<uint8_t> state()
    {
        std::vector<uint8_t> bytes;
        // On failure a test failure is recorded, and the bytes are returned as getProcessorState
        // left them.
        EXPECT_TRUE(instance.getProcessorState(bytes));
        return bytes;
    }

    TessaroHost::HostApplication host;
    TessaroHost::PluginInstance instance;
    bool created = false;
    bool prepared = false;
};

inline std::string toUtf8(const Steinberg::char16* text)
{
    std::string out;
    // A null pointer gives an empty string. Every code unit of 128 or more becomes '?', so only
    // ASCII passes through.
    for (; text && *text; ++text)
        out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

// Engine chunk helpers for building foreign and corrupt states.
inline void appendInt32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

inline void appendDouble(std::vector<uint8_t>& out, double v)
{
    uint64_t bits;
    // memcpy takes the raw bits of the double without breaking aliasing rules.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

inline double readDouble(const std::vector<uint8_t>& chunk, size_t offset)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | chunk.at(offset + i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline double chunkValue(const std::vector<uint8_t>& chunk, int id)
{
    // Value id starts at byte 8 + 8 * id; for example, id 184 starts at 1480.
    return readDouble(chunk, 8 + 8 * static_cast<size_t>(id));
}

inline std::string chunkName(const std::vector<uint8_t>& chunk)
{
    const size_t p = 8 + 8 * 185;
    // The length byte sits at 1488, and a chunk that ends at or before it has no name. The name is
    // cut short when fewer bytes follow than the length byte claims.
    if (chunk.size() <= p)
        return {};
    const size_t n = chunk[p];
    return std::string(chunk.begin() + p + 1, chunk.begin() + p + 1 + std::min(n, chunk.size() - p - 1));
}

// A sentinel count, used as the default to mean "write values.size()".
constexpr int32_t kCountOfValues = INT32_MIN;

inline std::vector<uint8_t> makeChunk(const std::vector<double>& values, const std::string& name,
                                      int32_t count = kCountOfValues)
{
    std::vector<uint8_t> out;
    appendInt32(out, 1);
    // An explicit count lets a chunk claim more or fewer values than it holds, or a negative
    // number.
    appendInt32(out, count == kCountOfValues ? static_cast<int32_t>(values.size()) : count);
    for (double v : values)
        appendDouble(out, v);
    // The length is a single byte, so a name must be under 256 bytes for the length to match.
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

// A stream with the failure modes hosts and files produce: a write capacity, no seeking,
// reads that deliver fewer bytes than asked.
class TestStream : public Steinberg::IBStream
{
public:
    explicit TestStream(std::vector<uint8_t> bytes = {}) : data(std::move(bytes)) {}
    virtual ~TestStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::IBStream)
        QUERY_INTERFACE(iid, obj, Steinberg::IBStream::iid, Steinberg::IBStream)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // No reference counting: release never deletes, so the stream belongs to the scope that
    // declares it and must outlive every use.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        ++reads;
        const int64_t available = static_cast<int64_t>(data.size()) - cursor;
        // n is the smallest of the request, the bytes left and readLimit, and never below zero, so
        // a cursor past the end reads 0 bytes. The call still returns kResultOk, so a reader must
        // check numBytesRead.
        int64_t n = std::max<int64_t>(0, std::min<int64_t>({numBytes, available, readLimit}));
        if (n > 0)
            std::memcpy(buffer, data.data() + cursor, static_cast<size_t>(n));
        cursor += n;
        if (numBytesRead)
            *numBytesRead = static_cast<Steinberg::int32>(n);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override
    {
        // Writes stop at writeCapacity, and a short write still returns kResultOk with the smaller
        // count. data grows to reach the cursor, and zero bytes fill any gap left by seeking past
        // the end.
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(numBytes, writeCapacity - cursor));
        if (static_cast<int64_t>(data.size()) < cursor + n)
            data.resize(static_cast<size_t>(cursor + n));
        if (n > 0)
            std::memcpy(data.data() + cursor, buffer, static_cast<size_t>(n));
        cursor += n;
        if (numBytesWritten)
            *numBytesWritten = static_cast<Steinberg::int32>(n);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        if (!seekable)
            return Steinberg::kResultFalse;
        // Any mode other than set or current counts from the end, measured by announcedSize, so
        // claimedSize can make the end position false. Seeking past the end is allowed; only
        // negative targets are refused.
        int64_t target = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? cursor + pos : announcedSize() + pos;
        if (target < 0)
            return Steinberg::kResultFalse;
        cursor = target;
        if (result)
            *result = cursor;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
    {
        // tell works even on a stream that cannot seek.
        if (pos)
            *pos = cursor;
        return Steinberg::kResultOk;
    }

    int64_t announcedSize() const { return claimedSize >= 0 ? claimedSize : static_cast<int64_t>(data.size()); }

    std::vector<uint8_t> data;
    int64_t cursor = 0;
    int64_t writeCapacity = INT64_MAX;
    int64_t readLimit = INT64_MAX;
    int64_t claimedSize = -1; // what seeking to the end reports, when it lies
    bool seekable = true;
    // Counts every call to read, including calls that deliver nothing.
    int reads = 0;
};
