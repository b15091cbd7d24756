#include "effects/quadrafuzz.h"
#include "effects/dsp/wide_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/dsp/biquad.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = 3.14159265f;
constexpr double kKaiserBeta = 6.4;

// Low and high bands: a resonance of 1/sqrt(2) dB (Q about 1.085); the band-passes use
// Q = 1/sqrt(2) directly.
constexpr double kShelfResonanceDb = 0.7071067811865476;
constexpr double kBandQ = 0.7071067811865476;
constexpr double kBandHz[Quadrafuzz::kBands] = {147.0, 587.0, 2490.0, 4980.0};

// Modified Bessel function of order 0, polynomial approximations 9.8.1 and 9.8.2 of
// Abramowitz and Stegun, Handbook of Mathematical Functions.
double besselI0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75)
    {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    return (std::exp(ax) / std::sqrt(ax))
           * (0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

float clampUnit(float v)
{
    // NaN maps to 0.
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

float dbCurve(float v)
{
    return std::pow(10.0f, (50.0f * clampUnit(v) - 40.0f) * 0.05f);
}
} // namespace

Quadrafuzz::Quadrafuzz()
{
    // Windowed-sinc kernel with its cutoff at pi/16 of the 8x rate, i.e. half the host
    // Nyquist frequency, under a 64-point Kaiser window.
    double c[kTaps];
    double sum = 0.0;
    const double i0Beta = besselI0(kKaiserBeta);
    for (int i = 0; i < kTaps; ++i)
    {
        const double phi = (i - 32) * kPi / 16.0;
        const double sinc = std::fabs(phi) < 1e-9 ? 1.0 : std::sin(phi) / phi;
        const double x = i - 31.5;
        const double r = 2.0 * x / 63.0;
        const double window = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
        c[i] = sinc * window;
        sum += c[i];
    }
    for (int i = 0; i < kTaps; ++i)
    {
        down[i] = static_cast<float>(c[i] / sum);
        up[i] = static_cast<float>(kFactor * c[i] / sum);
    }
    std::reverse_copy(down.begin(), down.end(), downReversed.begin());

    wideVectors = cpuHasWideVectors();

    const float initial[kNumParameters] = {0.0f, 0.8f, 0.8f, 0.0f, 0.8f, 0.6f, 0.6f, 0.4f, 0.6f, 1.0f};
    for (unsigned i = 0; i < kNumParameters; ++i)
        setParameterValue(i, initial[i]);
}

void Quadrafuzz::setParameterValue(unsigned index, float value)
{
    if (index >= kNumParameters)
        return;
    values[index] = value;
    switch (index)
    {
    case kBypass:
        bypass = value > 0.5f;
        break;
    case kMasterGain:
        masterGain = dbCurve(value);
        break;
    case kWetGain:
        wetGain = dbCurve(value);
        break;
    case kDryGain:
        dryGain = dbCurve(value);
        break;
    case kInputGain:
        inputGain = dbCurve(value);
        break;
    case kLowDrive:
    case kLowMidDrive:
    case kHighMidDrive:
    case kHighDrive:
        // Negative drives would put a pole into the waveshaper.
        drive[index - kLowDrive] = clampUnit(value);
        break;
    case kOversampling:
        factor = 1 << std::clamp(static_cast<int>(3.0f * clampUnit(value)), 0, 3);
        break;
    default:
        break;
    }
}

float Quadrafuzz::getParameterValue(unsigned index) const
{
    return index < kNumParameters ? values[index] : 0.0f;
}

float Quadrafuzz::distort(float x, float driveValue)
{
    const float k = 150.0f * driveValue;
    const float numerator = 3.0f + k;
    const float denominator = std::fabs(x) * k + kPiF;
    return static_cast<float>(static_cast<double>(x) * numerator * 0.3490658654106988 / denominator);
}

void Quadrafuzz::setupFilters()
{
    // Only the 8x path exists; the design rate is fixed by the stored 44.1 kHz.
    const double nyquist = 0.5 * kFactor * sampleRate;
    Biquad design[kBands];
    design[0].setLowpassParams(kBandHz[0] / nyquist, kShelfResonanceDb);
    design[1].setBandpassParams(kBandHz[1] / nyquist, kBandQ);
    design[2].setBandpassParams(kBandHz[2] / nyquist, kBandQ);
    design[3].setHighpassParams(kBandHz[3] / nyquist, kShelfResonanceDb);
    filters = BandFilters{};
    for (int b = 0; b < kBands; ++b)
    {
        filters.b0[b] = design[b].b0;
        filters.b1[b] = design[b].b1;
        filters.b2[b] = design[b].b2;
        filters.a1[b] = design[b].a1;
        filters.a2[b] = design[b].a2;
    }
    designedFactor = factor;
}

bool Quadrafuzz::prepare()
{
    if (bypass)
        return false;
    if (designedFactor != factor)
        setupFilters();
    return true;
}

void Quadrafuzz::process(const float* in, float* out, unsigned count)
{
    if (!prepare())
    {
        if (in != out)
            std::memmove(out, in, sizeof(float) * count);
        return;
    }
    for (unsigned done = 0; done < count; done += kChunk)
    {
        const int n = static_cast<int>(std::min<unsigned>(kChunk, count - done));
        interpolate(in + done, n);
        shapeBands(n);
        decimate(in + done, out + done, n);
    }
}

void Quadrafuzz::processPair(Quadrafuzz& left, Quadrafuzz& right, float* l, float* r, unsigned count)
{
    if (!left.prepare() || !right.prepare())
    {
        left.process(l, l, count);
        right.process(r, r, count);
        return;
    }
    for (unsigned done = 0; done < count; done += kChunk)
    {
        const int n = static_cast<int>(std::min<unsigned>(kChunk, count - done));
        left.interpolate(l + done, n);
        right.interpolate(r + done, n);
        shapeBandsPair(left, right, n);
        left.decimate(l + done, l + done, n);
        right.decimate(r + done, r + done, n);
    }
}

void Quadrafuzz::processMono(float** channels, unsigned count)
{
    process(channels[0], channels[0], count);
    if (channels[1] != channels[0])
        std::memcpy(channels[1], channels[0], sizeof(float) * count);
}

namespace
{

// The four bands of one channel as the lanes of one vector; the compiler maps these to
// whatever SIMD width the target has.
typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
typedef float LanesF __attribute__((vector_size(4 * sizeof(float))));
typedef int32_t LanesI __attribute__((vector_size(4 * sizeof(int32_t))));
typedef float Taps8 __attribute__((vector_size(8 * sizeof(float))));

// By reference: returning these by value would depend on the target's vector ABI.
TESSARO_INLINE void load(Lanes& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

TESSARO_INLINE void store(double* p, const Lanes& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Read-only per-chunk constants of one channel's bands.
struct BandConstants
{
    Lanes b0, b1, b2, a1, a2;
    LanesF k;
    Lanes numerator; // 3 + k, formed in single precision
};

// The recursion state lives in the caller's locals so it stays in registers from one
// sample to the next.
struct BandState
{
    Lanes y1, y2;
    double x1, x2;
    // The input history in every lane, which the 256-bit path keeps instead of spreading
    // x1 and x2 on every sample (on the baseline one that costs more than it saves).
    Lanes everyX1, everyX2;
};

TESSARO_INLINE void loadBands(const Quadrafuzz::BandFilters& f, const float* drive, BandConstants& c, BandState& s)
{
    load(c.b0, f.b0);
    load(c.b1, f.b1);
    load(c.b2, f.b2);
    load(c.a1, f.a1);
    load(c.a2, f.a2);
    for (int b = 0; b < Quadrafuzz::kBands; ++b)
    {
        c.k[b] = 150.0f * drive[b];
        c.numerator[b] = 3.0f + c.k[b];
    }
    load(s.y1, f.y1);
    load(s.y2, f.y2);
    s.x1 = f.x1;
    s.x2 = f.x2;
    s.everyX1 = Lanes{f.x1, f.x1, f.x1, f.x1};
    s.everyX2 = Lanes{f.x2, f.x2, f.x2, f.x2};
}

template <bool Wide>
TESSARO_INLINE void storeBands(Quadrafuzz::BandFilters& f, const BandState& s)
{
    store(f.y1, s.y1);
    store(f.y2, s.y2);
    f.x1 = Wide ? s.everyX1[0] : s.x1;
    f.x2 = Wide ? s.everyX2[0] : s.x2;
}

// One oversampled sample through the four band filters, a direct-form-I biquad per lane
// with the arithmetic of Biquad::processSample; the outputs, in single precision as the
// waveshaper takes them, go to band[0..3].
template <bool Wide>
TESSARO_INLINE void filterBands(const BandConstants& c, BandState& s, double x, float* band)
{
    Lanes y;
    if constexpr (Wide)
    {
        const Lanes every = {x, x, x, x};
        y = c.b0 * every + c.b1 * s.everyX1 + c.b2 * s.everyX2 - c.a1 * s.y1 - c.a2 * s.y2;
        s.everyX2 = s.everyX1;
        s.everyX1 = every;
    }
    else
    {
        y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
    }
    s.y2 = s.y1;
    s.y1 = y;
    const LanesF v = __builtin_convertvector(y, LanesF);
    std::memcpy(band, &v, sizeof v);
}

// The waveshaper of distort() on four consecutive samples' bands (bands holds each
// sample's four bands in turn), then each sample's sum of its bands in band order.
// Transposed, each band's waveshaper runs on the four samples at once and the sums are
// plain vector adds. Division is exact per lane, so a wider vector unit gives the same
// quotients.
TESSARO_INLINE void shapeFour(const BandConstants& c, const float* bands, float* out)
{
    const LanesI absMask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    LanesF row[4];
    std::memcpy(row, bands, sizeof row);
    const LanesF t0 = __builtin_shufflevector(row[0], row[1], 0, 4, 1, 5);
    const LanesF t1 = __builtin_shufflevector(row[0], row[1], 2, 6, 3, 7);
    const LanesF t2 = __builtin_shufflevector(row[2], row[3], 0, 4, 1, 5);
    const LanesF t3 = __builtin_shufflevector(row[2], row[3], 2, 6, 3, 7);
    const LanesF band[4] = {__builtin_shufflevector(t0, t2, 0, 1, 4, 5), __builtin_shufflevector(t0, t2, 2, 3, 6, 7),
                            __builtin_shufflevector(t1, t3, 0, 1, 4, 5), __builtin_shufflevector(t1, t3, 2, 3, 6, 7)};
    LanesF sum;
    for (int b = 0; b < Quadrafuzz::kBands; ++b)
    {
        const LanesF magnitude = (LanesF)((LanesI)band[b] & absMask);
        const LanesF denominator = magnitude * c.k[b] + kPiF;
        const Lanes shaped = __builtin_convertvector(band[b], Lanes) * c.numerator[b] * 0.3490658654106988
                             / __builtin_convertvector(denominator, Lanes);
        const LanesF v = __builtin_convertvector(shaped, LanesF);
        sum = b == 0 ? v : sum + v;
    }
    std::memcpy(out, &sum, sizeof sum);
}

// A stretch of shapeFour, n samples (a multiple of four), in the same steps. The vector
// conversion from four floats to four doubles comes out of the compiler as two halves put
// together, so where the processor has 256-bit vectors this copy spells out the one
// instruction that does it; the sum of each sample's bands is the same sequence of adds.
TESSARO_WIDE_BEGIN
__attribute__((noinline)) void shapeStretchWide(const BandConstants& c, const float* bands, float* out, int n)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 pi = _mm_set1_ps(kPiF);
    const __m256d scale = _mm256_set1_pd(0.3490658654106988);
    __m128 k[Quadrafuzz::kBands];
    __m256d numerator[Quadrafuzz::kBands];
    for (int b = 0; b < Quadrafuzz::kBands; ++b)
    {
        k[b] = _mm_set1_ps(c.k[b]);
        numerator[b] = _mm256_set1_pd(c.numerator[b]);
    }
    for (int i = 0; i < n; i += 4)
    {
        const float* rows = bands + Quadrafuzz::kBands * i;
        __m128 band[4] = {_mm_load_ps(rows), _mm_load_ps(rows + 4), _mm_load_ps(rows + 8), _mm_load_ps(rows + 12)};
        _MM_TRANSPOSE4_PS(band[0], band[1], band[2], band[3]);
        __m128 sum = _mm_setzero_ps();
        for (int b = 0; b < Quadrafuzz::kBands; ++b)
        {
            const __m128 denominator = _mm_add_ps(_mm_mul_ps(_mm_and_ps(band[b], absMask), k[b]), pi);
            const __m256d shaped = _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(band[b]), numerator[b]), scale),
                                                 _mm256_cvtps_pd(denominator));
            const __m128 v = _mm256_cvtpd_ps(shaped);
            sum = b == 0 ? v : _mm_add_ps(sum, v);
        }
        _mm_storeu_ps(out + i, sum);
    }
}
TESSARO_WIDE_END

// The band filters run over a stretch of oversampled samples first and the waveshaper
// after them: the filters' recursion is a short loop of its own, and the waveshaper,
// which has none, works on four samples at a time. A stretch's bands stay in a small
// buffer; total is a multiple of four.
constexpr int kStretch = 64;

template <bool Wide>
TESSARO_INLINE void shapeStretch(const BandConstants& c, const float* bands, float* out, int n)
{
    if constexpr (Wide)
        shapeStretchWide(c, bands, out, n);
    else
        for (int i = 0; i < n; i += 4)
            shapeFour(c, bands + Quadrafuzz::kBands * i, out + i);
}

template <bool Wide>
TESSARO_INLINE void shapeOne(Quadrafuzz::BandFilters& f, const float* drive, const float* in, float* out, int total)
{
    BandConstants c;
    BandState s;
    loadBands(f, drive, c, s);
    alignas(32) float bands[kStretch * Quadrafuzz::kBands];
    for (int start = 0; start < total; start += kStretch)
    {
        const int n = std::min(kStretch, total - start);
        for (int i = 0; i < n; ++i)
            filterBands<Wide>(c, s, in[start + i], bands + Quadrafuzz::kBands * i);
        shapeStretch<Wide>(c, bands, out + start, n);
    }
    storeBands<Wide>(f, s);
}

// Two channels' filters interleaved hide the latency of each recursion behind the other's.
template <bool Wide>
TESSARO_INLINE void shapeTwo(Quadrafuzz::BandFilters& fl, const float* driveL, const float* inL, float* outL,
                             Quadrafuzz::BandFilters& fr, const float* driveR, const float* inR, float* outR, int total)
{
    BandConstants cl, cr;
    BandState sl, sr;
    loadBands(fl, driveL, cl, sl);
    loadBands(fr, driveR, cr, sr);
    alignas(32) float bandsL[kStretch * Quadrafuzz::kBands];
    alignas(32) float bandsR[kStretch * Quadrafuzz::kBands];
    for (int start = 0; start < total; start += kStretch)
    {
        const int n = std::min(kStretch, total - start);
        for (int i = 0; i < n; ++i)
        {
            filterBands<Wide>(cl, sl, inL[start + i], bandsL + Quadrafuzz::kBands * i);
            filterBands<Wide>(cr, sr, inR[start + i], bandsR + Quadrafuzz::kBands * i);
        }
        shapeStretch<Wide>(cl, bandsL, outL + start, n);
        shapeStretch<Wide>(cr, bandsR, outR + start, n);
    }
    storeBands<Wide>(fl, sl);
    storeBands<Wide>(fr, sr);
}

// Output j is sum over m of s[8j - m] down[m], with the line holding s oldest first and
// starting kTaps - 1 samples before the chunk. Eight partial sums, partial l over the
// taps m = l (mod 8) in rising m, are added pairwise: kept exactly, only walked from the
// line's end, where the reversed kernel meets it.
TESSARO_INLINE void decimateLine(const float* line, const float* kernelReversed, float* decimated, int count)
{
    constexpr int kTaps = Quadrafuzz::kTaps;
    for (int j = 0; j < count; ++j)
    {
        const float* span = line + Quadrafuzz::kFactor * j; // oldest tap first
        Taps8 acc = {};
        for (int r = kTaps - 8; r >= 0; r -= 8)
        {
            Taps8 h, k;
            std::memcpy(&h, span + r, sizeof h);
            std::memcpy(&k, kernelReversed + r, sizeof k);
            acc += h * k;
        }
        // Lane 7 - l holds partial l.
        decimated[j] = ((acc[7] + acc[6]) + (acc[5] + acc[4])) + ((acc[3] + acc[2]) + (acc[1] + acc[0]));
    }
}

// Polyphase interpolation: phase k of each input sample takes every eighth tap. The
// history is written twice, kFactor apart (see upHistory); the eight phases are the lanes
// of one vector, each summing its taps in the same order.
TESSARO_INLINE void interpolateRun(const float* in, int count, float inputGain, float masterGain, float* history,
                                   int& write, const float* up, float* out)
{
    constexpr int kFactor = Quadrafuzz::kFactor;
    Taps8 row[kFactor];
    std::memcpy(row, up, sizeof row);
    for (int j = 0; j < count; ++j)
    {
        const float x = in[j] * inputGain * masterGain;
        history[write] = x;
        history[write + kFactor] = x;
        const float* h = history + write; // h[t] is the sample t steps back
        Taps8 acc = h[0] * row[0];
        for (int t = 1; t < kFactor; ++t)
            acc += h[t] * row[t];
        std::memcpy(out + kFactor * j, &acc, sizeof acc);
        write = (write + kFactor - 1) & (kFactor - 1);
    }
}

TESSARO_WIDE void interpolateWide(const float* in, int count, float inputGain, float masterGain,
                                  float* history, int& write, const float* up, float* out)
{
    interpolateRun(in, count, inputGain, masterGain, history, write, up, out);
}

void interpolateBaseline(const float* in, int count, float inputGain, float masterGain, float* history, int& write,
                         const float* up, float* out)
{
    interpolateRun(in, count, inputGain, masterGain, history, write, up, out);
}

TESSARO_WIDE void shapeOneWide(Quadrafuzz::BandFilters& f, const float* drive, const float* in, float* out, int total)
{
    shapeOne<true>(f, drive, in, out, total);
}

void shapeOneBaseline(Quadrafuzz::BandFilters& f, const float* drive, const float* in, float* out, int total)
{
    shapeOne<false>(f, drive, in, out, total);
}

TESSARO_WIDE void shapeTwoWide(Quadrafuzz::BandFilters& fl, const float* driveL, const float* inL, float* outL,
                               Quadrafuzz::BandFilters& fr, const float* driveR, const float* inR, float* outR, int total)
{
    shapeTwo<true>(fl, driveL, inL, outL, fr, driveR, inR, outR, total);
}

void shapeTwoBaseline(Quadrafuzz::BandFilters& fl, const float* driveL, const float* inL, float* outL,
                      Quadrafuzz::BandFilters& fr, const float* driveR, const float* inR, float* outR, int total)
{
    shapeTwo<false>(fl, driveL, inL, outL, fr, driveR, inR, outR, total);
}

TESSARO_WIDE void decimateWide(const float* line, const float* kernelReversed, float* decimated, int count)
{
    decimateLine(line, kernelReversed, decimated, count);
}

void decimateBaseline(const float* line, const float* kernelReversed, float* decimated, int count)
{
    decimateLine(line, kernelReversed, decimated, count);
}
} // namespace

