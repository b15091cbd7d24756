#pragma once

// A host's plug frame for editor tests: answers resize requests and offers its run loop as
// the SDK's Linux::IRunLoop, served by a TestRunLoop.

#include "xtest.h"

#include "pluginterfaces/gui/iplugview.h"

#include <memory>
#include <vector>

namespace tessaro::xtest {

class TestPlugFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
	explicit TestPlugFrame (TestRunLoop& loop);
	virtual ~TestPlugFrame ();

	Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

	Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
	                                                    Steinberg::Linux::FileDescriptor fd) override;
	Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
	Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
	                                             Steinberg::Linux::TimerInterval milliseconds) override;
	Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
	Steinberg::uint32 PLUGIN_API addRef () override { return ++refCount; }
	Steinberg::uint32 PLUGIN_API release () override { return --refCount; }

	// Resize requests as the view made them; each one is answered with onSize when
	// `answerResize` is set.
	std::vector<Steinberg::ViewRect> resizeRequests;
	bool answerResize {true};
	size_t eventHandlerCount () const { return events.size (); }
	size_t timerCount () const { return timers.size (); }
	Steinberg::uint32 referenceCount () const { return refCount; }

private:
	struct EventBridge;
	struct TimerBridge;
	TestRunLoop& loop;
	std::vector<std::unique_ptr<EventBridge>> events;
	std::vector<std::unique_ptr<TimerBridge>> timers;
	Steinberg::uint32 refCount {1};
};

} // namespace tessaro::xtest
