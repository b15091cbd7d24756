/*
 * Embeds a VSTGUI frame in a host window on Linux. attached() takes the host's run loop from the
 * plug frame and wraps it as the toolkit's run loop. It then has the subclass open the frame and
 * starts an idle timer whose ticks reach notify() and call frame->idle(). removed() undoes these
 * steps in reverse. Host key and wheel events are translated into frame calls, and edit gestures
 * reach the controller only for IDs it holds as parameters.
 */
#include "vstgui_editor.h"

#include "base/source/fobject.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Steinberg {

// Declared by the subset's headers but defined in none of its sources.
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugViewContentScaleSupport)
namespace Linux {
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
} // namespace Linux

namespace Vst {

namespace {

// The bundle's Contents/Resources folder, found from the shared object this code lives in
// (Contents/x86_64-linux/Tessaro.so).
std::string bundleResourcesPath ()
{
	Dl_info info {};
	if (!dladdr (reinterpret_cast<const void*> (&bundleResourcesPath), &info) || !info.dli_fname)
		return {};
	// Two cuts at '/' drop the file name and then the architecture folder, so a library at
	// B/Contents/x86_64-linux/Tessaro.so yields B/Contents/Resources; any failure gives an empty
	// path.
	std::string path (info.dli_fname);
	auto slash = path.find_last_of ('/');
	if (slash == std::string::npos)
		return {};
	path.resize (slash);
	slash = path.find_last_of ('/');
	if (slash == std::string::npos)
		return {};
	return path.substr (0, slash) + "/Resources";
}

// Forwards each ready descriptor to the toolkit handler's onEvent(); the descriptor number itself
// is ignored, so one adapter serves one registration.
class EventHandlerAdapter : public FObject, public Linux::IEventHandler
{
public:
	explicit EventHandlerAdapter (VSTGUI::X11::IEventHandler* handler) : handler (handler) {}
	void PLUGIN_API onFDIsSet (Linux::FileDescriptor) override { handler->onEvent (); }

	OBJ_METHODS (EventHandlerAdapter, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Linux::IEventHandler)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

	VSTGUI::X11::IEventHandler* handler;
};

// Forwards each host timer tick to the toolkit handler it was made for.
class TimerHandlerAdapter : public FObject, public Linux::ITimerHandler
{
public:
	explicit TimerHandlerAdapter (VSTGUI::X11::ITimerHandler* handler) : handler (handler) {}
	void PLUGIN_API onTimer () override { handler->onTimer (); }

	OBJ_METHODS (TimerHandlerAdapter, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Linux::ITimerHandler)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

	VSTGUI::X11::ITimerHandler* handler;
};

} // namespace

// The toolkit's run loop on top of the host's: each toolkit handler gets an SDK handler
// object that forwards to it.
struct VSTGUIEditor::HostRunLoop : VSTGUI::X11::IRunLoop, VSTGUI::NonAtomicReferenceCounted
{
	// The IPtr adds its own reference, which is why attached() releases the one queryInterface
	// returned.
	explicit HostRunLoop (Linux::IRunLoop* hostRunLoop) : host (hostRunLoop) {}
	// Handlers the toolkit never unregistered are taken off the host here, so the host stops
	// calling into them once the loop is gone.
	~HostRunLoop () override
	{
		for (auto& e : events)
			host->unregisterEventHandler (e.second);
		for (auto& t : timers)
			host->unregisterTimer (t.second);
	}

	bool registerEventHandler (int fd, VSTGUI::X11::IEventHandler* handler) override
	{
		// owned() takes the new adapter's first reference; if the host refuses it, the adapter
		// dies with this local pointer and nothing is recorded.
		auto adapter = owned (new EventHandlerAdapter (handler));
		if (host->registerEventHandler (adapter, fd) != kResultTrue)
			return false;
		events.emplace_back (handler, adapter);
		return true;
	}

	bool unregisterEventHandler (VSTGUI::X11::IEventHandler* handler) override
	{
		auto it = std::find_if (events.begin (), events.end (), [&] (auto& e) { return e.first == handler; });
		if (it == events.end ())
			return false;
		// The first entry for this handler is erased, but the local IPtr keeps its adapter alive
		// until the host has let go of it.
		auto adapter = it->second;
		events.erase (it);
		host->unregisterEventHandler (adapter);
		return true;
	}

	bool registerTimer (uint64_t intervalMs, VSTGUI::X11::ITimerHandler* handler) override
	{
		auto adapter = owned (new TimerHandlerAdapter (handler));
		if (host->registerTimer (adapter, intervalMs) != kResultTrue)
			return false;
		timers.emplace_back (handler, adapter);
		return true;
	}

