#pragma once
// Owning pointers for GLib/GObject handles, so nothing is freed by hand.
#include <glib-object.h>

#include <memory>

namespace varnelo {

struct GObjectUnref {
  void operator()(gpointer p) const { if (p) g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns.
template <class T>
GObjectPtr<T> adopt(T* p) { return GObjectPtr<T>(p); }
// Adds a reference of its own.
template <class T>
GObjectPtr<T> retain(T* p) { return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { if (e) g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace varnelo
