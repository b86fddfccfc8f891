/*
 * Implements the updater plugin: it looks for a newer signed release, downloads it and replaces
 * the running executable. A check fetches the manifest, ties it to the signed comment and stores
 * an Offer whose id goes to the page; later calls name that id to download, install or do both.
 * The work runs on detached threads that share the offer table, so they do not depend on the
 * plugin object. The table's mutex guards the map and each offer's busy flag, and whichever thread
 * has set busy owns the rest of the offer until it clears it. Package bytes are stored only after
 * their signature has been verified, and are verified again before they are written.
 */
#include "updater/updater.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/plugins/args.h"
#include "shell/shell.h"
#include "updater/minisign.h"

namespace nolu::updater {
namespace {

using namespace shell::plugin_args;

constexpr std::string_view kName = "updater";
constexpr std::size_t kMaxManifest = 1u << 20;
constexpr std::size_t kMaxPackage = 512u << 20;
// A limit on stored offers; run_check drops the oldest to stay within it.
constexpr std::size_t kMaxOffers = 8;

// An empty identifier counts as not numeric.
bool is_numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Always yields at least one piece: "beta.2" gives "beta" and "2", an empty string gives one empty
// piece.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    const auto dot = s.find('.');
    out.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool na = is_numeric(a), nb = is_numeric(b);
  if (na && nb) {
    // Without leading zeros the longer number is the larger, and equal lengths compare as text. So
    // "9" ranks below "10" and no number is too long to compare, as it could be after conversion
    // to an integer.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (na != nb) return na ? -1 : 1;  // numeric identifiers rank lower
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

// Fixed by the architecture of the build. The result must match a key under "platforms" in the
// manifest, or parse_manifest finds no release.
std::string platform_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Settings settings_for(const shell::ApplicationConfiguration& config,
                      const std::filesystem::path& running_executable) {
  Settings s;
  s.endpoint = config.updater_endpoint;
  s.public_key = config.updater_public_key;
  s.install_path = running_executable;
  s.current_version = config.package.version_text;
  s.extra_ca_file = config.deployment.extra_ca_file;
  s.target = platform_target();
#if defined(NOLU_TEST_HOOKS)
  // Lets the end-to-end tests sign with a key they make and install into a
  // folder of their own instead of over the build's executable.
  if (const char* key = std::getenv("NOLU_UPDATE_PUBLIC_KEY"); key && *key) s.public_key = key;
  // An empty variable counts as unset. The executable keeps its file name; only the folder
  // changes.
  if (const char* dir = std::getenv("NOLU_UPDATE_INSTALL_DIR"); dir && *dir)
    s.install_path = std::filesystem::path(dir) / running_executable.filename();
#endif
  return s;
}

// Returns -1, 0 or 1. Major, minor and patch decide first, then the pre-release identifiers one by
// one: 1.2.0-beta.2 ranks below 1.2.0-beta.10, which ranks below 1.2.0.
int compare_versions(const shell::SemVer& a, const shell::SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release ranks above its pre-releases.
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() == b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;
  }
  const auto pa = split_dots(a.pre), pb = split_dots(b.pre);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
    if (int c = compare_identifier(pa[i], pb[i]); c != 0) return c;
  // All shared identifiers are equal here, so the longer list ranks higher: "rc" comes before
  // "rc.1".
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

Result<Release> parse_manifest(std::string_view text, std::string_view target) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return make_error("the update manifest is not valid JSON");
  Release release;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string())
    return make_error("the update manifest holds no valid release version");
  release.version = version->get<std::string>();
  try {
    // Parsed only to validate it. The original text is kept, because signed_for later compares it
    // with the signed comment character by character.
    shell::parse_semver(release.version);
  } catch (const std::invalid_argument&) {
    return make_error("the update manifest holds no valid release version");
  }
  // Notes and date are optional; a value of the wrong type is treated as if it were absent.
  if (auto notes = doc.find("notes"); notes != doc.end() && notes->is_string())
    release.notes = notes->get<std::string>();
  if (auto date = doc.find("pub_date"); date != doc.end() && date->is_string())
    release.date = date->get<std::string>();

  const std::string missing =
      "the update manifest holds no valid release for " + std::string(target);
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return make_error(missing);
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object()) return make_error(missing);
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() ||
      !signature->is_string())
    return make_error(missing);
  release.url = url->get<std::string>();
  const std::string sig = signature->get<std::string>();
  // The signature may be the text of the signature file or base64 of that whole file. The leading
  // comment tells them apart, since a colon cannot occur in base64. Either way release.signature
  // ends up as text for parse_signature.
  if (sig.rfind("untrusted comment:", 0) == 0) {
    release.signature = sig;
  } else {
    auto decoded = minisign::decode_base64(sig);
    if (!decoded)
      return make_error("the update signature for " + std::string(target) + " is not base64");
    release.signature = std::move(decoded.value());
  }
  return release;
}

