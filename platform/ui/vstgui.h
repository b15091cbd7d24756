#pragma once

// Our VSTGUI-style toolkit: the classes and calls of VSTGUI 4 that the editor uses, drawn with
// cairo and Pango in an xcb window embedded in the host's X11 window. Include this header only.
//
//   vstguibase.h     CBaseObject (remember/forget, notify), SharedPointer, owned, makeOwned,
//                    UTF8String, CMessageResult
//   cgraphics.h      CPoint, CRect, CColor (+ kBlackCColor ...), CGraphicsTransform, CButtonState
//                    with kLButton/kRButton/kShift/kControl/kAlt/kApple/kDoubleClick,
//                    CMouseEventResult, CHoriTxtAlign, CDrawStyle, kAntiAliasing, VstKeyCode
//   cfont.h          CFontDesc ("Tahoma", "Cubano", "Arial" through fontconfig), kNormalFont ...
//   cbitmap.h        CBitmap (PNG from the resources folder, addBitmap for 1.5x/2x pictures),
//                    IPlatformBitmap, CResourceDescription, setResourceBasePath
//   cdrawcontext.h   CDrawContext (lines, rects, ellipses, arcs, polygons, paths, text, clip,
//                    transforms, alpha), CGraphicsPath, COffscreenContext
//   cview.h          CView (size, visibility, alpha, mouse, invalidation, transforms)
//   cviewcontainer.h CViewContainer (children, background colour, transform)
//   ccontrol.h       CControl (value, tag, default, begin/endEdit), IControlListener
//   ctextlabel.h     CParamDisplay, CTextLabel, CTextEdit, ITextEditListener
//   coptionmenu.h    COptionMenu (pop-up window menus, sub-menus, check marks), CMenuItem
//   cframe.h         CFrame (zoom, mouse observers, modal views, focus, dirty-rect redraw),
//                    VSTGUIEditorInterface, IMouseObserver, PlatformType
//   cvstguitimer.h   CVSTGUITimer (kMsgTimer)
//   cfileselector.h  CNewFileSelector, CFileExtension (zenity or kdialog, asynchronous)
//   dragging.h       IDropTarget, IDataPackage, DragEventData, DragOperation
//   icolorchooserdelegate.h  IColorChooserDelegate
//   x11runloop.h     X11::IRunLoop, X11::FrameConfig, X11::RunLoop (the host's run loop)
//
// Everything runs on the host's UI thread; there is no thread of our own.
//
// Coordinates: a view's size and the mouse positions it receives are in its parent's
// coordinates; children of the frame are unzoomed. getGlobalTransform() and localToFrame()
// give the frame window's device pixels (zoom included): divide by CFrame::getZoom() for
// unzoomed frame coordinates. Mouse observers receive unzoomed frame coordinates.
// COptionMenu::popup() returns at once; the choice arrives through the listener's
// valueChanged (use getLastItemMenu for entries of sub-menus). CNewFileSelector::run() also
// returns at once and reports from the run loop. CDrawContext::setFont keeps a copy of the
// font, so a font that lives only during draw() is fine.

#include "cbitmap.h"
#include "ccontrol.h"
#include "cdrawcontext.h"
#include "cfileselector.h"
#include "cfont.h"
#include "cframe.h"
#include "cgraphics.h"
#include "coptionmenu.h"
#include "ctextlabel.h"
#include "cview.h"
#include "cviewcontainer.h"
#include "cvstguitimer.h"
#include "dragging.h"
#include "icolorchooserdelegate.h"
#include "vstguibase.h"
#include "x11runloop.h"
