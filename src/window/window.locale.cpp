#include "window/window.locale.hpp"

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace varnelo {
namespace {

bool locale_installed(const char* name) {
  locale_t probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (!probe) return false;
  freelocale(probe);
  return true;
}

const char* installed_spanish_locale() {
  for (const char* name : {"es_ES.UTF-8", "es_ES.utf8"})
    if (locale_installed(name)) return name;
  return nullptr;
}

// A locale the system lacks makes the C library drop every category back to plain C:
// such a setting is replaced by the UTF-8 C locale (LANG) or left out (the others).
void drop_missing_locales() {
  for (const char* var : {"LANG", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                          "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                          "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
    const char* value = std::getenv(var);
    if (!value || !*value || locale_installed(value)) continue;
    if (std::string(var) == "LANG" && locale_installed("C.UTF-8"))
      setenv(var, "C.UTF-8", 1);
    else
      unsetenv(var);
  }
}

// The messages locale the environment asks for, as the C library resolves it.
std::string requested_messages_locale() {
  const char* got = std::setlocale(LC_MESSAGES, "");
  std::string name = got ? got : "C";
  std::setlocale(LC_MESSAGES, "C");
  return name;
}

}  // namespace

const char* const kInterfaceLanguages[] = {"es-ES", "es", nullptr};

void use_spanish_interface() {
  // LC_ALL would override every category set below: the user's choice stays for the rest.
  if (const char* all = std::getenv("LC_ALL"); all && *all) {
    setenv("LANG", all, 1);
    unsetenv("LC_ALL");
  }
  drop_missing_locales();
  const char* spanish = installed_spanish_locale();
  if (spanish) {
    setenv("LC_MESSAGES", spanish, 1);
    setenv("LC_TIME", spanish, 1);  // month and day names of GTK's calendar
  } else {
    // gettext ignores LANGUAGE under the plain C locale; C.UTF-8 lets it through.
    const std::string messages = requested_messages_locale();
    if ((messages == "C" || messages == "POSIX") && locale_installed("C.UTF-8"))
      setenv("LC_MESSAGES", "C.UTF-8", 1);
  }
  setenv("LANGUAGE", "es_ES:es", 1);
}

}  // namespace varnelo