	bool unregisterTimer (VSTGUI::X11::ITimerHandler* handler) override
	{
		auto it = std::find_if (timers.begin (), timers.end (), [&] (auto& t) { return t.first == handler; });
		if (it == timers.end ())
			return false;
		auto adapter = it->second;
		timers.erase (it);
		host->unregisterTimer (adapter);
		return true;
	}

	IPtr<Linux::IRunLoop> host;
	std::vector<std::pair<VSTGUI::X11::IEventHandler*, IPtr<EventHandlerAdapter>>> events;
	std::vector<std::pair<VSTGUI::X11::ITimerHandler*, IPtr<TimerHandlerAdapter>>> timers;
};

// A resource path that is already set is kept; only an empty one is filled from the bundle.
VSTGUIEditor::VSTGUIEditor (EditController* controller, ViewRect* size) : EditorView (controller, size)
{
	if (VSTGUI::getResourceBasePath ().empty ())
		VSTGUI::setResourceBasePath (bundleResourcesPath ());
}

// Stops the timer so no tick reaches notify() on a view being destroyed, and leaves the toolkit
// run loop if removed() did not already.
VSTGUIEditor::~VSTGUIEditor ()
{
	if (timer)
		timer->stop ();
	timer = nullptr;
	if (runLoopInstalled)
		VSTGUI::X11::RunLoop::exit (runLoop);
}

void VSTGUIEditor::setIdleRate (uint32 milliseconds)
{
	// Applies to a running timer at once, or to the timer that the next attached() creates.
	idleRate = milliseconds;
	if (timer)
		timer->setFireTime (milliseconds);
}

VSTGUI::X11::IRunLoop* VSTGUIEditor::getRunLoop () const
{
	return runLoop.get ();
}

tresult PLUGIN_API VSTGUIEditor::isPlatformTypeSupported (FIDString type)
{
	// Only X11 window IDs are accepted; a null type is refused before strcmp sees it.
	return type && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::attached (void* parent, FIDString type)
{
	// A second attach while already attached is refused, and the plug frame must also offer the
	// host's run loop.
	if (isPlatformTypeSupported (type) != kResultTrue || !parent || isAttached ())
		return kResultFalse;
	Linux::IRunLoop* hostRunLoop = nullptr;
	if (!plugFrame || plugFrame->queryInterface (Linux::IRunLoop::iid, reinterpret_cast<void**> (&hostRunLoop)) != kResultTrue ||
	    !hostRunLoop)
		return kResultFalse;
	runLoop = VSTGUI::owned<VSTGUI::X11::IRunLoop> (new HostRunLoop (hostRunLoop));
	hostRunLoop->release ();
	// The run loop is installed before open() so that the frame's handlers can register through
	// it.
	VSTGUI::X11::RunLoop::init (runLoop);
	runLoopInstalled = true;

	// On failure, every step so far is undone in reverse, so a later attach starts from the same
	// state.
	if (!open (parent, VSTGUI::PlatformType::kX11EmbedWindowID) || !frame)
	{
		if (frame)
			close ();
		VSTGUI::X11::RunLoop::exit (runLoop);
		runLoopInstalled = false;
		runLoop = nullptr;
		return kResultFalse;
	}
	// A view made without a size takes the size of the opened frame.
	if (rect.getWidth () <= 0 || rect.getHeight () <= 0)
	{
		ViewRect r (0, 0, static_cast<int32> (frame->getWidth ()), static_cast<int32> (frame->getHeight ()));
		setRect (r);
	}
	frame->setParentResizeHandler ([this] (int width, int height) {
		// A size equal to rect is ignored, so when the host echoes 800x600 back after
		// onSize(800x600), no further round starts.
		if (width == rect.getWidth () && height == rect.getHeight ())
			return;
		ViewRect r (0, 0, width, height);
		onSize (&r);
	});
	// Ticks go to this object's notify() every idleRate ms; the last argument starts the timer
	// now.
	timer = VSTGUI::makeOwned<VSTGUI::CVSTGUITimer> (static_cast<VSTGUI::CBaseObject*> (this), idleRate, true);
	return EditorView::attached (parent, type);
}

tresult PLUGIN_API VSTGUIEditor::removed ()
{
	// Mirrors attached(): stop the timer, drop the resize callback that captures this, close the
	// frame, then leave and release the run loop.
	if (timer)
		timer->stop ();
	timer = nullptr;
	if (frame)
		frame->setParentResizeHandler (nullptr);
	close ();
	if (runLoopInstalled)
	{
		VSTGUI::X11::RunLoop::exit (runLoop);
		runLoopInstalled = false;
	}
	runLoop = nullptr;
	return EditorView::removed ();
}

tresult PLUGIN_API VSTGUIEditor::onSize (ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	// Empty or negative sizes are refused. The frame is resized before the base class stores the
	// new rect.
	if (newSize->getWidth () <= 0 || newSize->getHeight () <= 0)
		return kResultFalse;
	if (frame)
		frame->setSize (newSize->getWidth (), newSize->getHeight ());
	return CPluginView::onSize (newSize);
}

tresult PLUGIN_API VSTGUIEditor::checkSizeConstraint (ViewRect* r)
{
	if (!r)
		return kInvalidArgument;
	// The window's size follows the editor's own zoom; any other size is answered with it.
	*r = rect;
	return kResultTrue;
}

bool VSTGUIEditor::requestResize (int32 width, int32 height)
{
	// Refused without a plug frame or for a non-positive size; otherwise the result is the host's
	// own answer.
	if (!plugFrame || width <= 0 || height <= 0)
		return false;
	ViewRect r (0, 0, width, height);
	return plugFrame->resizeView (this, &r) == kResultTrue;
}

tresult PLUGIN_API VSTGUIEditor::setContentScaleFactor (ScaleFactor factor)
{
	// The host's factor is ignored and declined.
	return kResultFalse;
}

namespace {

// The SDK's virtual key codes 1 (back space) to 22 (delete) are numbered like the toolkit's;
// its modifier bits are shift 1, alternate 2, command 4 and control 8.
VSTGUI::VstKeyCode keyCodeFromHost (char16 key, int16 keyCode, int16 modifiers)
{
	VSTGUI::VstKeyCode code;
	// A code in that range is passed as a virtual key without its character. Modifiers 5 (shift
	// and command bits) set MODIFIER_SHIFT and MODIFIER_COMMAND.
	if (keyCode >= VSTGUI::VKEY_BACK && keyCode <= VSTGUI::VKEY_DELETE)
		code.virt = static_cast<uint8_t> (keyCode);
	else
		code.character = key;
	if (modifiers & (1 << 0))
		code.modifier |= VSTGUI::MODIFIER_SHIFT;
	if (modifiers & (1 << 1))
		code.modifier |= VSTGUI::MODIFIER_ALTERNATE;
	if (modifiers & (1 << 2))
		code.modifier |= VSTGUI::MODIFIER_COMMAND;
	if (modifiers & (1 << 3))
		code.modifier |= VSTGUI::MODIFIER_CONTROL;
	return code;
}

} // namespace

tresult PLUGIN_API VSTGUIEditor::onKeyDown (char16 key, int16 keyCode, int16 modifiers)
{
	if (!frame)
		return kResultFalse;
	auto code = keyCodeFromHost (key, keyCode, modifiers);
	// A key the frame does not use is reported to the host as kResultFalse.
	return frame->platformOnKeyDown (code) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::onKeyUp (char16 key, int16 keyCode, int16 modifiers)
{
	if (!frame)
		return kResultFalse;
	auto code = keyCodeFromHost (key, keyCode, modifiers);
	return frame->platformOnKeyUp (code) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::onWheel (float distance)
{
	if (!frame)
		return kResultFalse;
	VSTGUI::CPoint where;
	// The host gives no position, so the pointer's current location is read and moved into frame
	// coordinates; without one the event is declined.
	if (!frame->getCurrentMouseLocation (where))
		return kResultFalse;
	frame->getTransform ().transform (where);
	return frame->platformOnMouseWheel (where, VSTGUI::kMouseWheelAxisY, distance, 0) ? kResultTrue : kResultFalse;
}

void VSTGUIEditor::beginEdit (int32_t index)
{
	// Gestures for negative IDs, or for IDs without a parameter object, are dropped silently.
	if (controller && index >= 0 && controller->getParameterObject (static_cast<ParamID> (index)))
		controller->beginEdit (static_cast<ParamID> (index));
}

void VSTGUIEditor::endEdit (int32_t index)
{
	if (controller && index >= 0 && controller->getParameterObject (static_cast<ParamID> (index)))
		controller->endEdit (static_cast<ParamID> (index));
}

void VSTGUIEditor::performEdit (int32_t index, double normalizedValue)
{
	if (!controller || index < 0 || !controller->getParameterObject (static_cast<ParamID> (index)))
		return;
	// The value is stored first, and the controller's value is then read back for performEdit, so
	// the host receives whatever the parameter holds after storing.
	controller->setParamNormalized (static_cast<ParamID> (index), normalizedValue);
	controller->performEdit (static_cast<ParamID> (index), controller->getParamNormalized (static_cast<ParamID> (index)));
}

int32_t VSTGUIEditor::getKnobMode () const
{
	return EditController::getHostKnobMode ();
}

VSTGUI::CMessageResult VSTGUIEditor::notify (VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message)
{
	// Only the idle timer's message is handled. A tick without a frame is still reported as
	// handled.
	if (message == VSTGUI::CVSTGUITimer::kMsgTimer)
	{
		if (frame)
			frame->idle ();
		return VSTGUI::kMessageNotified;
	}
	return VSTGUI::kMessageUnknown;
}

} // namespace Vst
} // namespace Steinberg
