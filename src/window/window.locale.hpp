#pragma once
// The window speaks Spanish whatever the system's locale: GTK's and WebKit's own texts
// (file chooser, tooltips, calendar) and the dates the page writes.

namespace varnelo {

// Sets the environment the messages and time formats are read from, for this process and
// the web processes it starts. Call before GTK initialises (it reads the locale then).
void use_spanish_interface();

// The web view's languages (Accept-Language, navigator.language, the default of the
// page's date and number formats), most preferred first; null-terminated.
extern const char* const kInterfaceLanguages[];

}  // namespace varnelo
