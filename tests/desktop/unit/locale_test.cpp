// The window's messages and dates are Spanish whatever locale the session sets.
#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "window/window.locale.hpp"

namespace {

const char* const kVars[] = {"LC_ALL", "LANG", "LANGUAGE", "LC_MESSAGES", "LC_TIME", "LC_CTYPE"};

struct Session {
  const char* lc_all;
  const char* lang;
  const char* lc_ctype;
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool installed(const std::string& name) {
  locale_t probe = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (probe) freelocale(probe);
  return probe != nullptr;
}

TEST(SpanishInterface, MessagesAndDatesAreSpanishWhateverTheSessionSets) {
  const Session sessions[] = {
      {nullptr, nullptr, nullptr},              // nothing set: plain C
      {nullptr, "C", nullptr},                  // C explicitly
      {nullptr, "C.UTF-8", nullptr},            // the UTF-8 C locale
      {"en_US.UTF-8", nullptr, nullptr},        // LC_ALL overrides all
      {nullptr, "xx_YY.UTF-8", "zz_ZZ.UTF-8"},  // locales this system lacks
      {nullptr, "en_GB.UTF-8", nullptr},        // another language
  };
  for (const Session& s : sessions) {
    for (const char* var : kVars) unsetenv(var);
    if (s.lc_all) setenv("LC_ALL", s.lc_all, 1);
    if (s.lang) setenv("LANG", s.lang, 1);
    if (s.lc_ctype) setenv("LC_CTYPE", s.lc_ctype, 1);
    varnelo::use_spanish_interface();
    SCOPED_TRACE(std::string("LC_ALL=") + (s.lc_all ? s.lc_all : "") +
                 " LANG=" + (s.lang ? s.lang : ""));
    EXPECT_EQ(env("LANGUAGE"), "es_ES:es");
    EXPECT_EQ(env("LC_ALL"), "") << "LC_ALL would override the Spanish categories";
    // Every category the session asks for exists, so none drops the others back to C.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    // gettext reads LANGUAGE only when the messages locale is not plain C.
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    EXPECT_NE(messages, "C");
    EXPECT_NE(messages, "POSIX");
    if (installed("es_ES.UTF-8")) {
      EXPECT_EQ(messages.substr(0, 5), "es_ES");
      EXPECT_EQ(std::string(std::setlocale(LC_TIME, nullptr)).substr(0, 5), "es_ES");
    }
    std::setlocale(LC_ALL, "C");
  }
  for (const char* var : kVars) unsetenv(var);
}

}  // namespace
