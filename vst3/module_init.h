#pragma once

#include <functional>

// The module's entry and exit bookkeeping and its registry of initialisers. Toolkit glue
// registers its set-up here (a static ModuleInitializer); the exported ModuleEntry and
// ModuleExit of the bundle forward to moduleEntry and moduleExit.
namespace Steinberg {

using ModuleInitFunction = std::function<void()>;

// Lower priorities run first.
struct ModuleInitializer
{
    explicit ModuleInitializer(ModuleInitFunction function, unsigned priority = 1000);
};

struct ModuleTerminator
{
    explicit ModuleTerminator(ModuleInitFunction function, unsigned priority = 1000);
};

bool InitModule();
bool DeinitModule();

// The handle passed to the first ModuleEntry, null outside an entry.
void* getPlatformModuleHandle();

// Counts entries: the first stores the handle and runs the initialisers, the last exit
// runs the de-initialisers. An exit without an entry returns false.
bool moduleEntry(void* sharedLibraryHandle);
bool moduleExit();

} // namespace Steinberg
