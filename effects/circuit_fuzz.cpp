#include "effects/circuit_fuzz.h"
#include "effects/dsp/wide_vectors.h"

#include <cstdint>
#include <cstring>
#include <type_traits>


namespace
{
// Input filter: denominator term i is ((P2 A + P1) A + P0) Fs + K, numerator term i is
// ((N1 B + N2) A + N3 B + N4) A Fs + N5 B + N6, for i = 0..5 (term i multiplies w[n-i]).
struct FilterPolynomials
{
    double P2[6], P1[6], P0[6], K[6];
    double N1[6], N2[6], N3[6], N4[6], N5[6], N6[6];
};

constexpr FilterPolynomials kPoly = {
    {-6.250673553311089e-05, 6.227999973871504e-05, 0.00012138357938059679, -0.00012093757772708877, -5.887910288327219e-05, 5.865983702416001e-05},
    {5.859678684923507e-05, -5.8311165531848e-05, -0.00011370056159487569, 0.00011313678537064472, 5.5106033781426906e-05, -5.4827878874583016e-05},
    {3.913371463140153e-06, -3.96540299899099e-06, -7.689652585264858e-06, 7.794140641466314e-06, 3.776281122124685e-06, -3.828737642475307e-06},
    {2.44402781742033e-9, 1.22201390871017e-8, 2.44402781742033e-8, 2.44402781742033e-8, 1.22201390871017e-8, 2.44402781742033e-9},
    {7.487049654421276e-15, -1.1694114803485515e-14, -6.5599690107140644e-15, 1.4974099308842536e-14, -9.270806437071966e-16, -3.2799845053570437e-15},
    {-7.487049654421276e-15, 1.1694114803485515e-14, 6.5599690107140644e-15, -1.4974099308842536e-14, 9.270806437071966e-16, 3.2799845053570437e-15},
    {4.982431811236389e-13, -4.940361159745746e-13, -1.0049004925454043e-12, 9.964863622472758e-13, 5.066573114217674e-13, -5.024502462727031e-13},
    {-4.982431811236389e-13, 4.940361159745746e-13, 1.0049004925454043e-12, -9.964863622472758e-13, -5.066573114217674e-13, 5.024502462727031e-13},
    {-2.2303869580222512e-08, 2.2301546335914067e-08, 4.460773916044485e-08, -4.460309267182796e-08, -2.2303869580222512e-08, 2.2301546335914067e-08},
    {2.2303869580222512e-08, -2.2301546335914067e-08, -4.460773916044485e-08, 4.460309267182796e-08, 2.2303869580222512e-08, -2.2301546335914067e-08},
};

// Per-sample control smoothing: x = 0.993 x + (1 - 0.993) target.
constexpr double kPole = 0.993;
constexpr double kStep = 1.0 - kPole;

constexpr double kFirstStageGain = 1809227167.3649201;
constexpr double kStageGain = 0.9302847925323914;
constexpr double kRestingPlate = 117.70440740740739;
constexpr double kBias = 3.571981;

float clampRange(float v, float lo, float hi)
{
    // NaN maps to lo.
    return v >= lo ? (v <= hi ? v : hi) : lo;
}
} // namespace

Fuzz::Fuzz() : tube(&tranytab())
{
    wideVectors = cpuHasWideVectors();
}

void Fuzz::setDrive(float value)
{
    drive = clampRange(value, 0.0f, 1.0f);
}

void Fuzz::setGainValue(float value)
{
    gainValue = clampRange(value, 0.1f, 1.0f);
}

void Fuzz::init()
{
    A = 0.0;
    B = 0.0;
    w.fill(0.0);
    stages.fill(Stage{});
    oversampledZ1.fill(0.0);
    for (auto& os : oversamplers)
        os.reset();
}

