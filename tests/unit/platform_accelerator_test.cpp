/*
 * Feeds shortcut texts to parse_accelerator and pins both outcomes: the canonical spelling of a
 * chord it accepts and the exact error of one it refuses. Each test walks a table and asserts ok()
 * before it reads the parsed value or the error, so the first row that goes the wrong way ends
 * that test.
 */
#include <gtest/gtest.h>

#include "platform/accelerator.h"

namespace nolu::platform {
namespace {

TEST(Accelerator, ParsesToOneSpellingPerChord) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // Modifiers come out as Control, Alt, Shift in whatever order they were typed:
  // "Shift+CmdOrCtrl+k" gives "Control+Shift+K". A plus sign both separates and names a key, so
  // "Ctrl++" ends in Plus.
  const Case cases[] = {
      {"CommandOrControl+Shift+K", "Control+Shift+K"},
      {"Shift+CmdOrCtrl+k", "Control+Shift+K"},
      {"CmdOrCtrl+Alt+Shift+Space", "Control+Alt+Shift+Space"},
      {"Alt+Space", "Alt+Space"},
      {"ctrl+alt+shift+escape", "Control+Alt+Shift+Escape"},
      {"Super+Left", "Super+Left"},
      {"Command+Up", "Super+Up"},
      {"Meta+ArrowDown", "Super+Down"},
      {"Option+Comma", "Alt+Comma"},
      {"Ctrl+,", "Control+Comma"},
      {"Ctrl+KeyW", "Control+W"},
      {"Ctrl+Digit5", "Control+5"},
      {"Ctrl+5", "Control+5"},
      {"F12", "F12"},
      {"Shift+f24", "Shift+F24"},
      {"Ctrl++", "Control+Plus"},
      {"Ctrl+Numpad7", "Control+Numpad7"},
      {"Alt+MediaPlayPause", "Alt+MediaPlayPause"},
      {"Control+Return", "Control+Enter"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->canonical(), c.canonical) << c.text;
  }
}

TEST(Accelerator, RefusesTextsThatNameNoSingleKey) {
  struct Case {
    const char* text;
    const char* error;
  };
  // F24 parses above, so F25 is the first function key out of range. "Ctrl++K" has text after the
  // second plus, which makes the middle part empty.
  const Case cases[] = {
      {"", "invalid accelerator \"\": no key"},
      {"Ctrl+Shift", "invalid accelerator \"Ctrl+Shift\": no key"},
      {"Ctrl+A+B", "invalid accelerator \"Ctrl+A+B\": more than one key"},
      {"Ctrl+Hyper", "invalid accelerator \"Ctrl+Hyper\": unknown key \"Hyper\""},
      {"Ctrl++K", "invalid accelerator \"Ctrl++K\": empty part"},
      {"F25", "invalid accelerator \"F25\": unknown key \"F25\""},
      {"Ctrl+KeyWW", "invalid accelerator \"Ctrl+KeyWW\": unknown key \"KeyWW\""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace nolu::platform
