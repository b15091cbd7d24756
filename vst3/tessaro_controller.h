#pragma once

#include <string>

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "editor/editor_link.h"
#include "instance/hidden_parameters.h"

namespace Steinberg {
namespace Vst {

// The edit-controller half of a plug-in instance: registers the parameters, one unit and
// a one-program list, mirrors the processor's state and passes processor messages to the
// open editor. UI thread only.
class TessaroController : public EditControllerEx1, public IMidiMapping
{
public:
    static constexpr ParamID kProgramListId = 181;

    TessaroController() = default;
    ~TessaroController() override = default;

    static FUnknown* createInstance(void*) { return static_cast<IEditController*>(new TessaroController); }

    // Set by the module when it is built with an editor: makes the view for createView.
    static inline IPlugView* (*createEditorView)(TessaroController* controller) = nullptr;

    tresult receiveText(const char8* text) SMTG_OVERRIDE;
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;
    tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
    // The SDK container indexes with at(), which throws for a bad index: no exception may
    // reach the host, so indices and strings are checked first.
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue value, String128 string) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& value) SMTG_OVERRIDE;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) SMTG_OVERRIDE;
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;
    tresult PLUGIN_API setKnobMode(KnobMode mode) SMTG_OVERRIDE;
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) SMTG_OVERRIDE;
    int32 PLUGIN_API getProgramListCount() SMTG_OVERRIDE;
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) SMTG_OVERRIDE;
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                   ParamID& id) SMTG_OVERRIDE;

    // Passes a hidden value to the open editor; kResultFalse without one or when it refuses.
    tresult setHiddenParamNormalized(int32 index, ParamValue value);
    // Renames the single program (bytes widened to UTF-16); optionally asks the host to
    // re-read parameter values.
    tresult setPresetName(const std::string& name, bool notifyHost);

    // The open editor registers itself here and clears it when it closes.
    void setEditor(EditorLink* link) { editor = link; }
    EditorLink* getEditor() const { return editor; }

    HiddenParameters hiddenParameters;

    OBJ_METHODS(TessaroController, EditControllerEx1)
    DEFINE_INTERFACES
        DEF_INTERFACE(IMidiMapping)
    END_DEFINE_INTERFACES(EditControllerEx1)
    REFCOUNT_METHODS(EditControllerEx1)

private:
    void registerParameters();

    EditorLink* editor = nullptr;
};

} // namespace Vst
} // namespace Steinberg
