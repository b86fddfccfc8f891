/*
 * Compares the built-in application configuration with values written out by hand: the five
 * windows, the package data, the updater settings and the content security policy. One fixture
 * builds the configuration once and its tests only read it, so they can run in any order. The
 * remaining tests need no fixture: they give small inputs to the function that adds script hashes
 * to the policy and to the version parser. Since the expected values are exact, a deliberate
 * change to the configuration has to be made here too.
 */
#include "shell/configuration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <tuple>

#include "shell/permission_table.h"
#include "updater/minisign.h"

namespace nolu {
namespace {

// Every field, so one comparison covers the whole record.
auto fields(const platform::WindowDefinition& w) {
  // make_tuple copies the values, so the result does not depend on the definition it came from. A
  // new field of WindowDefinition has to be added here as well, or a difference in it goes
  // unnoticed.
  return std::make_tuple(
      w.label, w.page, w.title, w.width, w.height, w.min_width, w.min_height, w.x, w.y, w.centred,
      w.created_at_start, w.visible, w.resizable, w.maximizable, w.minimizable, w.closable,
      w.fullscreen, w.focus, w.focusable, w.transparent, w.decorations, w.always_on_top,
      w.always_on_bottom, w.visible_on_all_workspaces, w.skip_taskbar, w.hidden_title,
      w.title_bar_style, w.accept_first_mouse, w.shadow, w.background_throttling, w.drag_drop);
}

// Holds what the five expected windows share: they start hidden and their background throttling is
// off. Whatever is not set here or by the caller keeps the default of WindowDefinition, and is
// compared too.
platform::WindowDefinition hidden_window(const char* label, const char* page, const char* title,
                                         double w, double h) {
  platform::WindowDefinition def;
  def.label = label;
  def.page = page;
  def.title = title;
  def.width = w;
  def.height = h;
  def.visible = false;
  def.background_throttling = platform::BackgroundThrottling::Disabled;
  return def;
}

// A frameless helper window: no decorations, off the taskbar.
platform::WindowDefinition frameless(platform::WindowDefinition def) {
  // Takes its argument by value and returns the changed copy, so calls can be nested around
  // hidden_window().
  def.decorations = false;
  def.skip_taskbar = true;
  return def;
}

// Shares one configuration among the tests of the suite. It is built before the first of them and
// deleted after the last, so a test that changed it would affect the ones after it.
class ConfigurationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    config_ = new shell::ApplicationConfiguration(shell::build_generated_context());
  }
  static void TearDownTestSuite() {
    delete config_;
    config_ = nullptr;
  }
  static shell::ApplicationConfiguration* config_;
};
shell::ApplicationConfiguration* ConfigurationTest::config_ = nullptr;

// The order of the array is part of the check, because windows are compared by position.
TEST_F(ConfigurationTest, FiveWindowsInOrder) {
  platform::WindowDefinition main = hidden_window("main", "index.html", "Nolu", 1152, 820);
  main.min_width = 960;
  main.min_height = 720;
  main.centred = true;
  main.hidden_title = true;
  main.title_bar_style = platform::TitleBarStyle::Overlay;

  platform::WindowDefinition wallpaper =
      frameless(hidden_window("wallpaper", "wallpaper.html", "Nolu Wallpaper", 800, 600));

  platform::WindowDefinition overlay =
      frameless(hidden_window("overlay", "overlay.html", "Nolu Overlay", 800, 600));
  overlay.transparent = true;

  platform::WindowDefinition panel =
      frameless(hidden_window("tray-panel", "tray-panel.html", "Nolu Panel", 360, 617));
  panel.transparent = true;
  panel.always_on_top = true;
  panel.resizable = false;
  panel.shadow = false;
  panel.accept_first_mouse = true;

  platform::WindowDefinition hint =
      frameless(hidden_window("bypass-hint", "bypass-hint.html", "Nolu Bypass Hint", 260, 56));
  hint.transparent = true;
  hint.always_on_top = true;
  hint.resizable = false;
  hint.shadow = false;
  hint.focus = false;

  const platform::WindowDefinition expected[] = {main, wallpaper, overlay, panel, hint};
  // Stops here on a different count, since the loop below indexes the configured windows by the
  // size of the expected list.
  ASSERT_EQ(config_->windows.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // A mismatch prints the window's label, not the field that differs.
    EXPECT_TRUE(fields(config_->windows[i]) == fields(expected[i])) << expected[i].label;
  }
}

TEST_F(ConfigurationTest, PackageScopeAndUpdater) {
  const shell::PackageInfo& p = config_->package;
  EXPECT_EQ(p.product_name, "Nolu");
  EXPECT_EQ(p.version_text, "0.1.5");
  EXPECT_EQ(p.version, (shell::SemVer{0, 1, 5, ""}));
  EXPECT_EQ(p.identifier, "com.nolu.app");
  EXPECT_EQ(p.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                               "icons/128x128@2x.png", "icons/icon.icns",
                                               "icons/icon.ico"}));
  EXPECT_EQ(p.minimum_system_version, "10.13");
  EXPECT_EQ(config_->asset_scope_pattern, "$APPDATA/videos/**");
  EXPECT_EQ(config_->updater_endpoint, config_->deployment.update_endpoint);
  // rfind with position 0 can only match at the start, so this tests for the prefix.
  EXPECT_EQ(config_->updater_endpoint.rfind("https://", 0), 0u);
  EXPECT_EQ(config_->updater_public_key, config_->deployment.update_public_key);
  // Compares addresses: the configuration must point at the embedded assets themselves, not at a
  // copy.
  EXPECT_EQ(config_->assets, &shell::embedded_assets());
  // An exact count, so granting the main window one more command, or one fewer, has to be
  // acknowledged here.
  EXPECT_EQ(shell::granted_commands(config_->permissions, "main").size(), 139u);
}

