// Opening and closing over and over, size negotiation with ordinary and special hosts, and the
// settings the window leaves behind.

#include "editor_fixture.h"

#include <fstream>
#include <sstream>

namespace tessaro::editortest {
namespace {

using namespace Steinberg;

// Each message whose key matches adds 1 (the comparison converts to 0 or 1), so an empty list
// gives 0.
int countMessages (const std::vector<TessaroHost::LoggedMessage>& messages, const std::string& key)
{
	int n = 0;
	for (const auto& m : messages)
		n += m.key == key;
	return n;
}

TEST_F (EditorTest, FiftyOpenCloseCyclesLeaveNothingBehind)
{
	createInstance ();
	for (int cycle = 0; cycle < 50; ++cycle)
	{
		SCOPED_TRACE (cycle);
		ASSERT_TRUE (openEditor ());
		EXPECT_EQ (host->children ().size (), 1u);
		// On cycles 0, 10, 20, 30 and 40 the log is cleared and 220 ms pass with the window open,
		// which must log at least one "linuxtimer" message; the other 45 cycles open and close
		// without waiting.
		if (cycle % 10 == 0)
		{
			instance->messages ().clear ();
			settle (220);
			EXPECT_GE (countMessages (instance->messages (), "linuxtimer"), 1);
		}
		// After each close the host holds no child window, and every event handler and timer
		// registered with the plug frame has been removed again.
		closeEditor ();
		EXPECT_TRUE (host->children ().empty ());
		EXPECT_EQ (plugFrame->eventHandlerCount (), 0u);
		EXPECT_EQ (plugFrame->timerCount (), 0u);
	}
	// Closed: no more status requests, and parameter changes reach no window.
	instance->messages ().clear ();
	// 250 ms is longer than the 220 ms in which an open window logged a request, so a count of 0
	// here shows none are issued once closed.
	loop->runFor (250);
	EXPECT_EQ (countMessages (instance->messages (), "linuxtimer"), 0);
	// Automation still reaches the controller with no window to update.
	automate (1, 3. / 18.);
	EXPECT_NEAR (controllerValue (1), 3. / 18., 1e-9);
}

TEST_F (EditorTest, OrdinaryHostsZoomByWidthAndRefuseTheSameWidth)
{
	ASSERT_TRUE (openEditor ());
	ASSERT_EQ (currentWidth, 760);
	// Same width but taller: refused, since the size is chosen by width alone.
	ViewRect taller (0, 0, 760, 500);
	EXPECT_EQ (view->onSize (&taller), kResultFalse);
	// 1140 × 705 is 1.5 times the base 760 × 470.
	ViewRect wider (0, 0, 1140, 705);
	EXPECT_EQ (view->onSize (&wider), kResultOk);
	host->resize (1140, 705);
	settle ();
	const auto children = host->children ();
	ASSERT_EQ (children.size (), 1u);
	int x, y, w, h;
	ASSERT_TRUE (host->geometry (children[0], x, y, w, h));
	EXPECT_EQ (w, 1140);
	EXPECT_EQ (h, 705);
	// The rect comes in with nonzero left and top and zero size; only the width it gets back is
	// checked.
	ViewRect asked (5, 7, 0, 0);
	EXPECT_EQ (view->getSize (&asked), kResultOk);
	EXPECT_EQ (asked.getWidth (), 1140);
	EXPECT_EQ (view->onSize (nullptr), kResultFalse);
}

struct HostCase
{
	const char* name;
	bool special;
};

class HostNameTest : public EditorTest, public ::testing::WithParamInterface<HostCase>
{
};

TEST_P (HostNameTest, SpecialHostsGetTheScaledSizeFromGetSize)
{
	const auto& c = GetParam ();
	hostApp.name = c.name;
	// A stored size of 0.6 opens at 1140 × 705, 1.5 times the base; the LV2 tests show 0.2 giving
	// the base and 1.0 double.
	writeSettingsSize (0.6);
	createInstance ();
	ASSERT_TRUE (openEditor ());
	ViewRect r (10, 20, 0, 0);
	EXPECT_EQ (view->getSize (&r), kResultOk);
	// For these host names getSize keeps the left and top it was given and writes the scaled size
	// itself into right and bottom.
	if (c.special)
	{
		EXPECT_EQ (r.left, 10);
		EXPECT_EQ (r.top, 20);
		EXPECT_EQ (r.right, 1140);
		EXPECT_EQ (r.bottom, 705);
		// The zoom follows the width alone.
		ViewRect smaller (0, 0, 950, 10);
		EXPECT_EQ (view->onSize (&smaller), kResultOk);
	}
	else
	{
		EXPECT_EQ (r.getWidth (), 1140);
		EXPECT_EQ (r.getHeight (), 705);
	}
}

// The first two names are the special ones; the empty name counts as ordinary. Tests are named
// host0 to host3 by index.
INSTANTIATE_TEST_SUITE_P (Hosts, HostNameTest,
                          ::testing::Values (HostCase {"Renoise 3.4.2", true}, HostCase {"AudioPluginServer64", true},
                                             HostCase {"REAPER", false}, HostCase {"", false}),
                          [] (const auto& info) { return "host" + std::to_string (info.index); });

TEST_F (EditorTest, ClosingWritesTheSizeAndColourIntoTheSettingsFile)
{
	writeSettingsSize (0.6);
	createInstance ();
	ASSERT_TRUE (openEditor ());
	closeEditor ();
	std::ifstream file (home->path + "/.corvane/Tessaro/TessaroFX.conf");
	ASSERT_TRUE (file.good ());
	std::stringstream text;
	text << file.rdbuf ();
	// The file holds the stored size as "0.600000" and the colour as this exact string.
	EXPECT_NE (text.str ().find ("0.600000"), std::string::npos) << text.str ();
	EXPECT_NE (text.str ().find ("#be961eff"), std::string::npos) << text.str ();
}

} // namespace
} // namespace tessaro::editortest
