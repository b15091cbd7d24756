/*
 * Registers a construction callback on TessaroFX whose only work is calling getApplicationPath.
 */
#include "instance/settings_hook.h"

#include "engine/tessaro_fx.h"
#include "settings/settings_file.h"

namespace {

void touchSettingsFolder()
{
    getApplicationPath();
}

} // namespace

void installSettingsHook()
{
    TessaroFX::onConstructed = &touchSettingsFolder;
}
