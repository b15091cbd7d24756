#pragma once

// The plug-in editor base on the SDK's EditorView: embeds a VSTGUI frame in the host's X11
// window and serves the toolkit from the host's run loop. Subclasses implement open() (build
// the views and open the frame in `parent`) and close() (close the frame).

#include "platform/ui/vstgui.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg {
namespace Vst {

class VSTGUIEditor : public EditorView,
                     public VSTGUI::VSTGUIEditorInterface,
                     public VSTGUI::CBaseObject,
                     public VSTGUI::X11::IRunLoopProvider,
                     public IPlugViewContentScaleSupport
{
public:
	// The idle timer ticks every kIdleRateMs while the view is attached; each tick reaches
	// notify() with CVSTGUITimer::kMsgTimer.
	static constexpr uint32 kIdleRateMs = 100;

	VSTGUIEditor (EditController* controller, ViewRect* size = nullptr);
	~VSTGUIEditor () override;

	// Builds the views and opens `frame` in `parent` (an X11 window id). The host's run loop is
	// installed before this is called, so frame->open (parent, type) finds it.
	virtual bool PLUGIN_API open (void* parent, const VSTGUI::PlatformType& type) = 0;
	virtual void PLUGIN_API close () = 0;

	void setIdleRate (uint32 milliseconds);
	VSTGUI::X11::IRunLoop* getRunLoop () const;
	VSTGUI::X11::IRunLoop* getX11RunLoop () const override { return getRunLoop (); }

	// VSTGUIEditorInterface: control gestures towards the host (only for IDs the controller
	// has as parameters).
	void beginEdit (int32_t index) override;
	void endEdit (int32_t index) override;
	// Sets the controller's value and tells the host.
	void performEdit (int32_t index, double normalizedValue);
	int32_t getKnobMode () const override;
	VSTGUI::CFrame* getFrame () const override { return frame; }

	VSTGUI::CMessageResult notify (VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;

	// IPlugView
	tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override;
	tresult PLUGIN_API attached (void* parent, FIDString type) override;
	tresult PLUGIN_API removed () override;
	tresult PLUGIN_API onSize (ViewRect* newSize) override;
	tresult PLUGIN_API canResize () override { return kResultFalse; }
	tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override;
	tresult PLUGIN_API onKeyDown (char16 key, int16 keyCode, int16 modifiers) override;
	tresult PLUGIN_API onKeyUp (char16 key, int16 keyCode, int16 modifiers) override;
	tresult PLUGIN_API onWheel (float distance) override;

	// IPlugViewContentScaleSupport: X11 hosts scale nothing for us; the zoom is the editor's.
	tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override;

	// Asks the host to resize the view; true when the host accepted.
	bool requestResize (int32 width, int32 height);

	OBJ_METHODS (VSTGUIEditor, EditorView)
	DEFINE_INTERFACES
		DEF_INTERFACE (IPlugViewContentScaleSupport)
	END_DEFINE_INTERFACES (EditorView)
	REFCOUNT_METHODS (EditorView)

	// Resolves remember/forget between the toolkit's and the SDK's reference counting: the view
	// belongs to the host's reference count.
	void remember () override { addRef (); }
	void forget () override { release (); }

private:
	struct HostRunLoop;
	VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
	VSTGUI::SharedPointer<VSTGUI::X11::IRunLoop> runLoop;
	uint32 idleRate {kIdleRateMs};
	bool runLoopInstalled {false};
};

} // namespace Vst
} // namespace Steinberg
