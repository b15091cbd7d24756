/*
 * Turns the standalone application's saved state into a checksummed little-endian byte string and
 * reads it back, refusing anything malformed. Encoding appends each field through the put helpers
 * and ends with a CRC over every byte before it. Decoding checks the size and magic first, then
 * the trailing checksum, then walks the body with Reader. It validates each field into a local
 * copy, which replaces the caller's state only when every check passes. Loading adds file checks
 * and moves a refused file aside under a free name; saving creates the parent folders before
 * writing.
 */
#include "standalone/standalone_state.h"

#include <array>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "engine/engine_state.h"
#include "presets/preset_file.h"

namespace {

constexpr char kMagic[] = "Tessaro standalone state\n";
constexpr uint32_t kVersion = 1;
// Nothing we write comes near this; a larger file is not ours.
constexpr size_t kLongestFile = 1 << 20;

// Table-driven, bit-reflected CRC-32: the register starts all ones, each byte indexes the table by
// its low eight bits, and the result is inverted at the end.
uint32_t crc32Of(const std::string& bytes)
{
    // Built once on first call; entry i is i run through eight shift-and-xor steps.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Least significant byte first; Reader::u32 reads the same order back.
void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

void putDouble(std::string& out, double v)
{
    uint64_t bits = 0;
    // The double's IEEE bit pattern is copied whole, so NaN and infinities survive the round trip;
    // decode range-checks them afterwards.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(bits >> (8 * i)));
}

// Length-prefixed, so block() knows where the field ends.
void putBytes(std::string& out, const std::string& bytes)
{
    putU32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
}

// Cursor over a byte string that it borrows, not copies; the string must outlive it. Each read
// checks the bytes left first and advances only on success, so a failed read leaves the position
// unchanged.
class Reader
{
public:
    explicit Reader(const std::string& bytes, size_t start) : bytes(bytes), at(start) {}
    bool u32(uint32_t& v)
    {
        if (bytes.size() - at < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
        at += 4;
        return true;
    }
    bool real(double& v)
    {
        if (bytes.size() - at < 8)
            return false;
        uint64_t b = 0;
        for (int i = 0; i < 8; ++i)
            b |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
        std::memcpy(&v, &b, sizeof v);
        at += 8;
        return true;
    }
    bool byte(uint8_t& v)
    {
        if (bytes.size() - at < 1)
            return false;
        v = static_cast<uint8_t>(bytes[at++]);
        return true;
    }
    // A u32 length followed by that many bytes; the length is checked against what remains before
    // substr is called.
    bool block(std::string& out)
    {
        uint32_t size = 0;
        if (!u32(size) || bytes.size() - at < size)
            return false;
        out = bytes.substr(at, size);
        at += size;
        return true;
    }
    size_t position() const { return at; }

private:
    const std::string& bytes;
    size_t at;
};

} // namespace

// With an empty chunk, an empty name and no mappings the result is 61 bytes: 25 of magic, 4 of
// version, three 4-byte lengths or counts, two 8-byte doubles and the 4-byte CRC.
std::string encodeStandaloneState(const StandaloneState& state)
{
    std::string out = kMagic;
    putU32(out, kVersion);
    putBytes(out, state.engineChunk);
    putBytes(out, state.presetName);
    putU32(out, static_cast<uint32_t>(state.midiMap.size()));
    for (const auto& m : state.midiMap)
    {
        // Each mapping takes 5 bytes: the controller as one byte, then the parameter as a u32.
        out.push_back(static_cast<char>(m.controller));
        putU32(out, static_cast<uint32_t>(m.parameter));
    }
    putDouble(out, state.editorSize);
    putDouble(out, state.tempo);
    // The CRC covers the magic and version too, so decode verifies it before trusting any field.
    putU32(out, crc32Of(out));
    return out;
}

bool decodeStandaloneState(const std::string& bytes, StandaloneState& state, std::string& error)
{
    // The terminating NUL of kMagic is not part of the file.
    const size_t magic = sizeof kMagic - 1;
    if (bytes.size() > kLongestFile || bytes.compare(0, magic, kMagic) != 0)
    {
        error = "not a Tessaro state file";
        return false;
    }
    // Magic plus a 4-byte version plus a 4-byte CRC is the least that can be checked further;
    // every field after that is bounds-checked by Reader.
    if (bytes.size() < magic + 8)
    {
        error = "the file is cut short";
        return false;
    }
    // The checksummed part is everything except the last 4 bytes, which hold the CRC itself.
    const std::string body = bytes.substr(0, bytes.size() - 4);
    Reader tail(bytes, bytes.size() - 4);
    uint32_t crc = 0;
    if (!tail.u32(crc) || crc != crc32Of(body))
    {
        error = "the file is damaged (its checksum does not match)";
        return false;
    }
    // Starts just past the magic; body ends before the CRC, so a field can never run into the
    // checksum.
    Reader in(body, magic);
    uint32_t version = 0;
    if (!in.u32(version) || version != kVersion)
    {
        error = "the file comes from another version of Tessaro";
        return false;
    }
    StandaloneState read;
    uint32_t count = 0;
    // A count above 128 is refused before the loop; a controller is below 128, so no valid map
    // needs more entries.
    bool ok = in.block(read.engineChunk) && in.block(read.presetName) && in.u32(count) && count <= 128;
    for (uint32_t i = 0; ok && i < count; ++i)
    {
        uint8_t controller = 0;
        uint32_t parameter = 0;
        // A controller must be a valid CC number (0–127) and a parameter must be an existing ID.
        ok = in.byte(controller) && in.u32(parameter) && controller < 128
             && parameter < static_cast<uint32_t>(kNumParameters);
        if (ok)
            read.midiMap.push_back({controller, static_cast<int16_t>(parameter)});
    }
    // The position check rejects trailing bytes, even when the CRC matches them.
    ok = ok && in.real(read.editorSize) && in.real(read.tempo) && in.position() == body.size();
    // The ranges are written as negated comparisons so that a NaN, which fails every comparison,
    // is refused too.
    if (!ok || !(read.editorSize >= 0.0 && read.editorSize <= 1.0) || !(read.tempo >= 20.0 && read.tempo <= 999.0)
        || read.presetName.size() > 1024 || !engineChunkIsUsable(read.engineChunk.data(), read.engineChunk.size()))
    {
        error = "the file is damaged (a value is out of range)";
        return false;
    }
    // Reached only when every check passed, so a failed decode leaves the caller's state as it
    // was.
    state = std::move(read);
    return true;
}

// The error is set only for Damaged.
StateLoad loadStandaloneState(const std::string& path, StandaloneState& state, std::string& error, std::string& movedTo)
{
    struct stat info{};
    // Any stat failure counts as Missing, so nothing is moved aside.
    if (::stat(path.c_str(), &info) != 0)
        return StateLoad::Missing;
    std::string bytes;
    // A directory or an oversized file is refused without being read; it falls through to the
    // move-aside loop like a file that fails to decode.
    if (!S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(kLongestFile))
        error = "not a Tessaro state file";
    else if (!readPresetFileBytes(path, bytes))
        error = "it cannot be read";
    else if (decodeStandaloneState(bytes, state, error))
        return StateLoad::Loaded;
    // Takes the first unused name among .damaged, .damaged-2 up to .damaged-999. It makes one
    // rename attempt there and then stops.
    for (int n = 1; n < 1000; ++n)
    {
        const std::string aside = path + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n));
        struct stat existing{};
        if (::stat(aside.c_str(), &existing) == 0)
            continue;
        // movedTo is left unchanged when the rename fails or all 999 names are taken; Damaged is
        // returned either way.
        if (::rename(path.c_str(), aside.c_str()) == 0)
            movedTo = aside;
        break;
    }
    return StateLoad::Damaged;
}

// The search starts at index 1 so that the leading slash of an absolute path does not produce an
// empty folder name; mkdir results are ignored, and a real failure shows up in the write.
bool saveStandaloneState(const std::string& path, const StandaloneState& state)
{
    // Each missing folder on the way is made; an existing one is fine.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    return writeFileAtomically(path, encodeStandaloneState(state));
}
