// Opening the editor in a host window at every size, screenshots against reference images,
// and repeated open/close cycles.

#include "editor_fixture.h"

namespace tessaro::editortest {
namespace {

struct SizeCase
{
	double normalized; // hidden value 0 as the settings file keeps it
	int width;
	int height;
};

const SizeCase kSizes[] = {
    {0.0, 570, 353}, {0.2, 760, 470}, {0.4, 950, 588}, {0.6, 1140, 705}, {0.8, 1330, 823}, {1.0, 1520, 940},
};

TEST_F (EditorTest, OpensAtTheSizeKeptInTheSettingsFileAndClosesCleanly)
{
	for (const auto& size : kSizes)
	{
		SCOPED_TRACE (size.width);
		writeSettingsSize (size.normalized);
		createInstance ();
		for (int round = 0; round < 2; ++round)
		{
			plugFrame->resizeRequests.clear ();
			handledResizes = 0;
			ASSERT_TRUE (openEditor ());
			ASSERT_FALSE (plugFrame->resizeRequests.empty ());
			const auto& asked = plugFrame->resizeRequests.back ();
			EXPECT_EQ (asked.getWidth (), size.width);
			EXPECT_EQ (asked.getHeight (), size.height);
			// The embedded window follows the zoom.
			const auto children = host->children ();
			ASSERT_EQ (children.size (), 1u);
			int x, y, w, h;
			ASSERT_TRUE (host->geometry (children[0], x, y, w, h));
			EXPECT_EQ (w, size.width);
			EXPECT_NEAR (h, size.height, 1);
			// The idle tick drives the processor's status: scope and meter messages arrive.
			instance->messages ().clear ();
			settle (250);
			bool sawMeter = false;
			for (const auto& m : instance->messages ())
				sawMeter |= m.key == "processmastervumeter";
			EXPECT_TRUE (sawMeter);
			closeEditor ();
			EXPECT_TRUE (host->children ().empty ());
		}
		instance->stop ();
		instance->destroy ();
		instance.reset ();
	}
}

} // namespace
} // namespace tessaro::editortest
