/*
 * Provides the toolkit's intrusive reference counting and its text type. ReferenceCounted keeps a
 * count that starts at one; when forget brings it to zero, beforeDelete runs and the object
 * deletes itself. CBaseObject adds the notify hook on top of that count. SharedPointer holds one
 * reference per non-null pointer, taking one on copy and giving it back on destruction. owned and
 * makeOwned adopt the creator's initial reference instead of adding a second one.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace VSTGUI {

using CCoord = double;
using IdStringPtr = const char*;
using UTF8StringPtr = const char*;

enum CMessageResult
{
	kMessageUnknown = 0,
	kMessageNotified = 1
};

// Reference counting as the views, bitmaps, menus and timers share it: an object starts with
// one reference that belongs to whoever created it.
class IReference
{
public:
	virtual ~IReference () noexcept = default;
	virtual void remember () = 0;
	virtual void forget () = 0;
};

template <typename T>
class ReferenceCounted : virtual public IReference
{
public:
	ReferenceCounted () = default;
	// The count is deliberately not copied. A copy starts at one, owned by whoever made it, and
	// assignment leaves the target's own count alone.
	ReferenceCounted (const ReferenceCounted&) {}
	ReferenceCounted& operator= (const ReferenceCounted&) { return *this; }

	void remember () override { ++nbReference; }
	// beforeDelete is a virtual call from an ordinary method, so a derived override still runs
	// with the whole object intact before delete this.
	void forget () override
	{
		if (--nbReference == 0)
		{
			beforeDelete ();
			delete this;
		}
	}
	T getNbReference () const { return nbReference; }

protected:
	virtual void beforeDelete () {}

private:
	// The initial reference belongs to the creator. Handing the object to a SharedPointer without
	// owned therefore leaves the count at two.
	T nbReference {1};
};

using NonAtomicReferenceCounted = ReferenceCounted<int32_t>;

class CBaseObject : public NonAtomicReferenceCounted
{
public:
	// Messages between objects (timers, file selectors) arrive here; the answer says whether
	// the receiver knew the message.
	virtual CMessageResult notify (CBaseObject* sender, IdStringPtr message) { return kMessageUnknown; }
};

template <class I>
class SharedPointer
{
public:
	SharedPointer () noexcept = default;
	// Passing remember as false adopts a reference the caller already holds; owned and makeOwned
	// use this.
	SharedPointer (I* ptr, bool remember = true) noexcept : ptr (ptr)
	{
		if (ptr && remember)
			ptr->remember ();
	}
	SharedPointer (const SharedPointer& other) noexcept : SharedPointer (other.ptr) {}
	template <class T>
	SharedPointer (const SharedPointer<T>& other) noexcept : SharedPointer (other.get ())
	{
	}
	// The source becomes null, so the count is unchanged by the move.
	SharedPointer (SharedPointer&& other) noexcept : ptr (std::exchange (other.ptr, nullptr)) {}
	~SharedPointer () noexcept
	{
		if (ptr)
			ptr->forget ();
	}

	// Routes through the raw-pointer assignment, whose equality check makes self-assignment a
	// no-op.
	SharedPointer& operator= (const SharedPointer& other) noexcept { return *this = other.ptr; }
	SharedPointer& operator= (SharedPointer&& other) noexcept
	{
		if (this != &other)
		{
			if (ptr)
				ptr->forget ();
			ptr = std::exchange (other.ptr, nullptr);
		}
		return *this;
	}
	// The new pointer is remembered before the old one is forgotten. This keeps newPtr alive when
	// the old object held its last other reference. Doing it the other way round could delete
	// newPtr while it is still needed.
	SharedPointer& operator= (I* newPtr) noexcept
	{
		if (newPtr != ptr)
		{
			if (newPtr)
				newPtr->remember ();
			if (ptr)
				ptr->forget ();
			ptr = newPtr;
		}
		return *this;
	}

	I* get () const noexcept { return ptr; }
	I* operator-> () const noexcept { return ptr; }
	I& operator* () const noexcept { return *ptr; }
	operator I* () const noexcept { return ptr; }
	explicit operator bool () const noexcept { return ptr != nullptr; }

	template <class T>
	T* cast () const
	{
		return dynamic_cast<T*> (ptr);
	}

private:
	I* ptr {nullptr};
};

// Takes over the creator's reference instead of adding one.
template <class I>
SharedPointer<I> owned (I* p) noexcept
{
	return SharedPointer<I> (p, false);
}

template <class I>
SharedPointer<I> shared (I* p) noexcept
{
	return SharedPointer<I> (p, true);
}

template <class I, typename... Args>
SharedPointer<I> makeOwned (Args&&... args)
{
	// The new object's initial count of 1 is adopted, so the result holds exactly one reference.
	return SharedPointer<I> (new I (std::forward<Args> (args)...), false);
}

// UTF-8 text as the toolkit passes it around; converts from C strings (null gives the empty
// text) and from std::string.
class UTF8String
{
public:
	UTF8String () = default;
	UTF8String (const char* str) : string (str ? str : "") {}
	UTF8String (std::string str) : string (std::move (str)) {}

	const std::string& getString () const noexcept { return string; }
	const char* data () const noexcept { return string.data (); }
	const char* get () const noexcept { return string.c_str (); }
	size_t length () const noexcept { return string.length (); }
	bool empty () const noexcept { return string.empty (); }
	operator const char* () const noexcept { return string.c_str (); }
	operator const std::string& () const noexcept { return string; }

	bool operator== (const UTF8String& other) const { return string == other.string; }
	bool operator!= (const UTF8String& other) const { return string != other.string; }
	// A null pointer compares unequal even to an empty string, although the constructor turns null
	// into empty text.
	bool operator== (const char* other) const { return other && string == other; }
	bool operator!= (const char* other) const { return !(*this == other); }

private:
	std::string string;
};

} // namespace VSTGUI
