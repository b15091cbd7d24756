// What the window looks like at 100 % and 200 %, compared with reference images.

#include "editor_fixture.h"

namespace tessaro::editortest {
namespace {

struct ShotCase
{
	const char* name;
	double normalized;
	int width;
};

class EditorScreenshotTest : public EditorTest, public ::testing::WithParamInterface<ShotCase>
{
};

TEST_P (EditorScreenshotTest, MatchesTheReferenceImage)
{
	const auto& shot = GetParam ();
	writeSettingsSize (shot.normalized);
	// A known state: REVERB, DELAY, AUTOPAN and NO FX, all slots on.
	createInstance ();
	automate (1, 1. / 18.);
	automate (2, 10. / 18.);
	automate (3, 12. / 18.);
	automate (5, 1.);
	automate (6, 1.);
	automate (7, 0.);
	ASSERT_TRUE (openEditor ());
	ASSERT_EQ (currentWidth, shot.width);
	const Image image = screenshot (shot.name);
	ASSERT_EQ (image.width, shot.width);

	// Landmarks that hold whatever the fonts: the window background, the top bar's fill, a
	// slot row's fill, the selector's blue frame and the knob's arc colour.
	auto near = [] (uint32_t p, int r, int g, int b) {
		return std::abs (red (p) - r) <= 6 && std::abs (green (p) - g) <= 6 && std::abs (blue (p) - b) <= 6;
	};
	EXPECT_TRUE (near (pixelAt (image, 5, 5), 25, 25, 25));
	EXPECT_TRUE (near (pixelAt (image, 100, 12), 55, 55, 65));
	EXPECT_TRUE (near (pixelAt (image, 40, 150), 70, 80, 90));
	EXPECT_TRUE (near (pixelAt (image, 60.5, 137), 0, 174, 239));
	EXPECT_TRUE (near (pixelAt (image, 30, 440), 55, 55, 65));

	const std::string reference = sourcePath (std::string ("tests/editor/reference/") + shot.name + ".png");
	const Image expected = Image::loadPng (reference);
	if (expected.empty ())
		GTEST_SKIP () << "no reference image " << reference << "; the screenshot is in " << outputFolder ();
	const auto diff = compareImages (image, expected, 24);
	EXPECT_TRUE (diff.sameSize);
	EXPECT_LT (diff.fractionDifferent, 0.01) << "see " << outputFolder () << "/" << shot.name << ".png";
}

// A host that never hands the processor's state to the controller opens the editor on the
// controller's own values: it shows what the processor plays, NO FX in every slot and every
// slot on, as an editor opened after the state arrived does.
TEST_F (EditorTest, FirstOpenWithoutAnyStateShowsWhatTheProcessorPlays)
{
	createInstance (false);
	ASSERT_TRUE (openEditor ());
	const Image unsynced = screenshot ("first_open_without_state");
	for (int slot = 0; slot < 4; ++slot)
	{
		const double top = 100. + 80. * slot;
		// An empty effect panel (NO FX), and the slot switch's white frame (on).
		EXPECT_EQ (pixelAt (unsynced, 460., top + 40.) & 0xffffff, pixelAt (unsynced, 40., top + 50.) & 0xffffff)
		    << "slot " << slot;
		EXPECT_EQ (pixelAt (unsynced, 215.5, top + 37.) & 0xffffff, 0xffffffu) << "slot " << slot;
	}
	closeEditor ();
	instance->stop ();
	instance->destroy ();
	createInstance (true);
	ASSERT_TRUE (openEditor ());
	const Image synced = screenshot ("first_open_with_state");

	const auto diff = compareImages (unsynced, synced, 8);
	EXPECT_TRUE (diff.sameSize);
	EXPECT_LT (diff.fractionDifferent, 0.001) << "see " << outputFolder () << "/first_open_without_state.png";
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorScreenshotTest,
                          ::testing::Values (ShotCase {"editor_100", 0.2, 760}, ShotCase {"editor_200", 1.0, 1520}),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace tessaro::editortest