namespace
{
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

// The per-sample arithmetic, written once for one channel (T = double) and for two
// channels in vector lanes (T = Pair).
template <typename T>
struct State
{
    T A, B;
    T w[5];
    struct Stage
    {
        T K, q1, q2, L, Z1, Z2, o, previousInput;
    } stages[3];
};

TESSARO_INLINE double plate(const TubeTable& tube, double grid)
{
    return tube.lookup(grid);
}

typedef int64_t PairMask __attribute__((vector_size(2 * sizeof(int64_t))));
typedef int32_t PairIndex __attribute__((vector_size(2 * sizeof(int32_t))));

// TubeTable::lookup in both lanes, with its steps per lane, but selecting the end values
// instead of branching to them: a fuzz sends the grid past the table's ends often, and
// unpredictably.
TESSARO_INLINE Pair plate(const TubeTable& tube, Pair grid)
{
    const Pair x = (grid - static_cast<double>(tube.low)) * static_cast<double>(tube.stepsPerVolt);
    const PairMask above = x > -1.0;
    const PairMask below = x < static_cast<double>(tube.size - 1);
    const Pair inside = (above & below) != 0 ? x : Pair{0.0, 0.0};
    const PairIndex i = __builtin_convertvector(inside, PairIndex);
    const Pair frac = inside - __builtin_convertvector(i, Pair);
    const float* t = tube.table.data();
    const Pair low = {t[i[0]], t[i[1]]};
    const Pair high = {t[i[0] + 1], t[i[1] + 1]};
    const Pair between = (1.0 - frac) * low + frac * high;
    const Pair last = {t[tube.size - 1], t[tube.size - 1]};
    const Pair first = {t[0], t[0]};
    return above != 0 ? (below != 0 ? between : last) : first;
}

template <typename T>
TESSARO_INLINE T runStage(typename State<T>::Stage& s, T input, double gain, const TubeTable& tube)
{
    s.K = (s.previousInput + input) * gain - 0.8605695850647829 * s.K;
    s.previousInput = input;
    const T q = s.K - (1.8405051250752198 * s.q1 + 0.8612942439318627 * s.q2);
    s.L = (s.Z2 + s.Z1) * 0.0001644092801061577 + s.L * 0.9878215348069512;
    const T grid = (q + 2.0 * s.q1 + s.q2) * 0.9254498422517706 + s.L - kBias;
    const T Z = plate(tube, grid) - kRestingPlate;
    s.o = (452.8207471230518 * Z - 452.8207471230518 * s.Z1) * 5.5087829629836966e-5 + 0.9955929736296131 * s.o;
    s.q2 = s.q1;
    s.q1 = q;
    s.Z2 = s.Z1;
    s.Z1 = Z;
    return s.o;
}

// The input filter's coefficients for one pair of smoothed controls.
template <typename T>
struct Coefficients
{
    T a[6];
    T b[6];

