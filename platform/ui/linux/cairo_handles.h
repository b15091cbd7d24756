/*
 * Wraps Cairo and Pango C handles in RAII owners that each hold exactly one reference. Copying
 * takes a further reference through the library's reference function, and destruction releases it
 * with the matching destroy or unref function.
 */
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <utility>

namespace VSTGUI {
namespace Cairo {

// Owns one reference of a C handle and releases it with the library's own function.
template <typename T, void (*Destroy) (T*), T* (*Reference) (T*)>
class Handle
{
public:
	Handle () = default;
	// Adopts the pointer without adding a reference, so only pass a reference the caller owns and
	// gives up, such as the result of a create call.
	explicit Handle (T* handle) : handle (handle) {}
	Handle (const Handle& other) : handle (other.handle ? Reference (other.handle) : nullptr) {}
	Handle (Handle&& other) noexcept : handle (std::exchange (other.handle, nullptr)) {}
	// Taking the argument by value lets one body serve both copy and move assignment. The old
	// handle ends up in other and is released when other is destroyed.
	Handle& operator= (Handle other) noexcept
	{
		std::swap (handle, other.handle);
		return *this;
	}
	~Handle ()
	{
		if (handle)
			Destroy (handle);
	}

	T* get () const { return handle; }
	explicit operator bool () const { return handle != nullptr; }
	// reset(p) adopts p as the explicit constructor does and releases the previous handle. reset()
	// only releases it.
	void reset (T* newHandle = nullptr) { *this = Handle (newHandle); }

private:
	T* handle {nullptr};
};

using Surface = Handle<cairo_surface_t, cairo_surface_destroy, cairo_surface_reference>;
using Context = Handle<cairo_t, cairo_destroy, cairo_reference>;

inline void unrefObject (PangoLayout* layout) { g_object_unref (layout); }
inline PangoLayout* refObject (PangoLayout* layout) { return static_cast<PangoLayout*> (g_object_ref (layout)); }
using Layout = Handle<PangoLayout, unrefObject, refObject>;

inline void unrefContext (PangoContext* context) { g_object_unref (context); }
inline PangoContext* refContext (PangoContext* context) { return static_cast<PangoContext*> (g_object_ref (context)); }
using PangoContextHandle = Handle<PangoContext, unrefContext, refContext>;

// A font description has no reference count, so its "reference" is a full copy that each owner
// frees separately.
inline PangoFontDescription* copyFontDescription (PangoFontDescription* d) { return pango_font_description_copy (d); }
using FontDescription = Handle<PangoFontDescription, pango_font_description_free, copyFontDescription>;

} // namespace Cairo
} // namespace VSTGUI