Status install_executable(const std::filesystem::path& path, std::string_view bytes,
                          const shell::files::AtomicWriteHooks& hooks) {
  // The path is empty when the link to the running executable could not be read; that failure
  // first shows here. A path ending in a slash has no file name and is refused too.
  if (path.empty() || path.filename().empty())
    return make_error("cannot install the update: the executable's path is unknown");
  mode_t mode = 0755;
  struct stat st {};
  // An existing file keeps its permission bits, with read, write and execute added for the owner:
  // 0555 becomes 0755. The default applies only when nothing can be read at the path.
  if (::stat(path.c_str(), &st) == 0) mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR;
  if (Status written = shell::files::write_file_atomically(path, bytes, mode, hooks); !written)
    return make_error("cannot install the update: " + written.error());
  return {};
}

namespace {

// One release found by a check, with the settings and key of that moment, so later steps use the
// values the check was made with. busy is read and written under Offers::mutex; the other fields
// are used by the thread that set busy, and installed is read by call only after busy was seen to
// be false.
struct Offer {
  Settings settings;
  Release release;
  minisign::PublicKey key;
  minisign::Signature signature;
  std::optional<std::string> package;  // verified bytes, once downloaded
  bool busy = false;
  bool installed = false;
};

struct Offers {
  std::mutex mutex;
  // Ids only grow and are not reused, so the first entry of the ordered map is the oldest offer,
  // and the id of a dropped offer cannot come to mean another one.
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::shared_ptr<Offer>> by_id;
};

Result<minisign::PublicKey> configured_key(const Settings& settings) {
  if (settings.public_key.empty())
    return make_error("cannot verify updates: no update public key is configured");
  auto key = minisign::parse_public_key_base64(settings.public_key);
  if (!key)
    return make_error("cannot verify updates: the configured update public key is malformed");
  return key;
}

// Turns the parser's exception into an error that names which version was bad.
Result<shell::SemVer> version_of(const std::string& text, const char* what) {
  try {
    return shell::parse_semver(text);
  } catch (const std::invalid_argument&) {
    return make_error(std::string("the ") + what + " version \"" + text +
                      "\" is not a valid version");
  }
}

// Newer than the running version, or the reason it is not.
Status newer_than_running(const Release& release, const Settings& settings) {
  auto offered = version_of(release.version, "offered");
  if (!offered) return Error{offered.error()};
  auto running = version_of(settings.current_version, "running");
  if (!running) return Error{running.error()};
  // An equal version is refused as well, so the running release is not offered again.
  if (compare_versions(*offered, *running) <= 0)
    return make_error("version " + release.version + " is not newer than the running version " +
                      settings.current_version);
  return {};
}

// The last segment of the URL's path, as written.
std::string file_name(const shell::https::Url& url) {
  char* path = nullptr;
  std::string name;
  // The path part leaves out query and fragment, and with flags 0 it is not percent-decoded:
  // "/dl/app.bin" gives "app.bin". A path ending in a slash gives an empty name.
  if (curl_url_get(url.handle(), CURLUPART_PATH, &path, 0) == CURLUE_OK && path != nullptr) {
    const std::string_view p = path;
    name = std::string(p.substr(p.rfind('/') + 1));
  }
  curl_free(path);
  return name;
}

// The manifest is not signed; the trusted comment is. It must name the
// release's file and version ("timestamp:T file:NAME version:V", fields
// apart by spaces or tabs), so an older package signed with the real key
// cannot be offered under a newer version or another file's name.
Status signed_for(const minisign::PublicKey& key, const minisign::Signature& signature,
                  const Release& release, const std::string& file) {
  // The comment's signature is checked before the text is read, so the fields below come from
  // signed text.
  if (Status verified = minisign::verify_trusted_comment(key, signature); !verified)
    return verified;
  std::map<std::string, std::string, std::less<>> fields;
  std::string_view rest = signature.trusted_comment;
  constexpr std::string_view kBlank = " \t";
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(kBlank);
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::string_view field = rest.substr(0, rest.find_first_of(kBlank));
    rest.remove_prefix(field.size());
    // Split at the first colon, so a value may itself hold colons. Words without a colon and
    // fields with other names are skipped.
    const auto colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name(field.substr(0, colon));
    if (name != "file" && name != "version") continue;
    // emplace does not overwrite, so a repeated name is noticed and refused rather than the first
    // or last value winning quietly.
    if (!fields.emplace(name, std::string(field.substr(colon + 1))).second)
      return make_error("signature verification failed: the signed comment names the " + name +
                        " twice");
  }
  auto version = fields.find("version");
  auto signed_file = fields.find("file");
  if (version == fields.end() || signed_file == fields.end())
    return make_error(
        "signature verification failed: the signed comment names no file and version");
  // Compared as text, not by rank. For a release 1.2.0 at "/dl/app.bin" the comment must hold
  // "version:1.2.0" and "file:app.bin".
  if (version->second != release.version)
    return make_error("signature verification failed: the package is signed as version " +
                      version->second + ", not " + release.version);
  if (signed_file->second != file)
    return make_error("signature verification failed: the package is signed as file " +
                      signed_file->second + ", not " + file);
  return {};
}