void Quadrafuzz::interpolate(const float* in, int count)
{
    if (wideVectors)
        interpolateWide(in, count, inputGain, masterGain, upHistory.data(), upWrite, up.data(), oversampled.data());
    else
        interpolateBaseline(in, count, inputGain, masterGain, upHistory.data(), upWrite, up.data(), oversampled.data());
}

void Quadrafuzz::shapeBands(int count)
{
    const int total = count * kFactor;
    if (wideVectors)
        shapeOneWide(filters, drive, oversampled.data(), bandSum(), total);
    else
        shapeOneBaseline(filters, drive, oversampled.data(), bandSum(), total);
}

void Quadrafuzz::shapeBandsPair(Quadrafuzz& left, Quadrafuzz& right, int count)
{
    const int total = count * kFactor;
    if (left.wideVectors && right.wideVectors)
        shapeTwoWide(left.filters, left.drive, left.oversampled.data(), left.bandSum(), right.filters, right.drive,
                     right.oversampled.data(), right.bandSum(), total);
    else
        shapeTwoBaseline(left.filters, left.drive, left.oversampled.data(), left.bandSum(), right.filters, right.drive,
                         right.oversampled.data(), right.bandSum(), total);
}

void Quadrafuzz::decimate(const float* in, float* out, int count)
{
    float decimated[kChunk];
    if (wideVectors)
        decimateWide(decimationLine.data(), downReversed.data(), decimated, count);
    else
        decimateBaseline(decimationLine.data(), downReversed.data(), decimated, count);
    for (int j = 0; j < count; ++j)
        out[j] = decimated[j] * wetGain + in[j] * masterGain * dryGain;
    // The newest kTaps - 1 band sums become the history of the next chunk.
    std::memmove(decimationLine.data(), decimationLine.data() + kFactor * count, sizeof(float) * (kTaps - 1));
}
