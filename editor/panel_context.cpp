/*
 * Keeps a nesting count per parameter so that the host sees one begin and one end per gesture, and
 * wraps any lone change in its own gesture.
 */
#include "panel_context.h"

void ParameterEdits::beginEdit (int32_t id)
{
	// Only the first begin of a parameter reaches the host. For example, two nested begins raise
	// the count to 2 but call the host once.
	if (isParameter (id) && open[static_cast<size_t> (id)]++ == 0)
		host.beginEdit (id);
}

bool ParameterEdits::performEdit (int32_t id, double value)
{
	if (!isParameter (id))
		return false;
	if (isEditing (id))
		return host.performEdit (id, value);
	beginEdit (id);
	const bool taken = host.performEdit (id, value);
	endEdit (id);
	return taken;
}

void ParameterEdits::endEdit (int32_t id)
{
	// An end without a matching begin is ignored, so the count never drops below zero.
	if (isParameter (id) && open[static_cast<size_t> (id)] > 0 && --open[static_cast<size_t> (id)] == 0)
		host.endEdit (id);
}

bool ParameterEdits::edit (const std::vector<std::pair<int32_t, double>>& changes)
{
	for (const auto& change : changes)
		beginEdit (change.first);
	bool taken = true;
	for (const auto& change : changes)
		taken = performEdit (change.first, change.second) && taken;
	for (const auto& change : changes)
		endEdit (change.first);
	return taken;
}

void ParameterEdits::endAll ()
{
	for (int32_t id = 0; id < kNumParameters; ++id)
		while (isEditing (id))
			endEdit (id);
}
