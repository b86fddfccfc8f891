#include "common/panic.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "test_support.h"

namespace nolu {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::size_t count_scalars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// ---------------------------------------------------------------- formatting

struct FormatCase {
  const char* name;
  PanicInfo info;
  const char* expected;
};

TEST(PanicReport, FormatsDescriptionAndLocation) {
  const FormatCase cases[] = {
      {"message and location",
       {"index out of range", PanicLocation{"src/app/x.cpp", 12, 5}},
       "[PANIC] panicked at src/app/x.cpp:12:5:\nindex out of range\n"
       "Location: Some(Location { file: \"src/app/x.cpp\", line: 12, col: 5 })\n"},
      {"no message",
       {std::nullopt, PanicLocation{"a.cpp", 1, 2}},
       "[PANIC] panicked at a.cpp:1:2\n"
       "Location: Some(Location { file: \"a.cpp\", line: 1, col: 2 })\n"},
      {"no location",
       {"boom", std::nullopt},
       "[PANIC] panicked at <unknown>:\nboom\nLocation: None\n"},
      {"quote and backslash in the file name are escaped",
       {"m", PanicLocation{"we\"ird\\f.cpp", 3, 4}},
       "[PANIC] panicked at we\"ird\\f.cpp:3:4:\nm\n"
       "Location: Some(Location { file: \"we\\\"ird\\\\f.cpp\", line: 3, col: 4 })\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_panic_report(c.info), c.expected) << c.name;
  }
}

// ---------------------------------------------------------- cut and redaction

struct RedactCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(PanicReport, RedactsLongTokenRuns) {
  const std::string hex40 = "0123456789abcdef0123456789abcdef01234567";
  const std::string long32 = repeat("Ab", 16);
  const RedactCase cases[] = {
      {"empty", "", ""},
      {"15 token chars stay", repeat("a", 15), repeat("a", 15)},
      {"16 token chars go", repeat("a", 16), "[REDACTED]"},
      {"dot, underscore and dash are token chars", "ab.cd_ef-gh.ij_k", "[REDACTED]"},
      {"40-char hex token in a message", "key=" + hex40 + " used\n", "key=[REDACTED] used\n"},
      {"run that ends the text", "x " + hex40, "x [REDACTED]"},
      {"path components judged one by one", "/home/u/src/" + long32 + "/panic_test.cpp:9:1",
       "/home/u/src/[REDACTED]/panic_test.cpp:9:1"},
      {"short path kept", "src/app/panic.cpp:10:3", "src/app/panic.cpp:10:3"},
      {"multi-byte character ends a run", repeat("a", 8) + "\xC3\xA9" + repeat("a", 8),
       repeat("a", 8) + "\xC3\xA9" + repeat("a", 8)},
      {"two long runs", hex40 + " " + hex40, "[REDACTED] [REDACTED]"},
      {"invalid byte becomes a replacement character",
       "\xFF"
       "abc",
       "\xEF\xBF\xBD"
       "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_and_redact(c.input), c.expected) << c.name;
  }
}

TEST(PanicReport, CutsToScalarValuesBeforeRedacting) {
  const std::string sep_2040 = repeat("/", 2040);
  const std::string sep_2000 = repeat("/", 2000);
  const RedactCase cases[] = {
      {"2048 chars kept whole", repeat("/", 2048), repeat("/", 2048)},
      {"2049 chars lose one", repeat("/", 2049), repeat("/", 2048)},
      // 3000 chars; the cut leaves 8 of the run, which is too short to redact.
      {"cut run judged by its own length", sep_2040 + repeat("z", 960), sep_2040 + repeat("z", 8)},
      {"cut run still long", sep_2000 + repeat("z", 1000), sep_2000 + "[REDACTED]"},
      {"two-byte characters counted once", repeat("\xC3\xA9", 3000), repeat("\xC3\xA9", 2048)},
      {"four-byte characters counted once", repeat("\xF0\x9F\x8E\xA5", 2100),
       repeat("\xF0\x9F\x8E\xA5", 2048)},
      {"cut never splits a character", repeat("/", 2047) + "\xC3\xA9" + "z",
       repeat("/", 2047) + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const std::string out = cut_and_redact(c.input);
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_LE(count_scalars(out), 2048u) << c.name;
  }
}

// ------------------------------------------------------------- environment

// Restores HOME and XDG_CACHE_HOME and removes a scratch folder.
class PanicEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    save("HOME", home_);
    save("XDG_CACHE_HOME", xdg_);
    dir_ = test::make_temp_dir("nolu-panic");
  }
  void TearDown() override {
    restore("HOME", home_);
    restore("XDG_CACHE_HOME", xdg_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  static void set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }

  fs::path dir_;
  std::optional<std::string> home_, xdg_;
};

std::string user_database_home() {
  passwd pw{};
  passwd* found = nullptr;
  char buf[16384];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return "";
  return found->pw_dir;
}

TEST_F(PanicEnv, LogPathFollowsEnvironment) {
  const std::string tmp = dir_.string();
  const std::string db_home = user_database_home();
  ASSERT_FALSE(db_home.empty());
  struct Case {
    const char* name;
    const char* home;
    const char* xdg;
    std::string expected;
  };
  const Case cases[] = {
      {"XDG_CACHE_HOME when absolute", "/h", tmp.c_str(), tmp + "/com.nolu.app/last_panic.txt"},
      {"relative XDG_CACHE_HOME ignored", "/h", "rel/cache",
       "/h/.cache/com.nolu.app/last_panic.txt"},
      {"HOME", "/h", nullptr, "/h/.cache/com.nolu.app/last_panic.txt"},
      {"empty HOME falls back to the user database", "", nullptr,
       db_home + "/.cache/com.nolu.app/last_panic.txt"},
      {"unset HOME falls back to the user database", nullptr, "",
       db_home + "/.cache/com.nolu.app/last_panic.txt"},
  };
  for (const auto& c : cases) {
    set("HOME", c.home);
    set("XDG_CACHE_HOME", c.xdg);
    const auto path = panic_log_path();
    ASSERT_TRUE(path.has_value()) << c.name;
    EXPECT_EQ(path->string(), c.expected) << c.name;
  }
}

const PanicInfo kSecretPanic{"token 0123456789abcdef0123456789abcdef01234567 leaked",
                             PanicLocation{"src/app/x.cpp", 7, 9}};
const char* const kSecretReport =
    "[PANIC] panicked at src/app/x.cpp:7:9:\ntoken [REDACTED] leaked\n"
    "Location: Some(Location { file: \"src/app/x.cpp\", line: 7, col: 9 })\n";

TEST_F(PanicEnv, HookWritesRedactedReportToStderrAndFile) {
  set("XDG_CACHE_HOME", nullptr);
  set("HOME", dir_.c_str());
  const fs::path file = dir_ / ".cache/com.nolu.app/last_panic.txt";

  ::testing::internal::CaptureStderr();
  panic_hook(PanicInfo{"first", PanicLocation{"a.cpp", 1, 1}});
  panic_hook(kSecretPanic);
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(err,
            "[PANIC] panicked at a.cpp:1:1:\nfirst\n"
            "Location: Some(Location { file: \"a.cpp\", line: 1, col: 1 })\n\n" +
                std::string(kSecretReport) + "\n");
  // Overwritten by the last report, without the extra line break.
  EXPECT_EQ(read_file(file), kSecretReport);
}

TEST_F(PanicEnv, FileWhereFolderShouldBeGivesCreateThenWriteFailure) {
  set("XDG_CACHE_HOME", dir_.c_str());
  std::ofstream(dir_ / "com.nolu.app") << "in the way";

  ::testing::internal::CaptureStderr();
  panic_hook(kSecretPanic);
  const std::string err = ::testing::internal::GetCapturedStderr();

  const std::string report = std::string(kSecretReport) + "\n";
  ASSERT_EQ(err.substr(0, report.size()), report);
  const std::string rest = err.substr(report.size());
  const auto create = rest.find("[nolu] panic dir create failed: ");
  const auto write = rest.find("\n[nolu] panic log write failed: ");
  EXPECT_EQ(create, 0u) << rest;
  EXPECT_NE(write, std::string::npos) << rest;
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2) << rest;
  EXPECT_EQ(read_file(dir_ / "com.nolu.app"), "in the way");
}

// ---------------------------------------------------------------- abort paths

TEST_F(PanicEnv, PanicWritesReportAndAborts) {
  set("XDG_CACHE_HOME", dir_.c_str());
  EXPECT_EXIT(panic("key 0123456789abcdef0123456789abcdef01234567 lost"),
              ::testing::KilledBySignal(SIGABRT),
              "\\[PANIC\\] panicked at [^\n]*panic_test\\.cpp:[0-9]+:[0-9]+:\n"
              "key \\[REDACTED\\] lost\n"
              "Location: Some\\(Location \\{ file: \"[^\n]*panic_test\\.cpp\", line: [0-9]+, "
              "col: [0-9]+ \\}\\)\n");
  const std::string logged = read_file(dir_ / "com.nolu.app/last_panic.txt");
  EXPECT_NE(logged.find("key [REDACTED] lost\n"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("0123456789abcdef"), std::string::npos);
}

TEST_F(PanicEnv, UncaughtExceptionOnAnyThreadRunsHookAndAborts) {
  set("XDG_CACHE_HOME", dir_.c_str());
  EXPECT_EXIT(
      {
        install_panic_hook();
        std::thread([] { throw std::runtime_error("worker failed"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT),
      "\\[PANIC\\] panicked at <unknown>:\nworker failed\nLocation: None\n");
  EXPECT_EQ(read_file(dir_ / "com.nolu.app/last_panic.txt"),
            "[PANIC] panicked at <unknown>:\nworker failed\nLocation: None\n");
}

TEST_F(PanicEnv, GuardedCallbackExceptionBecomesPanic) {
  set("XDG_CACHE_HOME", dir_.c_str());
  EXPECT_EXIT(guard_callback([]() -> int { throw std::logic_error("bad state"); }),
              ::testing::KilledBySignal(SIGABRT), "panicked at [^\n]*:\nbad state\n");
}

}  // namespace
}  // namespace nolu
