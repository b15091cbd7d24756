/*
 * Renders the gallery in an embedded frame at zoom 1 and at zoom 2, then compares the X screenshot
 * with a stored reference PNG. Setting TESSARO_UPDATE_REFERENCES rewrites that reference from the
 * shot before the comparison.
 */
#include "ui_fixture.h"

#include <cstdlib>

using namespace VSTGUI;

namespace tessaro::xtest {
namespace {

class GalleryTest : public FrameTest, public ::testing::WithParamInterface<double>
{
};

TEST_P (GalleryTest, MatchesReferenceScreenshot)
{
	double zoom = GetParam ();
	std::string folder = outputFolder ();
	auto bitmap = createTestBitmap (folder);
	RecordingListener listener;
	openFrame (createGallery (&listener, bitmap), CRect (0, 0, 760, 470), zoom);
	std::string name = zoom == 1. ? "gallery_100" : "gallery_200";
	Image shot = screenshot (name);
	// The screenshot is in window pixels, so zoom 2 doubles both sides of the 760 by 470 frame.
	ASSERT_EQ (shot.width, static_cast<int> (760 * zoom));
	ASSERT_EQ (shot.height, static_cast<int> (470 * zoom));

	std::string referencePath = sourcePath ("tests/ui/reference/" + name + ".png");
	if (std::getenv ("TESSARO_UPDATE_REFERENCES"))
		shot.savePng (referencePath);
	Image reference = Image::loadPng (referencePath);
	ASSERT_FALSE (reference.empty ()) << referencePath;
	auto diff = compareImages (shot, reference, 24);
	ASSERT_TRUE (diff.sameSize);
	// Text rendering may differ slightly between font versions; shapes must not.
	EXPECT_LT (diff.fractionDifferent, 0.01) << "see " << folder << "/" << name << ".png";
}

INSTANTIATE_TEST_SUITE_P (Zoom, GalleryTest, ::testing::Values (1.0, 2.0));

} // namespace
} // namespace tessaro::xtest
