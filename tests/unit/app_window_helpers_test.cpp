/*
 * Checks the helpers that change a window's collection behavior, alpha and level and the
 * application's presentation options, using fake windows that log their calls and can be told to
 * refuse one. The tests build an AppWorld, call a helper, then compare its result or error text
 * with what the fake window holds or has logged. The collection-behavior shim reports a failure
 * through a caller's character buffer, so the last two tests pin down how such bytes become text:
 * read up to the first zero, invalid UTF-8 replaced, a fallback used when nothing is there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "common/text.h"
#include "window_natives/window_helpers.h"
#include "window_shims.h"

namespace nolu::window_natives {
namespace {

using platform::fake::FakeWindow;

// The cases amount to a managed mask of 0x53: joining clears those bits and sets 0x51, leaving
// clears them and sets 0x42, and bits outside the mask survive. So 0x80 joins as 0x80 | 0x51 =
// 0xD1 and leaves as 0x80 | 0x42 = 0xC2.
TEST(CollectionBehavior, JoinsAndLeavesKeepingOtherBits) {
  struct Case {
    std::uint64_t old_word;
    bool join;
    std::uint64_t new_word;
    bool written;
  };
  const Case cases[] = {
      {0x0, true, 0x51, true},
      {0x80, true, 0xD1, true},  // a full-screen bit stays
      {0x80, false, 0xC2, true},
      {0x53, true, 0x51, true},  // every managed bit set: the stray ones go
      {0x53, false, 0x42, true},
      {0x51, true, 0x51, false},  // already there: not written again
      {0x142, false, 0x142, false},
      {0xFFFF'0000'0000'0000, true, 0xFFFF'0000'0000'0051, true},
  };
  for (const Case& c : cases) {
    test::AppWorld world;
    FakeWindow& overlay = world.window("overlay");
    // A new fake window starts at 0, so the zero case needs no preparing write.
    if (c.old_word) {
      ASSERT_TRUE(overlay.set_collection_behavior(c.old_word).ok());
    }
    // Drops the preparing write from the log, so the count below covers the helper alone. Reads
    // are not logged, which is why an unchanged word leaves the log empty.
    overlay.clear_calls();
    auto change = set_collection_behavior(overlay, c.join);
    ASSERT_TRUE(change.ok()) << change.error();
    EXPECT_EQ(change->old_word, c.old_word) << std::hex << c.old_word;
    EXPECT_EQ(change->new_word, c.new_word) << std::hex << c.old_word;
    EXPECT_EQ(overlay.collection_behavior(), c.new_word) << std::hex << c.old_word;
    EXPECT_EQ(overlay.calls().size(), c.written ? 1u : 0u) << std::hex << c.old_word;
  }
}

TEST(CollectionBehavior, NewWordIsWhatTheWindowReadsBack) {
  test::AppWorld world;
  FakeWindow& overlay = world.window("overlay");
  // The fake window now drops bit 0x40 from what it is given: writing 0x51 reads back as 0x11. The
  // helper has to report the word the window kept, not the one it asked for.
  overlay.set_behavior_mask(~std::uint64_t{0x40});
  auto change = set_collection_behavior(overlay, true);
  ASSERT_TRUE(change.ok());
  EXPECT_EQ(change->new_word, 0x11u);
}

TEST(CollectionBehavior, FailuresBecomeTheErrorText) {
  struct Case {
    const char* what;
    std::string reason;
    std::string want;
  };
  // 600 characters do not fit the error buffer: 511 of them and a terminating zero do.
  const std::string long_reason(600, 'x');
  const Case cases[] = {
      {"short reason", "window is gone", "window is gone"},
      {"reason longer than the buffer", long_reason, std::string(511, 'x')},
      {"empty reason", "", "unknown NSException while setting collectionBehavior"},
  };
  for (const Case& c : cases) {
    test::AppWorld world;
    FakeWindow& overlay = world.window("overlay");
    overlay.fail("set_collection_behavior", c.reason);
    auto change = set_collection_behavior(overlay, true);
    ASSERT_FALSE(change.ok()) << c.what;
    EXPECT_EQ(change.error(), c.want) << c.what;
    // A refused write must leave the word at its initial 0.
    EXPECT_EQ(overlay.collection_behavior(), 0u) << c.what;
  }
}

TEST(CollectionBehaviorShim, HonoursNullOutputsAndSmallBuffers) {
  test::AppWorld world;
  FakeWindow& overlay = world.window("overlay");
  // The shim returns 0 for success and 1 for failure. Null output pointers are skipped, and the
  // change is still made.
  EXPECT_EQ(nolu_set_collection_behavior(&overlay, 1, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(overlay.collection_behavior(), 0x51u);

  overlay.fail("set_collection_behavior", "refused");
  std::uint64_t old_word = 7, new_word = 7;
  char buf[4];
  // Filled with non-zero bytes so that the terminator has to come from the shim. Four bytes leave
  // room for "ref" and its zero.
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(nolu_set_collection_behavior(&overlay, 0, &old_word, &new_word, buf, sizeof buf), 1);
  EXPECT_EQ(old_word, 0x51u) << "stored before the failure";
  EXPECT_EQ(new_word, 7u) << "left as it was";
  EXPECT_STREQ(buf, "ref");

  char untouched[2] = {'a', 'b'};
  // With a size of 0 not even a terminator may be written. The refusal set above still applies to
  // this call and the next one.
  EXPECT_EQ(nolu_set_collection_behavior(&overlay, 0, nullptr, nullptr, untouched, 0), 1);
  EXPECT_EQ(untouched[0], 'a');
  // A null buffer must not be written to, whatever size is passed with it.
  EXPECT_EQ(nolu_set_collection_behavior(&overlay, 0, nullptr, nullptr, nullptr, 512), 1);
}

TEST(WindowHelpers, FindWindowsByLabelAndApplyTheChange) {
  test::AppWorld world({"overlay", "wallpaper"});
  struct Case {
    const char* what;
    std::function<Status(shell::Shell&)> call;
    std::string want_error;  // "" for success
    // Window whose call log is checked; null where the lookup fails and there is no window to look
    // at.
    const char* label;
    // Empty when the window exists but must not have been called, as for the unknown level key,
    // which is refused before the window is touched.
    std::string want_call;
  };
  const Case cases[] = {
      {"alpha as given", [](shell::Shell& s) { return set_window_alpha(s, "overlay", 1.5); }, "",
       "overlay", "set_alpha 1.5"},
      {"raw level", [](shell::Shell& s) { return set_window_level(s, "overlay", 26); }, "",
       "overlay", "set_level 26"},
      {"desktop level key",
       [](shell::Shell& s) { return set_window_level_for_key(s, "wallpaper", 2); }, "", "wallpaper",
       "set_level " + std::to_string(platform::kDesktopWindowLevel)},
      {"normal level key",
       [](shell::Shell& s) { return set_window_level_for_key(s, "overlay", 4); }, "", "overlay",
       "set_level 0"},
      {"unknown level key",
       [](shell::Shell& s) { return set_window_level_for_key(s, "overlay", 9); },
       "unsupported window level key 9", "overlay", ""},
      {"missing window", [](shell::Shell& s) { return set_window_level(s, "bypass-hint", 27); },
       "bypass-hint window not found", nullptr, ""},
      {"missing window by key",
       [](shell::Shell& s) { return set_window_level_for_key(s, "main", 2); },
       "main window not found", nullptr, ""},
      {"missing window for alpha",
       [](shell::Shell& s) { return set_window_alpha(s, "tray-panel", 1); },
       "tray-panel window not found", nullptr, ""},
  };
  for (const Case& c : cases) {
    // One world serves all cases, so calls logged by the case before have to go first.
    for (const char* label : {"overlay", "wallpaper"}) world.window(label).clear_calls();
    Status status = c.call(world.shell);
    EXPECT_EQ(status.ok() ? "" : status.error(), c.want_error) << c.what;
    if (c.label) {
      EXPECT_EQ(world.window(c.label).calls(), c.want_call.empty()
                                                   ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.want_call})
          << c.what;
    }
  }
}

TEST(WindowHelpers, AWindowThatRefusesGivesItsErrorText) {
  test::AppWorld world;
  // The window's own reason comes through unchanged, with no prefix naming the helper or the
  // label.
  world.window("overlay").fail("set_level", "no such level here");
  Status status = set_window_level(world.shell, "overlay", 26);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no such level here");
}

TEST(PresentationOptions, CoverTheScreenWithTheOverlayWhileSet) {
  test::AppWorld world;
  auto app = shared_application(world.shell);
  ASSERT_TRUE(app.ok());
  // Two lookups must give the same object, or options set through one would not be seen through
  // the other.
  EXPECT_EQ(*shared_application(world.shell), *app) << "one application object";
  EXPECT_EQ((*app)->presentation_options(), 0u);

  // The returned value is the options now in force, and a non-zero value also puts the overlay
  // window in full screen; 0 takes it out again.
  auto set = set_presentation_options(world.shell, 4);
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(*set, 4u);
  EXPECT_TRUE(world.window("overlay").is_fullscreen());

  set = set_presentation_options(world.shell, 0);
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(*set, 0u);
  EXPECT_FALSE(world.window("overlay").is_fullscreen());

  // An empty reason makes the helper fall back to its fixed text. The options were 0 before this
  // call and must still be 0 after it.
  world.window("overlay").fail("set_fullscreen", "");
  set = set_presentation_options(world.shell, 4);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), "unknown NSException while setting presentationOptions");
  EXPECT_EQ((*app)->presentation_options(), 0u) << "unchanged after a failure";
}

TEST(Utf8, InvalidSequencesAreReplaced) {
  struct Case {
    std::string in;
    std::string out;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  // Bytes that could begin a valid sequence are replaced together, other bad bytes one by one. E2
  // 82 is a valid start, so it gives one replacement; in ED A0 80 the A0 may not follow ED, so
  // each of the three bytes gives its own. Some literals are split because a hex escape takes in
  // the hex digits after it: "\x80b" would be a single escape.
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"cut \xE2\x82", "cut " + r},         // a sequence cut at the buffer's end
      {"\xC0\xAF", r + r},                  // overlong lead byte
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"a\x80"
       "b",
       "a" + r + "b"},  // stray continuation byte
      {"\xE2\x82"
       "A",
       r + "A"},  // a shortened sequence is one replacement
  };
  for (const Case& c : cases) EXPECT_EQ(text::decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(Utf8, ErrorBufferIsReadUpToItsFirstZero) {
  const char buf[8] = {'a', 'b', '\0', 'c', 'd', 'e', 'f', 'g'};
  EXPECT_EQ(error_from_buffer(buf, sizeof buf, "fallback"), "ab");
  const char full[3] = {'x', 'y', 'z'};  // no zero at all: the size bounds it
  EXPECT_EQ(error_from_buffer(full, sizeof full, "fallback"), "xyz");
  // A buffer holding only its terminator carries no reason, so the fallback is used.
  EXPECT_EQ(error_from_buffer("", 1, "fallback"), "fallback");
}

}  // namespace
}  // namespace nolu::window_natives
