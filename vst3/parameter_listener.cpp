/*
 * Forwards a changed parameter's id and normalised value to the linked editor; other messages,
 * senders that are not parameters, or a missing editor are ignored.
 */
#include "vst3/parameter_listener.h"

#include "public.sdk/source/vst/vstparameters.h"
#include "editor/editor_link.h"

using namespace Steinberg;

void PLUGIN_API ParameterListener::update(FUnknown* changed, int32 message)
{
    if (message != IDependent::kChanged || !editor || !changed)
        return;
    if (auto* parameter = FCast<Vst::Parameter>(changed))
        editor->setParameter(static_cast<int32_t>(parameter->getInfo().id), parameter->getNormalized());
}
