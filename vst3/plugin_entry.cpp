// The bundle's exported entry points and its factory. Everything else lives in the logic
// library, so tests can link it directly; only this file is built into the module alone.
#include "instance/settings_hook.h"
#include "vst3/module_init.h"
#include "vst3/plugin_factory.h"
#include "vst3/tessaro.h"
#include "vst3/tessaro_controller.h"
#include "vst3/tessaro_ids.h"
#ifdef TESSARO_HAS_EDITOR
#include "vst3/tessaro_editor_view.h"
#endif

using namespace Steinberg;

namespace {

class TessaroFactory;
TessaroFactory* factory = nullptr;

// Clears the module's pointer when the host drops its last reference, so a later
// GetPluginFactory builds a fresh factory instead of handing out a dead one.
class TessaroFactory : public CPluginFactory
{
public:
    using CPluginFactory::CPluginFactory;
    ~TessaroFactory() override
    {
        if (factory == this)
            factory = nullptr;
    }
};

TessaroFactory* makeFactory()
{
    auto* made = new TessaroFactory(PFactoryInfo(kTessaroVendor, kTessaroUrl, kTessaroEmail, PFactoryInfo::kUnicode));
    const PClassInfo2 processor(kTessaroProcessorUID.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                                "Tessaro", Vst::kDistributable, "Fx", "", kTessaroVersion, kTessaroSdkVersion);
    const PClassInfo2 controller(kTessaroControllerUID.toTUID(), PClassInfo::kManyInstances,
                                 kVstComponentControllerClass, "TessaroController", 0, "", "", kTessaroVersion,
                                 kTessaroSdkVersion);
    made->registerClass(processor, &Vst::Tessaro::createInstance);
    made->registerClass(controller, &Vst::TessaroController::createInstance);
    return made;
}

} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
{
    return moduleEntry(sharedLibraryHandle);
}

SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    return moduleExit();
}

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (!factory)
    {
        installSettingsHook();
#ifdef TESSARO_HAS_EDITOR
        Vst::TessaroController::createEditorView = &TessaroEditorView::create;
#endif
        factory = makeFactory();
        return factory;
    }
    factory->addRef();
    return factory;
}

} // extern "C"
