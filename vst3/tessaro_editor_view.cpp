/*
 * Hosts a TessaroEditor inside a VSTGUI plug-in view bound to one controller. open registers the
 * editor with the controller and attaches one shared listener to every parameter, and close undoes
 * both; the destructor closes an editor that is still open. Timer notifications drive the editor's
 * idle work. Resizing goes through the editor's zoom or its host-width handling, chosen by the
 * host name.
 */
#include "vst3/tessaro_editor_view.h"

#include "instance/host_name.h"
#include "settings/settings_file.h"
#include "vst3/connection_messenger.h"
#include "vst3/tessaro_controller.h"

using namespace Steinberg;

namespace {

// Sends through the controller's present connection, looked up on every message, so a host
// that reconnects the halves while the editor exists is followed.
class ControllerMessenger : public PresetMessenger
{
public:
	explicit ControllerMessenger (Vst::TessaroController* controller) : controller (controller) {}

	bool send (const TessaroMessage::Message& message) override { return connection ().send (message); }
	void engineChunkTaken (const std::string& chunk) override { connection ().engineChunkTaken (chunk); }
	void controllerStateLoaded (const std::string& state) override { connection ().controllerStateLoaded (state); }

private:
	ConnectionMessenger connection () const
	{
		return ConnectionMessenger (controller->getHostContext (), controller->getPeer (), controller);
	}

	Vst::TessaroController* controller;
};

} // namespace

// The editor comes from make when one is given, otherwise a default TessaroEditor is built on this
// view.
TessaroEditorView::TessaroEditorView (Vst::TessaroController* controller, ViewRect* size, const EditorMaker& make)
: VSTGUIEditor (controller, size)
, tessaroController (controller)
, wrapper (controller)
, controllerMessenger (std::make_unique<ControllerMessenger> (controller))
, parameterListener (Steinberg::owned (new ParameterListener))
, editor (make ? make (*this) : std::make_unique<TessaroEditor> (*this))
{
	setIdleRate (TessaroEditor::kIdleRateMs);
}

TessaroEditorView::~TessaroEditorView ()
{
	if (editor->isOpen ())
		close ();
}

IPlugView* TessaroEditorView::create (Vst::TessaroController* controller)
{
	ViewRect size (0, 0, 760, 471);
	return new TessaroEditorView (controller, &size);
}

bool PLUGIN_API TessaroEditorView::open (void* parent, const VSTGUI::PlatformType&)
{
	// A second open is refused while the editor or a frame exists.
	if (editor->isOpen () || frame)
		return false;
	// The controller learns of the editor before listeners attach, so parameter changes during
	// opening already reach it.
	tessaroController->setEditor (editor.get ());
	parameterListener->editor = editor.get ();
	for (int32_t id = 0; id < kNumParameters; ++id)
		if (auto* parameter = tessaroController->getParameterObject (id))
			parameter->addDependent (parameterListener);
	// A failed open runs close, which detaches the listeners and releases the controller's pointer
	// again.
	if (!editor->open (parent))
	{
		close ();
		return false;
	}
	frame = editor->getFrame ();
	return true;
}

void PLUGIN_API TessaroEditorView::close ()
{
	editor->close ();
	frame = nullptr;
	for (int32_t id = 0; id < kNumParameters; ++id)
		if (auto* parameter = tessaroController->getParameterObject (id))
			parameter->removeDependent (parameterListener);
	parameterListener->editor = nullptr;
	// The controller's editor is cleared only if it is still this view's editor, so one registered
	// by another view is kept.
	if (tessaroController->getEditor () == editor.get ())
		tessaroController->setEditor (nullptr);
}

VSTGUI::CMessageResult TessaroEditorView::notify (VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message)
{
	if (message == VSTGUI::CVSTGUITimer::kMsgTimer)
		editor->idle ();
	return VSTGUIEditor::notify (sender, message);
}

tresult PLUGIN_API TessaroEditorView::getSize (ViewRect* size)
{
	// In report-sized hosts the size is the base size times the editor's scale, not the size the
	// base class stored.
	if (size && sizesFromReport ())
	{
		size->right = static_cast<int32> (TessaroEditor::kBaseWidth * editor->getScaleFactor ());
		size->bottom = static_cast<int32> (TessaroEditor::kBaseHeight * editor->getScaleFactor ());
		return kResultOk;
	}
	return VSTGUIEditor::getSize (size);
}

tresult PLUGIN_API TessaroEditorView::onSize (ViewRect* newSize)
{
	// The editor asks for its size while it opens, before the frame is handed to this view.
	if (!editor->getFrame ())
		return VSTGUIEditor::onSize (newSize);
	if (!newSize || newSize->getWidth () <= 0)
		return kResultFalse;
	// With report-driven sizing the new width becomes a zoom; otherwise the editor takes the
	// host's width. A refusal leaves the stored size unchanged.
	const bool taken =
	    sizesFromReport () ? editor->zoomToWidth (newSize->getWidth ()) : editor->takeHostWidth (newSize->getWidth ());
	if (!taken)
		return kResultFalse;
	// The size is stored by CPluginView directly, skipping VSTGUIEditor's own resize of the frame.
	return CPluginView::onSize (newSize);
}

bool TessaroEditorView::sizesFromReport () const
{
	return isRenoise (getHostName ());
}

std::string TessaroEditorView::factoryPresetsFolder () const
{
	return VSTGUI::getResourceBasePath () + "/Presets";
}

bool TessaroEditorView::writeEditorSettings (double size, const std::string& colour)
{
	return ::writeEditorSettings (size, colour);
}
