#pragma once

// Helpers for the tests of the panels, the settings overlay and the preset bar: a component
// handler that records every edit gesture, pop-up menu entries by index, and effect slots.

#include "editor_fixture.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <vector>

namespace tessaro::editortest {

// Records beginEdit, performEdit and endEdit in order, as a host's automation lane sees them.
class RecordingHandler : public Steinberg::Vst::IComponentHandler
{
public:
	struct Event
	{
		char kind; // 'b' begin, 'p' perform, 'e' end
		int32_t id;
		double value;
	};

	Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override
	{
		events.push_back ({'b', static_cast<int32_t> (id), 0.});
		return Steinberg::kResultOk;
	}
	Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
	{
		events.push_back ({'p', static_cast<int32_t> (id), value});
		return Steinberg::kResultOk;
	}
	Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override
	{
		events.push_back ({'e', static_cast<int32_t> (id), 0.});
		return Steinberg::kResultOk;
	}
	Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }
	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
	{
		if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid) ||
		    Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IComponentHandler::iid))
		{
			*obj = this;
			return Steinberg::kResultOk;
		}
		*obj = nullptr;
		return Steinberg::kNoInterface;
	}
	// Owned by the test fixture, which outlives the instance.
	Steinberg::uint32 PLUGIN_API addRef () override { return 1; }
	Steinberg::uint32 PLUGIN_API release () override { return 1; }

	std::vector<Event> performed () const
	{
		std::vector<Event> out;
		for (const auto& e : events)
			if (e.kind == 'p')
				out.push_back (e);
		return out;
	}

	std::vector<Event> events;
};

// The X server must run before the fixture's input connection is made, also in a program's
// first test.
struct XServerFirst
{
	XServerFirst () { sharedXvfb (); }
};

class ViewsTest : private XServerFirst, public EditorTest
{
protected:
	// Puts effect indices into the slots before the editor opens (−1 leaves a slot).
	void setSlots (std::initializer_list<int> effects)
	{
		if (!instance)
			createInstance ();
		int slot = 0;
		for (int effect : effects)
		{
			if (effect >= 0)
				automate (1 + slot, effect / 18.);
			++slot;
		}
	}
	// Sets many parameters as one automation block does.
	void automateAll (const std::vector<std::pair<int32_t, double>>& values)
	{
		for (const auto& [id, value] : values)
			instance->queueParameter (id, value);
		instance->flushParameters ();
		settle (40);
	}
	void recordEdits () { instance->controller ()->setComponentHandler (&recorder); }

	bool waitForPopups (size_t count)
	{
		loop->runUntil ([&] { return host->popupWindows ().size () == count; }, 3000);
		settle (40);
		return host->popupWindows ().size () == count;
	}
	// Clicks entry `index` of the open pop-up menu (the last one), `separators` of which
	// stand before it.
	void chooseMenuEntry (int index, int separators = 0)
	{
		const auto popups = host->popupWindows ();
		ASSERT_FALSE (popups.empty ());
		int x, y, w, h;
		ASSERT_TRUE (host->geometry (popups.back (), x, y, w, h));
		const double z = zoom ();
		const double border = std::max (1., std::round (z));
		const double top = border + (index - separators) * std::round (20. * z) + separators * std::round (9. * z);
		input.click (x + w / 2, y + static_cast<int> (top + std::round (20. * z) / 2.));
		ASSERT_TRUE (waitForPopups (0));
		settle (60);
	}
	void rightClickAt (double x, double y)
	{
		int rx, ry;
		rootPoint (x, y, rx, ry);
		input.click (rx, ry, 3);
		ASSERT_TRUE (waitForPopups (1));
	}

	RecordingHandler recorder;
};

// The first slot row's effect panel, in editor coordinates at 100 %.
constexpr double kPanelLeft = 270.;
constexpr double kPanelTop = 105.;
constexpr double kPanelWidth = 450.;
constexpr double kPanelHeight = 65.;

constexpr int kGaterIndex = 11;
constexpr int kLooperIndex = 18;

} // namespace tessaro::editortest
