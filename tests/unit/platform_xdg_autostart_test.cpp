/*
 * Covers the desktop entry that starts the program at login, from the quoting of its command line
 * to the file on disk. quote_exec_argument, exec_value and autostart_directory are checked as
 * plain functions; XdgAutostart then writes, reads and removes real entries in a temporary folder.
 * The expected texts are exact, so a change to the entry's format must be made here too.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/xdg_autostart.h"
#include "test_support.h"

namespace nolu::platform {
namespace {

using test::TempDir;

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(XdgAutostart, ExecArgumentsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* arg;
    const char* quoted;
  };
  // Inside quotes only the double quote, backtick, dollar sign and backslash get a backslash; the
  // other special characters merely force the quotes. A percent sign is doubled in either case and
  // needs no quotes by itself, so "/opt/100%/nolu" stays bare.
  const Case cases[] = {
      {"/usr/bin/nolu", "/usr/bin/nolu"},
      {"--auto-launch", "--auto-launch"},
      {"/opt/My Apps/nolu", "\"/opt/My Apps/nolu\""},
      {"/opt/a\"b/nolu", "\"/opt/a\\\"b/nolu\""},
      {"/opt/$HOME/nolu", "\"/opt/\\$HOME/nolu\""},
      {"/opt/a`b`/nolu", "\"/opt/a\\`b\\`/nolu\""},
      {"/opt/back\\slash", "\"/opt/back\\\\slash\""},
      {"/opt/it's", "\"/opt/it's\""},
      {"/opt/100%/nolu", "/opt/100%%/nolu"},
      {"/opt/100% sure", "\"/opt/100%% sure\""},
      {"", "\"\""},
      {"/opt/(x)&y;z|w<>~*?#", "\"/opt/(x)&y;z|w<>~*?#\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_exec_argument(c.arg), c.quoted) << c.arg;
}

TEST(XdgAutostart, ExecValueAddsTheStringEscapes) {
  struct Case {
    std::vector<std::string> argv;
    std::string value;  // as written after "Exec="
  };
  // Two layers of escaping apply in turn. Quoting turns one backslash into two and the string
  // escapes turn those into four; likewise $ becomes \$ and then \\$. A newline passes the quoting
  // as it is and becomes \n in the second layer.
  const Case cases[] = {
      {{"/usr/bin/nolu", "--auto-launch"}, "/usr/bin/nolu --auto-launch"},
      // A literal backslash in a quoted argument takes four in the file.
      {{"/opt/back\\slash/nolu", "--auto-launch"}, "\"/opt/back\\\\\\\\slash/nolu\" --auto-launch"},
      {{"/opt/$x y/nolu"}, "\"/opt/\\\\$x y/nolu\""},
      {{"/opt/new\nline"}, "\"/opt/new\\nline\""},
  };
  for (const Case& c : cases) {
    auto value = exec_value(c.argv);
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, c.value);
  }
  // Refused are an empty list, an empty program name, a byte that never occurs in UTF-8 and a
  // control character other than the newline accepted above.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {""}, {"/opt/\xff/nolu"}, {"/opt/bell\a"}})
    EXPECT_FALSE(exec_value(bad).ok());
}

TEST(XdgAutostart, AutostartDirectoryFollowsXdgConfigHome) {
  struct Case {
    const char* config;
    const char* home;
    const char* dir;  // nullptr: error
  };
  // An empty or relative config path counts as unset and falls back to .config under the home
  // folder. Only when the home folder is missing too is there no answer.
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config/autostart"},
      {nullptr, "/home/u", "/home/u/.config/autostart"},
      {"", "/home/u", "/home/u/.config/autostart"},
      {"relative/config", "/home/u", "/home/u/.config/autostart"},
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto dir = autostart_directory(c.config, c.home);
    EXPECT_EQ(dir.ok(), c.dir != nullptr);
    if (c.dir && dir.ok()) {
      EXPECT_EQ(dir->string(), c.dir);
    }
  }
}

TEST(XdgAutostart, EnableIsEnabledDisableRoundTrip) {
  TempDir tmp;
  // Two folder levels are missing here, so enable has to create them before it can write.
  const auto file = tmp.path / "config dir" / "autostart" / "com.nolu.app.desktop";
  XdgAutostart item(file, "Nolu", {"/opt/My \"Apps\"/nolu", "--auto-launch"});

  EXPECT_EQ(item.is_enabled().value(), false);
  EXPECT_TRUE(item.disable().ok()) << "removing a missing entry is fine";

  ASSERT_TRUE(item.enable().ok());
  // Each inner quote appears as two backslashes and a quote, because the Exec value went through
  // both layers of escaping.
  EXPECT_EQ(read(file),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Nolu\n"
            "Exec=\"/opt/My \\\\\"Apps\\\\\"/nolu\" --auto-launch\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(item.is_enabled().value(), true);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_TRUE(item.enable().ok()) << "enabling twice rewrites the same entry";
  // Counts everything in the folder, so a leftover under any name would show.
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

  ASSERT_TRUE(item.disable().ok());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(item.is_enabled().value(), false);
}

TEST(XdgAutostart, AnEntrySwitchedOffInsideCountsAsDisabled) {
  TempDir tmp;
  const auto file = tmp.path / "nolu.desktop";
  XdgAutostart item(file, "Nolu", {"/usr/bin/nolu", "--auto-launch"});
  struct Case {
    const char* content;
    bool enabled;
  };
  // An existing file is not enough: Hidden=true or X-GNOME-Autostart-enabled=false switches the
  // entry off. Such a key counts only inside the [Desktop Entry] group, as the last row shows.
  const Case cases[] = {
      {"[Desktop Entry]\nExec=nolu\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Other Group]\nHidden=true\n[Desktop Entry]\nExec=nolu\n", true},
  };
  for (const Case& c : cases) {
    // The temporary stream truncates the file and closes it at the end of the statement, so
    // is_enabled reads the finished content of this row alone.
    std::ofstream(file) << c.content;
    EXPECT_EQ(item.is_enabled().value(), c.enabled) << c.content;
  }
}

TEST(XdgAutostart, AFailedWriteIsAnErrorAndLeavesNothingBehind) {
  TempDir tmp;
  // A folder where the entry should go: the final rename fails.
  std::filesystem::create_directories(tmp.path / "nolu.desktop" / "inside");
  XdgAutostart item(tmp.path / "nolu.desktop", "Nolu", {"/usr/bin/nolu"});
  EXPECT_FALSE(item.enable().ok());
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path))
    names.push_back(e.path().filename().string());
  // Just the blocking folder remains, so the failed enable has removed what it wrote beside it.
  EXPECT_EQ(names, std::vector<std::string>{"nolu.desktop"});
}

TEST(XdgAutostart, AFolderInTheWayIsAnError) {
  TempDir tmp;
  std::ofstream(tmp.path / "file") << "x";
  // The parent of the entry is a regular file, so the folder cannot be created. is_enabled still
  // answers with a plain false instead of an error.
  XdgAutostart item(tmp.path / "file" / "nolu.desktop", "Nolu", {"/usr/bin/nolu"});
  EXPECT_FALSE(item.enable().ok());
  EXPECT_EQ(item.is_enabled().value(), false);
}

}  // namespace
}  // namespace nolu::platform
