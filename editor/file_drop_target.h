#pragma once

#include "platform/ui/vstgui.h"

#include <functional>
#include <string>

// A drop target that takes one file its owner accepts: the path of a drag is offered to
// `accepts` while it moves and to `dropped` when it lands.
class FileDropTarget : public VSTGUI::IDropTarget, public VSTGUI::NonAtomicReferenceCounted
{
public:
	using PathCallback = std::function<bool (const std::string& path)>;

	FileDropTarget (PathCallback accepts, PathCallback dropped)
	: accepts (std::move (accepts)), dropped (std::move (dropped))
	{
	}

	VSTGUI::DragOperation onDragEnter (VSTGUI::DragEventData data) override
	{
		const std::string path = singlePath (data);
		return !path.empty () && accepts && accepts (path) ? VSTGUI::DragOperation::Copy : VSTGUI::DragOperation::None;
	}
	VSTGUI::DragOperation onDragMove (VSTGUI::DragEventData data) override { return onDragEnter (data); }
	void onDragLeave (VSTGUI::DragEventData) override {}
	bool onDrop (VSTGUI::DragEventData data) override
	{
		const std::string path = singlePath (data);
		return !path.empty () && dropped && dropped (path);
	}

	// The one file path a drag carries, or nothing.
	static std::string singlePath (const VSTGUI::DragEventData& data)
	{
		if (!data.drag || data.drag->getCount () != 1)
			return {};
		const void* bytes = nullptr;
		VSTGUI::IDataPackage::Type type = VSTGUI::IDataPackage::kError;
		const uint32_t size = data.drag->getData (0, bytes, type);
		if (type != VSTGUI::IDataPackage::kFilePath || !bytes)
			return {};
		return std::string (static_cast<const char*> (bytes), size);
	}

private:
	PathCallback accepts;
	PathCallback dropped;
};