// Without a key every update check failed; the local build carries the key
// that signs the fixture server's releases.
TEST_F(ConfigurationTest, TheBuildCarriesAnUpdateKey) {
  // Parsing comes first and applies to every deployment; it catches a missing or malformed key.
  auto key = updater::minisign::parse_public_key_base64(config_->updater_public_key);
  ASSERT_TRUE(key) << key.error();
  // Only the local deployment is expected to carry the fixture key, so the others end here.
  if (config_->deployment.name != "local") return;
  std::ifstream file(std::string(NOLU_SOURCE_DIR) +
                     "/tests/fixtures/state/update-keys/update.pub.b64");
  std::string fixture_key;
  // Reading with >> stops at white space, so a newline at the end of the file does not become part
  // of the key.
  file >> fixture_key;
  EXPECT_EQ(config_->updater_public_key, fixture_key);
}

TEST_F(ConfigurationTest, PolicyListsDeploymentHostsInOrder) {
  const shell::Deployment& d = config_->deployment;
  // The service's other hosts are admitted on the catalog origin's port.
  const std::size_t colon = d.catalog_origin.rfind(':');
  const std::string port =
      colon > std::string("https:").size() ? d.catalog_origin.substr(colon) : "";
  // The catalog origin and the subdomains of its domain are admitted together in the image, media,
  // connect and frame directives. The bucket below is in the first three but not in frame-src.
  const std::string cat = d.catalog_origin + " https://*." + d.catalog_domain + port;
  const std::string bucket = "https://*." + d.media_bucket_domain + port;
  const std::string expected =
      "default-src 'self'; "
      "script-src 'self'; "
      "style-src 'self' 'unsafe-inline'; "
      "img-src 'self' " +
      cat + " " + bucket + " https://" + d.youtube_thumbnail_host + " https://" +
      d.youtube_image_host +
      " data: blob:; "
      "media-src 'self' asset: http://asset.localhost " +
      cat + " " + bucket +
      " blob:; "
      "connect-src 'self' " +
      cat + " " + bucket + " https://" + d.youtube_web_host +
      " ipc: http://ipc.localhost; "
      "frame-src " +
      cat + " https://" + d.youtube_web_host + " https://" + d.youtube_nocookie_host +
      " http://127.0.0.1:* http://localhost:*; "
      "font-src 'self'; "
      "worker-src blob:";
  EXPECT_EQ(config_->content_security_policy, expected);
}

TEST(ScriptHashes, AppendedToScriptSrcOnly) {
  static const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  shell::EmbeddedAssets with_scripts{{}, hashes};
  shell::EmbeddedAssets without_scripts{};
  shell::ApplicationConfiguration config;
  // script-src stands in the middle, so hashes added at the end of the whole policy would fail the
  // comparison.
  config.content_security_policy = "default-src 'self'; script-src 'self'; worker-src blob:";

  config.assets = &with_scripts;
  EXPECT_EQ(shell::policy_with_script_hashes(config),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; worker-src blob:");
  // With no hashes, or no assets at all as in the next step, the policy has to come back
  // unchanged.
  config.assets = &without_scripts;
  EXPECT_EQ(shell::policy_with_script_hashes(config), config.content_security_policy);
  config.assets = nullptr;
  EXPECT_EQ(shell::policy_with_script_hashes(config), config.content_security_policy);
}

TEST(SemVerParse, AcceptsSemanticVersions) {
  struct Case {
    const char* text;
    shell::SemVer expected;
  };
  // Build metadata after the plus sign is dropped: "2.3.4+sha.5114f85" equals plain 2.3.4. Only
  // the first hyphen separates the pre-release part, so "rc-1" keeps its own.
  const Case cases[] = {
      {"0.1.5", {0, 1, 5, ""}},
      {"10.20.30", {10, 20, 30, ""}},
      {"1.0.0-beta.2", {1, 0, 0, "beta.2"}},
      {"1.0.0-rc-1+build.7", {1, 0, 0, "rc-1"}},
      {"2.3.4+sha.5114f85", {2, 3, 4, ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::parse_semver(c.text), c.expected) << c.text;
  }
}

TEST(SemVerParse, RejectsMalformedVersions) {
  // Among these are leading zeros (also in a numeric pre-release part, "01"), empty parts,
  // surrounding spaces and a number too large for 32 bits. The parser must throw for them rather
  // than return a partial version.
  const char* const bad[] = {
      "",       "1",      "1.2",    "1.2.3.4", "v1.2.3",          "01.2.3",
      "1.02.3", "1.2.03", "1.2.3-", "1.2.3+",  "1.2.3-a..b",      "1.2.3-01",
      "1.2.x",  " 1.2.3", "1.2.3 ", "-1.2.3",  "1.2.99999999999", "1.2.3-be ta",
      "1..3"};
  for (const char* text : bad) {
    EXPECT_THROW(shell::parse_semver(text), std::invalid_argument) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace nolu
