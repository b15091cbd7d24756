#include "cvstguitimer.h"

#include "platform_frame.h"
#include "x11runloop.h"

#include <algorithm>
#include <vector>

namespace VSTGUI {

IdStringPtr CVSTGUITimer::kMsgTimer = "timer fired";

struct CVSTGUITimer::Handler : X11::ITimerHandler
{
	explicit Handler (CVSTGUITimer* timer) : timer (timer) {}
	void onTimer () override { timer->fire (); }

	CVSTGUITimer* timer;
	X11::IRunLoop* registeredWith {nullptr};
};

namespace {

struct RunLoopState
{
	SharedPointer<X11::IRunLoop> runLoop;
	int users {0};
	std::vector<std::pair<CVSTGUITimer::Handler*, uint32_t>> waitingIntervals;
	std::vector<std::pair<CVSTGUITimer::Handler*, uint32_t>> registered;
};

RunLoopState& state ()
{
	static RunLoopState s;
	return s;
}

} // namespace

namespace X11 {

void RunLoop::init (const SharedPointer<IRunLoop>& runLoop)
{
	auto& s = state ();
	if (s.users++ > 0 || !runLoop)
		return;
	s.runLoop = runLoop;
	auto waiting = std::move (s.waitingIntervals);
	s.waitingIntervals.clear ();
	for (auto& [handler, interval] : waiting)
	{
		runLoop->registerTimer (interval, handler);
		handler->registeredWith = runLoop.get ();
		s.registered.emplace_back (handler, interval);
	}
}

void RunLoop::exit ()
{
	auto& s = state ();
	if (s.users == 0 || --s.users > 0)
		return;
	// Timers still running wait for the next run loop instead of staying with this one.
	for (auto& [handler, interval] : s.registered)
	{
		s.runLoop->unregisterTimer (handler);
		handler->registeredWith = nullptr;
		s.waitingIntervals.emplace_back (handler, interval);
	}
	s.registered.clear ();
	s.runLoop = nullptr;
}

IRunLoop* RunLoop::get ()
{
	return state ().runLoop.get ();
}

} // namespace X11

CVSTGUITimer::CVSTGUITimer (CBaseObject* timerObject, uint32_t fireTimeMs, bool doStart)
: timerObject (timerObject), handler (new Handler (this)), fireTime (fireTimeMs)
{
	if (doStart)
		start ();
}

CVSTGUITimer::CVSTGUITimer (const CallbackFunc& callback, uint32_t fireTimeMs, bool doStart)
: callback (callback), handler (new Handler (this)), fireTime (fireTimeMs)
{
	if (doStart)
		start ();
}

CVSTGUITimer::~CVSTGUITimer ()
{
	stop ();
	delete handler;
}

bool CVSTGUITimer::start ()
{
	if (running)
		return true;
	auto& s = state ();
	running = true;
	if (s.runLoop)
	{
		s.runLoop->registerTimer (fireTime, handler);
		handler->registeredWith = s.runLoop.get ();
		s.registered.emplace_back (handler, fireTime);
	}
	else
		s.waitingIntervals.emplace_back (handler, fireTime);
	return true;
}

bool CVSTGUITimer::stop ()
{
	if (!running)
		return true;
	running = false;
	auto& s = state ();
	if (handler->registeredWith && handler->registeredWith == s.runLoop.get ())
		s.runLoop->unregisterTimer (handler);
	handler->registeredWith = nullptr;
	auto isMine = [this] (const auto& e) { return e.first == handler; };
	auto& w = s.waitingIntervals;
	w.erase (std::remove_if (w.begin (), w.end (), isMine), w.end ());
	auto& r = s.registered;
	r.erase (std::remove_if (r.begin (), r.end (), isMine), r.end ());
	return true;
}

bool CVSTGUITimer::setFireTime (uint32_t newFireTimeMs)
{
	if (newFireTimeMs == fireTime)
		return true;
	fireTime = newFireTimeMs;
	if (running)
	{
		stop ();
		start ();
	}
	return true;
}

void CVSTGUITimer::fire ()
{
	if (!running)
		return;
	SharedPointer<CVSTGUITimer> guard (this);
	if (callback)
		callback (this);
	else if (timerObject)
		timerObject->notify (this, kMsgTimer);
	flushAllFrames ();
}

} // namespace VSTGUI
