/*
 * Turns preset files into engine chunks and back, using only bytes in memory and plain POSIX file
 * calls. On load, readPresetEngineChunk picks a format from the path's ending, and
 * readPresetFileBytes reads the file up to the size cap. parseVST3Preset or parseVST2Preset then
 * bounds every offset against the real length and hands the chunk to engineChunkIsUsable. On save,
 * buildVST3Preset wraps the chunk with the SDK writer in memory and writeFileAtomically puts it in
 * place. Outputs are assigned only after every check passes.
 */
#include "presets/preset_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "base/source/fobject.h"
#include "pluginterfaces/base/funknown.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "vst3/tessaro_ids.h"

using Steinberg::FUID;
using Steinberg::IPtr;
using Steinberg::MemoryStream;
using Steinberg::TSize;
using Steinberg::Vst::PresetFile;

namespace {

// Four bytes of version followed by 28 zero bytes; setting only the first byte stores version 3 as
// a little-endian int32.
constexpr size_t kControllerStateBytes = 32;
constexpr int32_t kControllerStateVersion = 3;

// Does no bounds check, so the caller must already know that offset + 4 <= bytes.size(). Bytes 00
// 00 01 02 give 258.
uint32_t readBigEndian32(const std::string& bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool endsWith(const std::string& text, const char* ending)
{
    const size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

// A chunk-list entry is only trusted once it lies wholly inside the file; the SDK
// reader seeks to whatever offset the list names, negative ones included.
bool entryInsideFile(const PresetFile::Entry& entry, size_t fileSize)
{
    // Negative values are refused before the unsigned casts, where they would become huge numbers.
    if (entry.offset < 0 || entry.size < 0)
        return false;
    const auto offset = static_cast<uint64_t>(entry.offset);
    const auto size = static_cast<uint64_t>(entry.size);
    // Written as a subtraction so offset + size cannot overflow. With fileSize 100, offset 90 and
    // size 20, the test 20 > 10 refuses the entry.
    return offset <= fileSize && size <= fileSize - offset;
}

// The SDK reader takes a chunk list that ends early as long as one entry was read; a
// file cut anywhere is refused here instead, before any entry is trusted.
bool chunkListComplete(const std::string& fileBytes)
{
    // The header is a 4-byte magic, a 4-byte version and a 32-byte class ID, so the 8-byte
    // little-endian chunk-list offset starts at byte 40. The list begins with a 4-byte ID and a
    // 4-byte entry count.
    constexpr size_t kListOffsetAt = 40;
    constexpr uint64_t kListHeaderBytes = 8;
    constexpr uint64_t kEntryBytes = 20;
    if (fileBytes.size() < kListOffsetAt + 8)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(fileBytes.data());
    uint64_t listOffset = 0;
    for (int i = 7; i >= 0; --i)
        listOffset = listOffset << 8 | bytes[kListOffsetAt + i];
    const uint64_t size = fileBytes.size();
    if (listOffset > size || size - listOffset < kListHeaderBytes)
        return false;
    const int32_t count = le::readInt32(bytes + listOffset + 4);
    if (count <= 0)
        return false;
    // Each entry is a 4-byte ID, an 8-byte offset and an 8-byte size, so a count of 2 needs 40
    // bytes after the list header. The count fits in 31 bits, so the 64-bit product cannot
    // overflow.
    return kEntryBytes * static_cast<uint64_t>(count) <= size - listOffset - kListHeaderBytes;
}

// Valid only after entryInsideFile has accepted the entry, because substr throws on an offset past
// the end.
std::string entryBytes(const std::string& fileBytes, const PresetFile::Entry& entry)
{
    return fileBytes.substr(static_cast<size_t>(entry.offset), static_cast<size_t>(entry.size));
}

} // namespace

std::string controllerStateBytes()
{
    std::string bytes(kControllerStateBytes, '\0');
    bytes[0] = static_cast<char>(kControllerStateVersion);
    return bytes;
}

bool engineChunkIsUsable(const void* data, size_t size)
{
    return engineStateIsUsable(parseEngineChunk(data, size));
}

// The size cap comes first and keeps the int32 casts below in range. Chunks go in the order
// header, Comp, Cont, chunk list, because the list records the offsets of chunks already written.
// The IPtr owns the stream without adding a reference.
std::string buildVST3Preset(const std::string& engineChunk)
{
    if (engineChunk.size() > kMaxPresetFileBytes)
        return {};
    IPtr<MemoryStream> stream(new MemoryStream, false);
    PresetFile writer(stream);
    writer.setClassID(kTessaroProcessorUID);
    const std::string controllerState = controllerStateBytes();
    if (!writer.writeHeader()
        || !writer.writeChunk(engineChunk.data(), static_cast<Steinberg::int32>(engineChunk.size()),
                              Steinberg::Vst::kComponentState)
        || !writer.writeChunk(controllerState.data(), static_cast<Steinberg::int32>(controllerState.size()),
                              Steinberg::Vst::kControllerState)
        || !writer.writeChunkList())
        return {};
    TSize end = 0;
    stream->seek(0, Steinberg::IBStream::kIBSeekEnd, &end);
    if (end <= 0 || stream->getData() == nullptr)
        return {};
    return std::string(stream->getData(), static_cast<size_t>(end));
}

// chunkListComplete runs before the SDK reader, so a cut file is refused first. The class ID, the
// Comp bounds and the engine chunk are then checked in that order. A Cont entry is optional, and
// one lying outside the file is left out without refusing the preset. contents stays untouched on
// failure.
bool parseVST3Preset(const std::string& fileBytes, VST3PresetContents& contents)
{
    if (fileBytes.empty() || fileBytes.size() > kMaxPresetFileBytes)
        return false;

    // The reader only reads from this stream, which does not own the bytes.
    IPtr<MemoryStream> stream(
        new MemoryStream(const_cast<char*>(fileBytes.data()), static_cast<TSize>(fileBytes.size())), false);
    PresetFile reader(stream);
    if (!chunkListComplete(fileBytes) || !reader.readChunkList())
        return false;
    if (reader.getClassID() != kTessaroProcessorUID)
        return false;

    const PresetFile::Entry* component = reader.getEntry(Steinberg::Vst::kComponentState);
    if (component == nullptr || !entryInsideFile(*component, fileBytes.size()))
        return false;

    VST3PresetContents result;
    result.componentState = entryBytes(fileBytes, *component);
    if (!engineChunkIsUsable(result.componentState.data(), result.componentState.size()))
        return false;

    const PresetFile::Entry* controller = reader.getEntry(Steinberg::Vst::kControllerState);
    if (controller != nullptr && entryInsideFile(*controller, fileBytes.size()))
    {
        result.hasControllerState = true;
        result.controllerState = entryBytes(fileBytes, *controller);
    }
    contents = std::move(result);
    return true;
}

bool parseVST2Preset(const std::string& fileBytes, std::string& engineChunk)
{
    // Offsets of the older format: chunk magic, byte size, format magic, format version,
    // plug-in ID, plug-in version, parameter or program count, then 28 bytes of program
    // name or 128 reserved bank bytes, the chunk size and the chunk.
    constexpr size_t kFormatMagicAt = 8;
    constexpr size_t kPluginIdAt = 16;
    // The seven 4-byte fields before the name take 28 bytes. Adding 28 name bytes gives 56 for a
    // program, and adding 128 reserved bytes gives 156 for a bank.
    constexpr size_t kProgramChunkSizeAt = 56;
    constexpr size_t kBankChunkSizeAt = 156;

    const size_t fileSize = fileBytes.size();
    if (fileSize < kFormatMagicAt + 4 || fileSize > kMaxPresetFileBytes)
        return false;

    size_t chunkSizeAt = 0;
    const std::string formatMagic = fileBytes.substr(kFormatMagicAt, 4);
    if (formatMagic == "FPCh")
        chunkSizeAt = kProgramChunkSizeAt;
    else if (formatMagic == "FBCh")
        chunkSizeAt = kBankChunkSizeAt;
    else
        return false;

    if (fileSize < kPluginIdAt + 4 || fileBytes.compare(kPluginIdAt, 4, kVST2PluginId) != 0)
        return false;

    // Everything up to and including the chunk size must be present.
    if (fileSize < chunkSizeAt + 4)
        return false;
    const uint32_t chunkSize = readBigEndian32(fileBytes, chunkSizeAt);
    // A size with the top bit set would be negative as a signed int32, so it is refused.
    if ((chunkSize & 0x80000000u) != 0)
        return false;
    const size_t chunkAt = chunkSizeAt + 4;
    // Compared against the bytes left after the size field, so no sum can overflow. In a 100-byte
    // program, 40 bytes follow byte 60, so a size of 41 is refused.
    if (chunkSize > fileSize - chunkAt)
        return false;

    std::string chunk = fileBytes.substr(chunkAt, chunkSize);
    if (!engineChunkIsUsable(chunk.data(), chunk.size()))
        return false;
    engineChunk = std::move(chunk);
    return true;
}

// fstat runs on the opened descriptor, so the type and size checked belong to the file that is
// then read. read is retried on EINTR, and zero or an error ends the loop. A file that grew after
// fstat is read only up to its earlier size.
bool readPresetFileBytes(const std::string& path, std::string& bytes)
{
    if (path.empty())
        return false;
    // Non-blocking, so that a named pipe given as a preset cannot hang the UI thread; it
    // is refused below as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;

    bool ok = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
        && static_cast<uint64_t>(info.st_size) <= kMaxPresetFileBytes)
    {
        std::string buffer(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        while (done < buffer.size())
        {
            const ssize_t got = ::read(fd, &buffer[done], buffer.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        // A file that shrank while we read it is taken as it now is.
        if (done > 0)
        {
            buffer.resize(done);
            bytes = std::move(buffer);
            ok = true;
        }
    }
    ::close(fd);
    return ok;
}

// For /p/Warm.vstpreset the temporary is /p/.Warm.vstpreset.XXXXXX, with the Xs filled in by
// mkstemp; a path without a slash uses the working folder. The steps run write, fchmod, fsync,
// close, rename. close runs even after an earlier failure, and any failure removes the temporary.
bool writeFileAtomically(const std::string& path, const std::string& bytes)
{
    if (path.empty() || path.back() == '/')
        return false;

    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A hidden temporary name keeps a half-written file out of the preset list.
    std::string temporary = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";

    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0)
        return false;

    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size())
    {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            ok = false;
        else
            done += static_cast<size_t>(wrote);
    }
    // mkstemp creates the file readable by its owner only; a preset is an ordinary file.
    ok = ok && ::fchmod(fd, 0644) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

bool writeVST3PresetFile(const std::string& path, const std::string& engineChunk)
{
    if (path.empty() || engineChunk.empty())
        return false;
    const std::string bytes = buildVST3Preset(engineChunk);
    return !bytes.empty() && writeFileAtomically(path, bytes);
}

bool readVST3PresetFile(const std::string& path, VST3PresetContents& contents)
{
    std::string bytes;
    return readPresetFileBytes(path, bytes) && parseVST3Preset(bytes, contents);
}

bool readVST2PresetFile(const std::string& path, std::string& engineChunk)
{
    std::string bytes;
    return readPresetFileBytes(path, bytes) && parseVST2Preset(bytes, engineChunk);
}

// The endings carry no dot and letter case counts, so "x.FXP" gives none.
PresetFormat presetFormatForPath(const std::string& path)
{
    if (endsWith(path, "vstpreset"))
        return PresetFormat::vst3;
    if (endsWith(path, "fxp") || endsWith(path, "fxb"))
        return PresetFormat::vst2;
    return PresetFormat::none;
}

// For a .vstpreset only the component state is passed on; the controller state is dropped.
bool readPresetEngineChunk(const std::string& path, std::string& engineChunk)
{
    switch (presetFormatForPath(path))
    {
    case PresetFormat::vst3:
    {
        VST3PresetContents contents;
        if (!readVST3PresetFile(path, contents))
            return false;
        engineChunk = std::move(contents.componentState);
        return true;
    }
    case PresetFormat::vst2:
        return readVST2PresetFile(path, engineChunk);
    case PresetFormat::none:
        break;
    }
    return false;
}

// A name without a dot is kept whole, while one whose only dot comes first, such as ".hidden",
// becomes empty.
std::string getBaseName(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

// The test for zero is needed because strchr also matches the string's terminating null.
void removeForbiddenChar(std::string& name)
{
    for (char& c : name)
        if (std::strchr("\"*/:<>?\\|", c) != nullptr && c != '\0')
            c = ' ';
}
