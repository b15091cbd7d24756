// Prints every result of the C library's mathematical functions that the sound goes
// through, over their inputs, as a hash per run of 2^20 inputs: scripts/libm-compare.sh runs
// it natively, natively with glibc's fused-multiply-add variants switched off, and as an
// arm64 program under qemu, and counts the inputs whose results differ. Built by that
// script alone (no dependencies).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename T>
uint64_t bitsOf(T v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

float floatAt(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Runs of 2^20 consecutive inputs; with a chunk number, prints each result of that run.
template <typename F>
void run(const char* name, uint32_t first, uint32_t last, uint32_t stride, F f, long dump)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    long chunk = 0;
    uint32_t inChunk = 0;
    for (uint64_t i = first; i <= last; i += stride)
    {
        const uint64_t r = f(static_cast<uint32_t>(i));
        if (dump == chunk)
            std::printf("%s %lu %016llx\n", name, static_cast<unsigned long>(i), static_cast<unsigned long long>(r));
        hash = (hash ^ r) * 0x100000001b3ull;
        if (++inChunk == (1u << 20))
        {
            if (dump < 0)
                std::printf("%s %ld %016llx\n", name, chunk, static_cast<unsigned long long>(hash));
            hash = 0xcbf29ce484222325ull;
            inChunk = 0;
            ++chunk;
        }
    }
    if (dump < 0 && inChunk)
        std::printf("%s %ld %016llx\n", name, chunk, static_cast<unsigned long long>(hash));
}

} // namespace

int main(int argc, char** argv)
{
    // argv: stride [function chunk] (the second form prints the results of one run)
    const uint32_t stride = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 1;
    const char* only = argc > 3 ? argv[2] : nullptr;
    const long dump = argc > 3 ? std::atol(argv[3]) : -1;
    const auto want = [&](const char* n) { return !only || std::strcmp(only, n) == 0; };
    // Floats from 0 to 8 and their negatives (phases and exponents), as bit patterns.
    const uint32_t eight = 0x41000000u;
    if (want("sinf+"))
        run("sinf+", 0, eight, stride, [](uint32_t b) { return bitsOf(std::sin(floatAt(b))); }, dump);
    if (want("sinf-"))
        run("sinf-", 0x80000000u, 0x80000000u | eight, stride, [](uint32_t b) { return bitsOf(std::sin(floatAt(b))); }, dump);
    if (want("expf"))
        run("expf", 0x80000000u, 0x80000000u | eight, stride, [](uint32_t b) { return bitsOf(std::exp(floatAt(b))); }, dump);
    if (want("powf2"))
        run("powf2", 0, eight, stride, [](uint32_t b) { return bitsOf(std::pow(2.0f, floatAt(b))); }, dump);
    if (want("powf10"))
        run("powf10", 0x80000000u, 0x80000000u | 0x40000000u, stride,
            [](uint32_t b) { return bitsOf(std::pow(10.0f, floatAt(b))); }, dump);
    // Doubles over the same ranges: every input a float can hold there, converted.
    if (want("sin"))
        run("sin", 0, 0x40c90fdbu, stride, [](uint32_t b) { return bitsOf(std::sin(static_cast<double>(floatAt(b)))); }, dump);
    if (want("cos"))
        run("cos", 0, 0x40c90fdbu, stride, [](uint32_t b) { return bitsOf(std::cos(static_cast<double>(floatAt(b)))); }, dump);
    if (want("exp"))
        run("exp", 0x80000000u, 0x80000000u | eight, stride,
            [](uint32_t b) { return bitsOf(std::exp(static_cast<double>(floatAt(b)))); }, dump);
    if (want("pow10"))
        run("pow10", 0x80000000u, 0x80000000u | 0x40000000u, stride,
            [](uint32_t b) { return bitsOf(std::pow(10.0, static_cast<double>(floatAt(b)))); }, dump);
    return 0;
}