    TESSARO_INLINE Coefficients(T A, T B)
    {
        constexpr double Fs = Fuzz::Fs;
        for (int i = 0; i < 6; ++i)
            a[i] = ((kPoly.P2[i] * A + kPoly.P1[i]) * A + kPoly.P0[i]) * Fs + kPoly.K[i];
        for (int i = 0; i < 6; ++i)
            b[i] = ((kPoly.N1[i] * B + kPoly.N2[i]) * A + kPoly.N3[i] * B + kPoly.N4[i]) * A * Fs + kPoly.N5[i] * B + kPoly.N6[i];
    }
};

// The input filter alone: its output is the first stage's input.
template <typename T>
TESSARO_INLINE T runFilter(State<T>& st, T x, const Coefficients<T>& c)
{
    const T* a = c.a;
    const T* b = c.b;
    T* w = st.w;
    const T w0 = x - (a[1] * w[0] + a[2] * w[1] + a[3] * w[2] + a[4] * w[3] + a[5] * w[4]) / a[0];
    const T v = (b[0] * w0 + b[1] * w[0] + b[2] * w[1] + b[3] * w[2] + b[4] * w[3] + b[5] * w[4]) / a[0];
    w[4] = w[3];
    w[3] = w[2];
    w[2] = w[1];
    w[1] = w[0];
    w[0] = w0;
    return v;
}

template <typename T>
TESSARO_INLINE T runSample(State<T>& st, T x, const Coefficients<T>& c, const TubeTable& tube)
{
    T s = runStage<T>(st.stages[0], runFilter<T>(st, x, c), kFirstStageGain, tube);
    s = runStage<T>(st.stages[1], s, kStageGain, tube);
    return runStage<T>(st.stages[2], s, kStageGain, tube);
}

// Samples n..count-1 with fixed coefficients. Each stage's recursion runs through the tube
// table, a long chain of dependent steps, and the stages of one sample wait for each
// other; but a stage only needs the previous one's output of the same sample. So each
// pass of the loop runs the filter on sample k and the three stages on k - 1, k - 2 and
// k - 3: four independent recursions the processor can overlap. Every stage sees the
// same inputs in the same order as sample by sample, so the results are the same bits.
template <typename T, typename Input, typename Output>
TESSARO_INLINE void runSettled(State<T>& st, const Coefficients<T>& c, const TubeTable& tube, int n, int count, Input input,
                Output output)
{
    if (count - n < 4)
    {
        for (; n < count; ++n)
            output(n, runSample<T>(st, input(n), c, tube));
        return;
    }
    auto stage1 = [&](T x) { return runStage<T>(st.stages[0], x, kFirstStageGain, tube); };
    auto stage2 = [&](T x) { return runStage<T>(st.stages[1], x, kStageGain, tube); };
    auto stage3 = [&](T x) { return runStage<T>(st.stages[2], x, kStageGain, tube); };
    // filtered: sample k - 1 after the filter; first: k - 2 after stage 1; second: k - 3
    // after stage 2.
    T filtered = runFilter<T>(st, input(n), c);
    T first = stage1(filtered);
    filtered = runFilter<T>(st, input(n + 1), c);
    T second = stage2(first);
    first = stage1(filtered);
    filtered = runFilter<T>(st, input(n + 2), c);
    for (int k = n + 3; k < count; ++k)
    {
        const T f = runFilter<T>(st, input(k), c);
        const T a = stage1(filtered);
        const T b = stage2(first);
        output(k - 3, stage3(second));
        filtered = f;
        first = a;
        second = b;
    }
    output(count - 3, stage3(second));
    second = stage2(first);
    first = stage1(filtered);
    output(count - 2, stage3(second));
    output(count - 1, stage3(stage2(first)));
}

template <typename T>
bool sameBits(const T& x, const T& y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Runs `count` samples: input(n) gives sample n, output(n, y) takes its result. The
// controls step toward their targets by x = 0.993 x + d each sample until that step gives
// back the same bits; from there on every further step does too, so the rest of the block
// keeps the coefficients of that point instead of working them out again per sample.
template <typename T, typename Input, typename Output>
TESSARO_INLINE void runBlock(State<T>& st, T dA, T dB, const TubeTable& tube, int count, Input input, Output output)
{
    int n = 0;
    for (; n < count; ++n)
    {
        const T A = st.A * kPole + dA;
        const T B = st.B * kPole + dB;
        if (sameBits(A, st.A) && sameBits(B, st.B))
            break;
        st.A = A;
        st.B = B;
        output(n, runSample<T>(st, input(n), Coefficients<T>(A, B), tube));
    }
    if (n == count)
        return;
    runSettled<T>(st, Coefficients<T>(st.A, st.B), tube, n, count, input, output);
}

// Moves lane `lane` of the working state to or from a Fuzz.
template <typename T>
void exchange(State<T>& st, Fuzz& f, int lane, bool load)
{
    auto move = [&](T& value, double& field) {
        if constexpr (std::is_same_v<T, double>)
        {
            if (load)
                value = field;
            else
                field = value;
        }
        else
        {
            if (load)
                value[lane] = field;
            else
                field = value[lane];
        }
    };
    move(st.A, f.A);
    move(st.B, f.B);
    for (int i = 0; i < 5; ++i)
        move(st.w[i], f.w[i]);
    for (int k = 0; k < 3; ++k)
    {
        auto& s = st.stages[k];
        Fuzz::Stage& t = f.stages[k];
        move(s.K, t.K);
        move(s.q1, t.q1);
        move(s.q2, t.q2);
        move(s.L, t.L);
        move(s.Z1, t.Z1);
        move(s.Z2, t.Z2);
        move(s.o, t.o);
        move(s.previousInput, t.previousInput);
    }
}
} // namespace

void Fuzz::process(float* samples, int count)
{
    const double dA = (1.0 - drive) * kStep;
    const double dB = (1.0 - gainValue) * kStep;
    State<double> st;
    exchange(st, *this, 0, true);
    runBlock<double>(
        st, dA, dB, *tube, count, [samples](int n) { return static_cast<double>(samples[n]); },
        [samples](int n, double y) { samples[n] = static_cast<float>(y); });
    exchange(st, *this, 0, false);
}

namespace
{
TESSARO_INLINE void runPair(State<Pair>& st, Pair dA, Pair dB, const TubeTable& tube, float* l, float* r, int count)
{
    runBlock<Pair>(
        st, dA, dB, tube, count, [l, r](int n) { return Pair{l[n], r[n]}; },
        [l, r](int n, Pair y) {
            l[n] = static_cast<float>(y[0]);
            r[n] = static_cast<float>(y[1]);
        });
}

// The same arithmetic in 256-bit-era encodings: three-operand instructions spare most of
// the register copies of the baseline ones.
TESSARO_WIDE void runPairWide(State<Pair>& st, Pair dA, Pair dB, const TubeTable& tube, float* l, float* r,
                              int count)
{
    runPair(st, dA, dB, tube, l, r, count);
}

void runPairBaseline(State<Pair>& st, Pair dA, Pair dB, const TubeTable& tube, float* l, float* r, int count)
{
    runPair(st, dA, dB, tube, l, r, count);
}
} // namespace

void Fuzz::processPair(Fuzz& left, Fuzz& right, float* l, float* r, int count)
{
    const Pair dA = {(1.0 - left.drive) * kStep, (1.0 - right.drive) * kStep};
    const Pair dB = {(1.0 - left.gainValue) * kStep, (1.0 - right.gainValue) * kStep};
    State<Pair> st;
    exchange(st, left, 0, true);
    exchange(st, right, 1, true);
    if (left.wideVectors && right.wideVectors)
        runPairWide(st, dA, dB, *left.tube, l, r, count);
    else
        runPairBaseline(st, dA, dB, *left.tube, l, r, count);
    exchange(st, left, 0, false);
    exchange(st, right, 1, false);
}

void Fuzz::processMono(float** channels, int count)
{
    process(channels[0], count);
    if (channels[1] != channels[0])
        std::memcpy(channels[1], channels[0], sizeof(float) * static_cast<size_t>(count));
}

namespace
{
// runStage<double> with the table looked up at the oversampled rate on the way to the
// output; `held` is that path's previous table output.
double runStageOversampled(State<double>::Stage& s, double input, double gain, const TubeTable& tube,
                           HalfBand::Oversampler& os, double& held)
{
    s.K = (s.previousInput + input) * gain - 0.8605695850647829 * s.K;
    s.previousInput = input;
    const double q = s.K - (1.8405051250752198 * s.q1 + 0.8612942439318627 * s.q2);
    s.L = (s.Z2 + s.Z1) * 0.0001644092801061577 + s.L * 0.9878215348069512;
    const double grid = (q + 2.0 * s.q1 + s.q2) * 0.9254498422517706 + s.L - kBias;
    double high[HalfBand::Oversampler::kMaxFactor];
    os.up(grid, high);
    for (int j = 0; j < os.getFactor(); ++j)
        high[j] = tube.lookup(high[j]) - kRestingPlate;
    const double Z = os.down(high);
    s.o = (452.8207471230518 * Z - 452.8207471230518 * held) * 5.5087829629836966e-5 + 0.9955929736296131 * s.o;
    held = Z;
    s.q2 = s.q1;
    s.q1 = q;
    s.Z2 = s.Z1;
    s.Z1 = plate(tube, grid) - kRestingPlate;
    return s.o;
}
} // namespace

void Fuzz::processOversampled(float* samples, int count)
{
    const double dA = (1.0 - drive) * kStep;
    const double dB = (1.0 - gainValue) * kStep;
    State<double> st;
    exchange(st, *this, 0, true);
    Coefficients<double> c(st.A, st.B);
    for (int n = 0; n < count; ++n)
    {
        const double A = st.A * kPole + dA;
        const double B = st.B * kPole + dB;
        if (!sameBits(A, st.A) || !sameBits(B, st.B))
        {
            st.A = A;
            st.B = B;
            c = Coefficients<double>(A, B);
        }
        double s = runStageOversampled(st.stages[0], runFilter<double>(st, samples[n], c), kFirstStageGain, *tube,
                                       oversamplers[0], oversampledZ1[0]);
        s = runStageOversampled(st.stages[1], s, kStageGain, *tube, oversamplers[1], oversampledZ1[1]);
        samples[n] = static_cast<float>(
            runStageOversampled(st.stages[2], s, kStageGain, *tube, oversamplers[2], oversampledZ1[2]));
    }
    exchange(st, *this, 0, false);
    for (auto& os : oversamplers)
        os.flushTiny();
}
