#pragma once

#include "vstguibase.h"

#include <functional>

namespace VSTGUI {

// A repeating timer on the host's run loop. On each tick it calls its callback, or sends
// kMsgTimer to its timer object's notify.
class CVSTGUITimer : public CBaseObject
{
public:
	using CallbackFunc = std::function<void (CVSTGUITimer*)>;

	CVSTGUITimer (CBaseObject* timerObject, uint32_t fireTimeMs = 100, bool doStart = false);
	CVSTGUITimer (const CallbackFunc& callback, uint32_t fireTimeMs = 100, bool doStart = true);
	~CVSTGUITimer () override;

	virtual bool start ();
	virtual bool stop ();
	bool isRunning () const { return running; }
	bool setFireTime (uint32_t newFireTimeMs);
	uint32_t getFireTime () const { return fireTime; }

	static IdStringPtr kMsgTimer;

	// Called by the run loop.
	void fire ();

	struct Handler;

private:
	CBaseObject* timerObject {nullptr};
	CallbackFunc callback;
	Handler* handler;
	uint32_t fireTime;
	bool running {false};
};

} // namespace VSTGUI
