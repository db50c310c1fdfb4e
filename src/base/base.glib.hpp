#pragma once
// Owning pointers for GLib/GObject handles, so nothing is freed by hand.
#include <glib-object.h>

#include <memory>

namespace varnelo {

// A handle released by `Free` (for boxed types with an unref function of their own).
template <class T, auto Free>
struct FreeWith {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
template <class T, auto Free>
using GHandle = std::unique_ptr<T, FreeWith<T, Free>>;

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns.
template <class T>
GObjectPtr<T> adopt(T* p) {
  return GObjectPtr<T>(p);
}
// Adds a reference of its own.
template <class T>
GObjectPtr<T> retain(T* p) {
  return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;
// Any block from g_malloc (arrays GLib hands back).
template <class T>
using GMallocPtr = std::unique_ptr<T, GFreeDeleter>;

using GErrorPtr = GHandle<GError, g_error_free>;
using GBytesPtr = GHandle<GBytes, g_bytes_unref>;
using GUriPtr = GHandle<GUri, g_uri_unref>;

// A list of strings the caller owns, list and strings alike.
inline void free_string_list(GSList* list) { g_slist_free_full(list, g_free); }
using GStringListPtr = GHandle<GSList, free_string_list>;

}  // namespace varnelo
