// Whichever copy of the bundle the tests load (the build's, or a packaged one in a system
// folder that TESSARO_BUNDLE names): it reports the project's version and its editor finds
// the pictures that lie beside the module.

#include "views_fixture.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "tessaro_version.h"

#include <cairo.h>
#include <cstring>

namespace tessaro::editortest {
namespace {

using BundleLocationTest = ViewsTest;

TEST_F (BundleLocationTest, ReportsTheProjectVersionInBothClasses)
{
	auto* factory = bundle ().factory ();
	ASSERT_NE (factory, nullptr);
	Steinberg::IPtr<Steinberg::IPluginFactory2> factory2;
	ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)),
	           Steinberg::kResultOk);
	for (Steinberg::int32 i = 0; i < factory->countClasses (); ++i)
	{
		Steinberg::PClassInfo2 info;
		ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
		EXPECT_STREQ (info.version, TESSARO_VERSION_STRING) << info.name;
	}
}

TEST_F (BundleLocationTest, TheSettingsCloseButtonShowsItsPicture)
{
	ASSERT_TRUE (openEditor ());
	clickAt (719, 17);
	const Image shot = screenshot ("bundle_location_settings");
	// Where the picture is opaque, the window shows exactly its colours.
	cairo_surface_t* picture = cairo_image_surface_create_from_png (sourcePath ("resources/quit.png").c_str ());
	ASSERT_EQ (cairo_surface_status (picture), CAIRO_STATUS_SUCCESS);
	const unsigned char* data = cairo_image_surface_get_data (picture);
	const int stride = cairo_image_surface_get_stride (picture);
	constexpr int kLeft = 760 - 36, kTop = 6;
	int opaque = 0, matching = 0;
	for (int y = 0; y < cairo_image_surface_get_height (picture); ++y)
		for (int x = 0; x < cairo_image_surface_get_width (picture); ++x)
		{
			uint32_t want;
			std::memcpy (&want, data + y * stride + x * 4, 4);
			if ((want >> 24) != 0xFF)
				continue;
			++opaque;
			const uint32_t got = shot.at (kLeft + x, kTop + y);
			matching += std::abs (red (got) - red (want)) <= 8 && std::abs (green (got) - green (want)) <= 8 &&
			            std::abs (blue (got) - blue (want)) <= 8;
		}
	cairo_surface_destroy (picture);
	ASSERT_GT (opaque, 100);
	EXPECT_GT (matching, opaque * 9 / 10) << "loaded from " << TessaroHost::defaultBundlePath ();
}

} // namespace
} // namespace tessaro::editortest