Result<shell::https::Response> default_fetch(shell::https::Url url, std::size_t max_body,
                                             bool same_host, const std::string& extra_ca_file) {
  shell::https::Request request;
  request.max_body = max_body;
  request.timeout = std::chrono::seconds(300);
  request.extra_ca_file = extra_ca_file;
  // The manifest is unsigned, so its request may be redirected only within the endpoint's host.
  // Package downloads pass false and rely on the signature check of the received bytes. The host
  // is captured before url is moved from below.
  if (same_host) {
    request.allow_redirect = [host = url.host()](const shell::https::Url& next) -> Status {
      if (next.host() != host) return make_error("a redirect to " + next.host() + " was refused");
      return {};
    };
  }
  return shell::https::fetch(std::move(url), request);
}

class UpdaterPlugin final : public shell::Plugin {
 public:
  explicit UpdaterPlugin(Options options) : options_(std::move(options)) {
    if (!options_.settings) {
      std::error_code ec;
      // Read now: once an update replaced the file, the link names a deleted one.
      const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
      options_.settings = [exe](const shell::ApplicationConfiguration& config) {
        return settings_for(config, exe);
      };
    }
    if (!options_.fetch) options_.fetch = default_fetch;
  }

  std::string_view name() const override { return kName; }

  void call(std::string_view op, const shell::CallContext& ctx, shell::Reply reply) override {
    const std::string cmd = command_name(kName, op);
    if (op == "check") {
      // Settings are read on the calling thread; the worker gets its own copy and does not touch
      // ctx.
      Settings settings = options_.settings(ctx.shell.config());
      std::thread(&UpdaterPlugin::check, offers_, options_.fetch, std::move(settings),
                  std::move(reply))
          .detach();
      return;
    }
    const bool download = op == "download" || op == "download_and_install";
    const bool install = op == "install" || op == "download_and_install";
    if (!download && !install) return reply(unknown_command(kName, op));

    // rid is the number that a successful check put in its answer.
    auto id = id_arg(ctx.args, "rid", cmd);
    if (!id) return reply(Error{id.error()});
    std::shared_ptr<Offer> offer;
    {
      // Looking at busy and setting it happen under one lock, so two calls for the same offer
      // cannot both start a worker.
      std::lock_guard lock(offers_->mutex);
      auto it = offers_->by_id.find(*id);
      if (it == offers_->by_id.end())
        return reply(make_error("no update with id " + std::to_string(*id)));
      offer = it->second;
      if (offer->busy)
        return reply(make_error("the update is already being downloaded or installed"));
      if (offer->installed) return reply(make_error("the update is already installed"));
      offer->busy = true;
    }
    // The worker holds its own reference to the offer, so a later check may drop it from the table
    // while it is being downloaded.
    std::thread(&UpdaterPlugin::apply, offers_, options_.fetch, offer, download, install,
                std::move(reply))
        .detach();
  }

 private:
  static void check(std::shared_ptr<Offers> offers, Fetcher fetch, Settings settings,
                    shell::Reply reply) {
    Result<Json> answer = Json();
    // An exception that left a detached thread would end the whole process, so it becomes an error
    // reply.
    try {
      answer = run_check(*offers, fetch, std::move(settings));
    } catch (const std::exception& e) {
      answer = make_error(std::string("update check failed: ") + e.what());
    }
    reply(std::move(answer));
  }

