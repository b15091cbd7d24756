// The user's manual shows the real editor: these tests take its pictures (every effect's
// panel, the gater and looper in several states, the settings overlay, the whole window)
// into the test output folder, where scripts/update-manual.sh picks them up, and check that
// each picture shows what its caption says rather than an empty or unchanged window.

#include "views_fixture.h"

#include "engine/parameters.h"
#include "tools/manual_tables.h"

#include <functional>
#include <set>

namespace tessaro::editortest {
namespace {

// The first slot row with its frame, at 100 %.
constexpr int kRowX = 28, kRowY = 98, kRowW = 704, kRowH = 80;

std::string pictureFolder()
{
    const std::string folder = outputFolder() + "/manual";
    [[maybe_unused]] int ignored = std::system(("mkdir -p '" + folder + "'").c_str());
    return folder;
}

// Share of pixels that differ between two pictures of the same size.
double differing(const Image& a, const Image& b)
{
    return compareImages(a, b, 24).fractionDifferent;
}

class ManualPictures : public ViewsTest
{
protected:
    Image row()
    {
        settle(150);
        return captureNow().crop(kRowX, kRowY, kRowW, kRowH);
    }
    void save(const Image& image, const std::string& name)
    {
        ASSERT_FALSE(image.empty()) << name;
        ASSERT_TRUE(image.savePng(pictureFolder() + "/" + name + ".png")) << name;
    }
    void setFamily(int32_t first, const std::function<double(int)>& value)
    {
        std::vector<std::pair<int32_t, double>> values;
        for (int k = 0; k < kNumSteps; ++k)
            values.emplace_back(first + k, value(k));
        automateAll(values);
    }
};

TEST_F(ManualPictures, EveryEffectPanelDiffersFromTheOthers)
{
    writeSettingsSize(0.2);
    setSlots({kReverb, kNoFx, kNoFx, kNoFx});
    ASSERT_TRUE(openEditor());
    ASSERT_EQ(currentWidth, kBaseWidth);
    std::vector<Image> panels;
    for (int effect = 1; effect < kNumEffects; ++effect)
    {
        automate(kFx1Id, effectValue(effect));
        panels.push_back(row());
        save(panels.back(), "effect-" + effectSlug(effect));
        for (size_t other = 0; other + 1 < panels.size(); ++other)
            EXPECT_GT(differing(panels.back(), panels[other]), 0.002) << effectName(effect);
    }
}

TEST_F(ManualPictures, GaterAndLooperStatesAreDistinct)
{
    writeSettingsSize(0.2);
    setSlots({kGater, kNoFx, kNoFx, kNoFx});
    ASSERT_TRUE(openEditor());
    std::vector<Image> shots;
    auto take = [&](const std::string& name) {
        shots.push_back(row());
        save(shots.back(), name);
        for (size_t other = 0; other + 1 < shots.size(); ++other)
            EXPECT_GT(differing(shots.back(), shots[other]), 0.002) << name;
    };
    take("effect-gater");
    setFamily(kStepValue1, [](int k) { return k % 4 == 3 ? 0. : 1. - (k % 4) / 4.; });
    take("gater-pattern");
    setFamily(kStepValue1, [](int k) { return (k % 8) / 7.; });
    take("gater-ramps");

    automate(kFx1Id, effectValue(kLooper));
    take("effect-looper");
    automate(kLoopNbSlice, 0.5);
    setFamily(kLoopSize1, [](int k) { return k % 2 ? 0.25 : 0.; });
    setFamily(kLoopGate1, [](int k) { return k % 4 == 3 ? 0.5 : 1.; });
    take("looper-eight-slices");
    automate(kLoopRange, 0.5);
    automate(kLoopNbSlice, 1.);
    setFamily(kLoopSize1, [](int k) { return (k % 8) / 7.; });
    take("looper-sixteen-triplets");
}

TEST_F(ManualPictures, WholeWindowAndSettingsOverlay)
{
    writeSettingsSize(0.2);
    setSlots({kReverb, kDelay, kAutopan, kNoFx});
    automate(kFx1Bypass + 2, 0.);
    ASSERT_TRUE(openEditor());
    settle(200);
    const Image window = captureNow();
    ASSERT_EQ(window.width, kBaseWidth);
    save(window, "editor");

    clickAt(719, 17);
    const Image graphics = captureNow();
    EXPECT_GT(differing(graphics, window), 0.2);
    save(graphics, "settings-graphics");
    clickAt(100, 460);
    const Image about = captureNow();
    EXPECT_GT(differing(about, graphics), 0.01);
    save(about, "settings-about");
}

} // namespace
} // namespace tessaro::editortest
