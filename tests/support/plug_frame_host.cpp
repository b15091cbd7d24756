/*
 * Implements the test host's plug frame, which records resize requests and optionally answers
 * them. The SDK's run-loop registrations are wrapped in bridge objects that TestRunLoop
 * dispatches. Each bridge holds a reference on its SDK handler for as long as it lives and is
 * owned by the frame's events or timers list. Unregistering, or destroying the frame, removes a
 * bridge from the loop before it is freed.
 */
#include "plug_frame_host.h"

#include <algorithm>

namespace tessaro::xtest {

using namespace Steinberg;

struct TestPlugFrame::EventBridge : VSTGUI::X11::IEventHandler
{
	EventBridge (Linux::IEventHandler* handler, int fd) : handler (handler), fd (fd) { handler->addRef (); }
	~EventBridge () override { handler->release (); }
	void onEvent () override { handler->onFDIsSet (fd); }
	Linux::IEventHandler* handler;
	int fd;
};

struct TestPlugFrame::TimerBridge : VSTGUI::X11::ITimerHandler
{
	explicit TimerBridge (Linux::ITimerHandler* handler) : handler (handler) { handler->addRef (); }
	~TimerBridge () override { handler->release (); }
	void onTimer () override { handler->onTimer (); }
	Linux::ITimerHandler* handler;
};

TestPlugFrame::TestPlugFrame (TestRunLoop& loop) : loop (loop) {}

TestPlugFrame::~TestPlugFrame ()
{
	// Bridges that are still registered must be removed from the loop first, because the vectors'
	// unique pointers free them as soon as this body ends.
	for (auto& e : events)
		loop.unregisterEventHandler (e.get ());
	for (auto& t : timers)
		loop.unregisterTimer (t.get ());
}

tresult PLUGIN_API TestPlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
	if (!view || !newSize)
		return kInvalidArgument;
	resizeRequests.push_back (*newSize);
	// With answerResize cleared, the request is only recorded and the view gets no onSize call.
	if (answerResize)
		view->onSize (newSize);
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
	if (!handler)
		return kInvalidArgument;
	events.push_back (std::make_unique<EventBridge> (handler, fd));
	loop.registerEventHandler (fd, events.back ().get ());
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
	// Removes only the first bridge found for this handler, so a handler registered for several
	// descriptors needs one call per registration.
	auto it = std::find_if (events.begin (), events.end (), [&] (auto& e) { return e->handler == handler; });
	if (it == events.end ())
		return kInvalidArgument;
	loop.unregisterEventHandler (it->get ());
	events.erase (it);
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
	if (!handler)
		return kInvalidArgument;
	timers.push_back (std::make_unique<TimerBridge> (handler));
	loop.registerTimer (milliseconds, timers.back ().get ());
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
	auto it = std::find_if (timers.begin (), timers.end (), [&] (auto& t) { return t->handler == handler; });
	if (it == timers.end ())
		return kInvalidArgument;
	loop.unregisterTimer (it->get ());
	timers.erase (it);
	return kResultTrue;
}

tresult PLUGIN_API TestPlugFrame::queryInterface (const TUID iid, void** obj)
{
	if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
	{
		// Each interface handed out adds a reference. The header's release only decrements the
		// count, so the frame's lifetime stays with whoever created it.
		addRef ();
		*obj = static_cast<IPlugFrame*> (this);
		return kResultOk;
	}
	if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
	{
		addRef ();
		*obj = static_cast<Linux::IRunLoop*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

} // namespace tessaro::xtest