  static Result<Json> run_check(Offers& offers, const Fetcher& fetch, Settings settings) {
    auto key = configured_key(settings);
    if (!key) return Error{key.error()};
    auto endpoint = shell::https::parse_url(settings.endpoint);
    if (!endpoint) return make_error("the update endpoint is not a valid https URL");
    // Saved for the error text, because endpoint is moved into the fetch.
    const std::string host = endpoint->host();
    auto response = fetch(std::move(endpoint.value()), kMaxManifest, true, settings.extra_ca_file);
    if (!response) return Error{response.error()};
    if (response->status != 200)
      return make_error("could not fetch a valid release manifest from " + host + " (status " +
                        std::to_string(response->status) + ")");
    auto release = parse_manifest(response->body, settings.target);
    if (!release) return Error{release.error()};
    // An offer that is not newer is an ordinary outcome: the page gets null, not an error.
    if (!newer_than_running(*release, settings)) return Json();

    auto signature = minisign::parse_signature(release->signature);
    if (!signature)
      return make_error("the update signature for " + settings.target +
                        " is unusable: " + signature.error());
    if (signature->key_id != key->key_id)
      return make_error("signature verification failed: the update was signed with another key");
    auto package_url = shell::https::parse_url(release->url);
    if (!package_url)
      return make_error("the update manifest holds no valid release URL for " + settings.target);
    // Ties the unsigned manifest to the signed comment before anything is downloaded. The
    // package's own signature can be checked only once its bytes are here, in run_download.
    if (Status bound = signed_for(*key, *signature, *release, file_name(*package_url)); !bound)
      return Error{bound.error()};

    auto offer = std::make_shared<Offer>();
    // The moves come last, since the error texts above still read settings, release and signature.
    offer->settings = std::move(settings);
    offer->release = std::move(release.value());
    offer->key = *key;
    offer->signature = std::move(signature.value());
    Json answer{{"available", true},
                {"version", offer->release.version},
                {"currentVersion", offer->settings.current_version},
                {"notes", offer->release.notes},
                {"date", offer->release.date}};
    // The lock is taken only now, after the network work, so a slow check does not block other
    // calls. With ids 1 to 8 stored, the ninth offer pushes out 1, which leaves eight.
    std::lock_guard lock(offers.mutex);
    while (offers.by_id.size() >= kMaxOffers) offers.by_id.erase(offers.by_id.begin());
    const std::uint64_t id = offers.next_id++;
    offers.by_id[id] = std::move(offer);
    answer["rid"] = id;
    return answer;
  }

  static void apply(std::shared_ptr<Offers> offers, Fetcher fetch, std::shared_ptr<Offer> offer,
                    bool download, bool install, shell::Reply reply) {
    // A default Status means success, which lets an install without a download pass the test of
    // done below.
    Status done;
    try {
      if (download) done = run_download(fetch, *offer);
      if (done && install) done = run_install(*offer);
    } catch (const std::exception& e) {
      done = make_error(std::string("update failed: ") + e.what());
    }
    {
      // busy is cleared before the reply, so a page that asks for the install as soon as it hears
      // of the download is not turned away.
      std::lock_guard lock(offers->mutex);
      offer->busy = false;
    }
    reply(done ? Result<Json>(Json()) : Result<Json>(Error{done.error()}));
  }

  // Off the lock: the offer is ours while busy.
  static Status run_download(const Fetcher& fetch, Offer& offer) {
    // Dropped first, so that a failed repeat download leaves no earlier package behind to be
    // installed.
    offer.package.reset();
    auto url = shell::https::parse_url(offer.release.url);
    if (!url) return make_error("the update manifest holds no valid release URL");
    const std::string host = url->host();
    auto response = fetch(std::move(url.value()), kMaxPackage, false, offer.settings.extra_ca_file);
    if (!response) return make_error("could not download the update: " + response.error());
    if (response->status != 200)
      return make_error("could not download the update from " + host + " (status " +
                        std::to_string(response->status) + ")");
    if (Status verified = minisign::verify(offer.key, offer.signature, response->body); !verified)
      return make_error("the update was refused: " + verified.error());
    // The only place that fills package, reached only after verification succeeded.
    offer.package = std::move(response->body);
    return {};
  }

  static Status run_install(Offer& offer) {
    // Reached when install is called before any successful download of this offer.
    if (!offer.package) return make_error("the update has not been downloaded and verified yet");
    // Checked again right before writing: nothing unverified or older goes in.
    if (auto key = configured_key(offer.settings); !key) return Error{key.error()};
    if (Status newer = newer_than_running(offer.release, offer.settings); !newer)
      return make_error("the update was refused: " + newer.error());
    if (Status verified = minisign::verify(offer.key, offer.signature, *offer.package); !verified)
      return make_error("the update was refused: " + verified.error());
    if (Status written = install_executable(offer.settings.install_path, *offer.package); !written)
      return written;
    // Frees the bytes, which can be as many as kMaxPackage. Every failure above returns with the
    // package still in place, so the install can be tried again without a new download.
    offer.package.reset();
    offer.installed = true;
    return {};
  }

  Options options_;
  std::shared_ptr<Offers> offers_ = std::make_shared<Offers>();
};

}  // namespace

// Options without a settings or fetch function get the defaults in the constructor.
std::unique_ptr<shell::Plugin> make_updater_plugin(Options options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace nolu::updater
