#pragma once

#include "base/source/fobject.h"

class EditorLink;

// Dependent of the controller's parameter objects: passes every value change to the open
// editor. The editor links itself while open and registers the listener with each
// parameter; without a linked editor changes go nowhere. UI thread only.
class ParameterListener : public Steinberg::FObject
{
public:
    ParameterListener() = default;
    ~ParameterListener() override = default;

    void PLUGIN_API update(Steinberg::FUnknown* changed, Steinberg::int32 message) SMTG_OVERRIDE;

    EditorLink* editor = nullptr;
};
