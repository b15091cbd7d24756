#pragma once

#include "editor/editor_host.h"
#include "editor/tessaro_editor.h"
#include "vst3/vstgui_editor.h"
#include "vst3/parameter_listener.h"
#include "vst3/plugin_wrapper.h"

#include <functional>
#include <memory>

namespace Steinberg {
namespace Vst {
class TessaroController;
}
} // namespace Steinberg

// The editor as a VST3 plug-in view: carries a TessaroEditor in the host's window, serves
// it from the host's run loop and idle timer, and is its EditorHost on the controller:
// values and gestures through the controller, messages through the controller's
// connection, sizes through the host's plug frame. While open, the editor hears every
// change of the controller's parameters and the processor's replies (EditorLink).
class TessaroEditorView : public Steinberg::Vst::VSTGUIEditor, public EditorHost
{
public:
	using EditorMaker = std::function<std::unique_ptr<TessaroEditor> (EditorHost&)>;

	// `make` builds the editor on this host; by default a plain TessaroEditor.
	TessaroEditorView (Steinberg::Vst::TessaroController* controller, Steinberg::ViewRect* size,
	                   const EditorMaker& make = {});
	~TessaroEditorView () override;

	static Steinberg::IPlugView* create (Steinberg::Vst::TessaroController* controller);

	TessaroEditor& getEditor () const { return *editor; }

	// IPlugView size negotiation
	Steinberg::tresult PLUGIN_API getSize (Steinberg::ViewRect* size) override;
	Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
	bool PLUGIN_API open (void* parent, const VSTGUI::PlatformType& type) override;
	void PLUGIN_API close () override;
	VSTGUI::CMessageResult notify (VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;

	// EditorHost
	double getParameter (int32_t id) const override { return wrapper.getParameter (id); }
	void beginEdit (int32_t id) override { VSTGUIEditor::beginEdit (id); }
	bool performEdit (int32_t id, double value) override { return wrapper.setParameterAutomated (id, value); }
	void endEdit (int32_t id) override { VSTGUIEditor::endEdit (id); }
	double getHiddenParameter (int32_t index) const override { return wrapper.getHiddenParameter (index); }
	bool setHiddenParameter (int32_t index, double value) override { return wrapper.setHiddenParameter (index, value); }
	std::string getHostName () const override { return wrapper.getHostName (); }
	PresetMessenger& messenger () override { return *controllerMessenger; }
	bool requestResize (int32_t width, int32_t height) override { return VSTGUIEditor::requestResize (width, height); }
	VSTGUI::X11::IRunLoop* runLoop () const override { return getRunLoop (); }
	int32_t knobMode () const override { return VSTGUIEditor::getKnobMode (); }
	std::string factoryPresetsFolder () const override;
	bool writeEditorSettings (double size, const std::string& colour) override;

private:
	// Hosts that size the window from the plug-in's own report are given the zoomed size;
	// others keep the size they hold.
	bool sizesFromReport () const;

	Steinberg::Vst::TessaroController* tessaroController;
	PluginWrapper wrapper;
	std::unique_ptr<PresetMessenger> controllerMessenger;
	Steinberg::IPtr<ParameterListener> parameterListener;
	std::unique_ptr<TessaroEditor> editor;
};
