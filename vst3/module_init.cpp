/*
 * Keeps two registries of functions, filled by static ModuleInitializer and ModuleTerminator
 * objects. One registry runs in priority order when the module is first entered, the other when it
 * is last left. Entries and exits are counted, so nested calls from a host only adjust the count.
 */
#include "vst3/module_init.h"

#include <algorithm>
#include <vector>

namespace Steinberg {
namespace {

struct Registered
{
    unsigned priority;
    ModuleInitFunction function;
};

// Function-local statics: initialisers of other translation units may register before
// this file's own statics would be constructed.
std::vector<Registered>& initializers()
{
    static std::vector<Registered> list;
    return list;
}

std::vector<Registered>& terminators()
{
    static std::vector<Registered> list;
    return list;
}

void runAll(std::vector<Registered>& list)
{
    // stable_sort keeps registration order among equal priorities, so two entries at 1000 run in
    // the order they registered.
    std::stable_sort(list.begin(), list.end(),
                     [](const Registered& a, const Registered& b) { return a.priority < b.priority; });
    // Empty std::function entries are skipped, since calling one would throw bad_function_call.
    for (auto& entry : list)
        if (entry.function)
            entry.function();
}

int entryCount = 0;
void* moduleHandle = nullptr;

} // namespace

ModuleInitializer::ModuleInitializer(ModuleInitFunction function, unsigned priority)
{
    initializers().push_back({priority, std::move(function)});
}

ModuleTerminator::ModuleTerminator(ModuleInitFunction function, unsigned priority)
{
    terminators().push_back({priority, std::move(function)});
}

bool InitModule()
{
    runAll(initializers());
    return true;
}

bool DeinitModule()
{
    runAll(terminators());
    return true;
}

void* getPlatformModuleHandle()
{
    return moduleHandle;
}

bool moduleEntry(void* sharedLibraryHandle)
{
    if (++entryCount > 1)
        return true;
    moduleHandle = sharedLibraryHandle;
    return InitModule();
}

bool moduleExit()
{
    // Keeps the count from going negative on an unmatched exit.
    if (entryCount <= 0)
        return false;
    if (--entryCount > 0)
        return true;
    moduleHandle = nullptr;
    return DeinitModule();
}

} // namespace Steinberg
