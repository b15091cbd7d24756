#pragma once

#include "cviewcontainer.h"
#include "x11runloop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace VSTGUI {

class CFrame;
class COptionMenu;
class IPlatformFrame;

enum class PlatformType : int32_t
{
	kHWND,
	kWindowRef,
	kNSView,
	kUIView,
	kHWNDTopLevel,
	kX11EmbedWindowID,
	kDefaultNative = kX11EmbedWindowID
};

// What the frame asks of the plug-in editor that owns it.
class VSTGUIEditorInterface
{
public:
	virtual ~VSTGUIEditorInterface () noexcept = default;
	virtual void doIdleStuff () {}
	virtual int32_t getKnobMode () const { return -1; }
	// Edit gestures of the control with this tag.
	virtual void beginEdit (int32_t index) {}
	virtual void endEdit (int32_t index) {}
	virtual CFrame* getFrame () const { return frame; }

protected:
	VSTGUIEditorInterface () = default;
	CFrame* frame {nullptr};
};

// Sees every mouse event of a frame before its views do.
class IMouseObserver
{
public:
	virtual ~IMouseObserver () noexcept = default;
	virtual void onMouseEntered (CView* view, CFrame* frame) = 0;
	virtual void onMouseExited (CView* view, CFrame* frame) = 0;
	// kMouseEventHandled stops the event; anything else lets the views have it.
	virtual CMouseEventResult onMouseMoved (CFrame* frame, const CPoint& where, const CButtonState& buttons) = 0;
	virtual CMouseEventResult onMouseDown (CFrame* frame, const CPoint& where, const CButtonState& buttons) = 0;
};

using ModalViewSessionID = uint32_t;

// The root of the view tree and its window: a child window of the host's X11 window. Its zoom
// scales the whole tree: the children keep their coordinates and the window grows. Positions
// given to the mouse observers and the frame's own mouse handlers are in the children's
// (unzoomed) coordinates.
class CFrame : public CViewContainer
{
public:
	CFrame (const CRect& size, VSTGUIEditorInterface* editor);

	// Creates the window inside `systemWin` (an X11 window id). The run loop comes from
	// `config` (an X11::FrameConfig) or, without one, from X11::RunLoop. False when the X server
	// cannot be reached or there is no run loop.
	bool open (void* systemWin, const PlatformType& systemWindowType = PlatformType::kDefaultNative,
	           IPlatformFrameConfig* config = nullptr);
	// Destroys the window, removes all views and gives up the creator's reference.
	void close ();
	bool isOpen () const { return platformFrame != nullptr; }

	bool setZoom (double zoomFactor);
	double getZoom () const { return zoom; }
	// Device pixels per window pixel of the platform (always 1 on X11).
	double getScaleFactor () const { return 1.; }
	// Size in window pixels (zoom included).
	bool setSize (CCoord width, CCoord height);
	// Size of the tree before zoom.
	CRect getUnzoomedSize () const;

	VSTGUIEditorInterface* getEditor () const { return editor; }
	void setEditor (VSTGUIEditorInterface* newEditor) { editor = newEditor; }
	void beginEdit (int32_t index);
	void endEdit (int32_t index);

	void registerMouseObserver (IMouseObserver* observer);
	void unregisterMouseObserver (IMouseObserver* observer);

	// A modal view is added on top and gets every mouse event until it ends.
	std::optional<ModalViewSessionID> beginModalViewSession (CView* view);
	bool endModalViewSession (ModalViewSessionID sessionID);
	bool setModalView (CView* view); // null ends the current session
	CView* getModalView () const;

	void setFocusView (CView* view);
	CView* getFocusView () const { return focusView; }
	bool getCurrentMouseLocation (CPoint& where) const; // children's coordinates
	CButtonState getCurrentMouseButtons () const;
	void onViewRemoved (CView* view);

	void idle ();
	// Draws every invalid region now instead of on the next redraw tick.
	void flushRedraws ();
	CRect getDirtyRegion () const; // window pixels; empty when nothing waits

	IPlatformFrame* getPlatformFrame () const { return platformFrame.get (); }
	// The X11 id of the frame's own window (0 while closed).
	uint32_t getX11Window () const;

	// Event entry points of the platform window; positions in window pixels.
	CMouseEventResult platformOnMouseDown (CPoint where, const CButtonState& buttons);
	CMouseEventResult platformOnMouseMoved (CPoint where, const CButtonState& buttons);
	CMouseEventResult platformOnMouseUp (CPoint where, const CButtonState& buttons);
	CMouseEventResult platformOnMouseExited (CPoint where, const CButtonState& buttons);
	bool platformOnMouseWheel (CPoint where, const CMouseWheelAxis& axis, float distance,
	                           const CButtonState& buttons);
	bool platformOnKeyDown (VstKeyCode& key);
	bool platformOnKeyUp (VstKeyCode& key);
	void platformOnFocusLost ();
	void platformDrawRect (CDrawContext* context, const CRect& rect);
	// Hands a drag to the drop target of the view under `where` (window pixels).
	DragOperation platformOnDragEnter (DragEventData data);
	DragOperation platformOnDragMove (DragEventData data);
	void platformOnDragLeave (DragEventData data);
	bool platformOnDrop (DragEventData data);

	// Called when the host window (our window's parent) changes size.
	void setParentResizeHandler (std::function<void (int width, int height)> handler)
	{
		parentResized = std::move (handler);
	}
	void platformOnParentResized (int width, int height);

	void invalidRect (const CRect& rect) override;
	void setViewSize (const CRect& rect, bool invalid = true) override;
	bool removeView (CView* view, bool withForget = true) override;
	bool removeAll (bool withForget = true) override;
	CPoint& localToFrame (CPoint& point) const override;
	CPoint& frameToLocal (CPoint& point) const override;

protected:
	~CFrame () override;

private:
	CView* viewUnder (const CPoint& where) const;
	void updateMouseOver (const CPoint& where, const CButtonState& buttons);
	CView* dropTargetViewAt (const CPoint& where) const;

	VSTGUIEditorInterface* editor;
	std::unique_ptr<IPlatformFrame> platformFrame;
	std::vector<IMouseObserver*> mouseObservers;
	std::vector<std::pair<ModalViewSessionID, CView*>> modalViews;
	std::function<void (int, int)> parentResized;
	CRect unzoomedSize;
	CView* focusView {nullptr};
	CView* mouseOverView {nullptr};
	CView* dragTargetView {nullptr};
	double zoom {1.};
	ModalViewSessionID nextModalSession {1};
	double lastClickTime {-1.};
	CPoint lastClickPos;
	int32_t lastClickButton {0};
	bool mouseDownByModal {false};
};

} // namespace VSTGUI
