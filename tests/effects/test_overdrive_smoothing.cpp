#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/overdrive.h"

// OVERDRIVE's controls move one smoother step per frame, so a knob move sounds the same
// whatever the host's block size.
TEST(OverdriveSmoothing, AMoveSoundsTheSameAtEveryBlockSize)
{
    constexpr int kFrames = 8820;
    constexpr int kMove = 4410; // both knobs move here, where every block size below has a boundary
    auto render = [](int block) {
        Overdrive od;
        od.setDrive(0.1f);
        od.setDryWet(0.2f);
        std::vector<float> x(kFrames);
        for (int i = 0; i < kFrames; ++i)
            x[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 997.0 * i / 44100.0));
        for (int at = 0; at < kFrames;)
        {
            if (at == kMove)
            {
                od.setDrive(0.9f);
                od.setDryWet(1.0f);
            }
            const int n = std::min(block, (at < kMove ? kMove : kFrames) - at);
            od.process(x.data() + at, n);
            at += n;
        }
        return x;
    };
    const std::vector<float> reference = render(1);
    for (int block : {64, 441, 4096})
        EXPECT_EQ(render(block), reference) << "blocks of " << block;
}
