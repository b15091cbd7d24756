#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"

// Parameters by name, read from a loaded plug-in's controller as a host reads them.

struct ParameterEntryName
{
    std::string name;
    double value = 0.0; // the normalised value that selects it
};

struct ParameterDescription
{
    int32_t id = 0;
    std::string title; // as a host shows it
    double value = 0.0; // current normalised value
    std::string display; // the current value as the editor's readout shows it
    std::vector<ParameterEntryName> entries; // selectors and stepped parameters only
};

// Every parameter a host shows, in the controller's order, with current values.
std::vector<ParameterDescription> describeParameters(Steinberg::Vst::IEditController& controller);

// Reads "NAME=VALUE": NAME is an id or a title (letter case ignored), VALUE a normalised
// number 0..1 or, for a selector or stepped parameter, one of its entry names. False with
// the reason (and the candidates) in error.
bool resolveSetting(Steinberg::Vst::IEditController& controller, const std::string& text, int32_t& id,
                    double& value, std::string& error);
