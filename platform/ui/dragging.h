#pragma once

#include "cgraphics.h"

namespace VSTGUI {

// The data of a drag: entries of text (file paths for dropped files) or binary data.
class IDataPackage : public NonAtomicReferenceCounted
{
public:
	enum Type
	{
		kFilePath = 0,
		kText,
		kBinary,
		kError = -1
	};
	virtual uint32_t getCount () const = 0;
	virtual uint32_t getDataSize (uint32_t index) const = 0;
	virtual Type getDataType (uint32_t index) const = 0;
	// Stores a pointer to the entry's bytes in `buffer` and returns their number.
	virtual uint32_t getData (uint32_t index, const void*& buffer, Type& type) const = 0;
};

enum class DragOperation
{
	Copy,
	Move,
	None
};

struct DragEventData
{
	IDataPackage* drag {nullptr};
	CPoint pos;
	int32_t modifiers {0}; // kShift, kControl, kAlt, kApple
};

class IDropTarget : virtual public IReference
{
public:
	virtual DragOperation onDragEnter (DragEventData data) = 0;
	virtual DragOperation onDragMove (DragEventData data) = 0;
	virtual void onDragLeave (DragEventData data) = 0;
	virtual bool onDrop (DragEventData data) = 0;
};

} // namespace VSTGUI
