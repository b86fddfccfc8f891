/*
 * Answers page requests from two sources: front-end files in an embedded table, and regular files
 * on disk below one scope folder. Both servers refuse methods other than GET and HEAD first, and a
 * successful HEAD gets the headers without the content. For a disk file, check_asset first settles
 * which real file the path means, then parse_range turns the Range header into byte positions, and
 * the response names a slice of the file instead of holding its bytes. Nothing is remembered
 * between requests, so the scope folder and the file are resolved afresh each time.
 */
#include "shell/schemes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "common/text.h"

namespace nolu::shell {

namespace fs = std::filesystem;

namespace {

// Applies only to ranges without an end, such as "bytes=0-"; closed and suffix ranges are served
// at the length asked for.
constexpr std::uint64_t kMaxOpenRangeBytes = 8ull * 1024 * 1024;

// The size test comes first because the unsigned subtraction would wrap for a string shorter than
// the suffix.
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

using text::lower;

using text::trim;

// HTTP method names are case-sensitive, so "get" is refused.
bool is_read_method(const std::string& method) { return method == "GET" || method == "HEAD"; }

platform::SchemeResponse text_response(int status, std::string body) {
  platform::SchemeResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.body = std::move(body);
  return r;
}

platform::SchemeResponse method_not_allowed() {
  platform::SchemeResponse r = text_response(405, "method not allowed");
  // HTTP requires a 405 answer to list the methods that are allowed.
  r.headers.emplace_back("Allow", "GET, HEAD");
  return r;
}

// True when inner lies strictly below outer, compared component by component
// (so "/a/videos2/x" is not below "/a/videos").
bool strictly_below(const fs::path& outer, const fs::path& inner) {
  // outer must come without a trailing slash: "/a/b/" ends in an empty component, which would not
  // match the "c" of "/a/b/c".
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *o != *i) return false;
  }
  // A trailing empty component ("/a/b/") adds no depth.
  for (; i != inner.end(); ++i)
    if (!i->empty()) return true;
  // Every component matched and nothing is left, so inner is outer itself.
  return false;
}

// path is filled only when status is 200, and reason only when it is not.
struct AssetCheck {
  int status = 200;  // 200, 403 or 404
  std::string reason;
  fs::path path;
};

// The scope is tested on the weakly resolved path first, which works for missing files too. So a
// path outside gets 403 whether or not it exists, and 404 is kept for paths inside the scope.
AssetCheck check_asset(const fs::path& scope_root, std::string_view requested) {
  if (requested.empty() || requested.front() != '/') return {403, "not an absolute path", {}};
  // The operating system ends a file name at the first NUL, so the name checked and the name
  // opened would differ.
  if (requested.find('\0') != std::string_view::npos) return {403, "invalid path", {}};

  std::error_code ec;
  // The root is resolved as well. If it led through a symlink, a resolved file would never share
  // its components and every request would be refused.
  const fs::path root = fs::canonical(scope_root, ec);
  if (ec || !fs::is_directory(root, ec)) return {403, "asset scope unavailable", {}};

  // Symlinks and ".." of the part that exists are resolved first, so a path
  // that only looks inside is judged by where it really leads.
  const fs::path wanted(requested);
  fs::path resolved = fs::weakly_canonical(wanted, ec);
  if (ec) return {403, "cannot resolve path", {}};
  if (!strictly_below(root, resolved)) return {403, "outside the asset scope", {}};

  // This second resolution walks the file system again and may end elsewhere if a link changed in
  // between, so the scope test is repeated on its result.
  resolved = fs::canonical(wanted, ec);
  if (ec) return {404, "not found", {}};
  if (!strictly_below(root, resolved)) return {403, "outside the asset scope", {}};
  // Folders, pipes and devices stop here.
  if (!fs::is_regular_file(resolved, ec)) return {404, "not a file", {}};
  return {200, {}, resolved};
}

// open_ended is kept apart because, once last is filled in, "bytes=5-" looks the same as a range
// that names the final byte.
struct ParsedRange {
  ByteRange range;
  bool open_ended = false;  // "bytes=a-"
};

// Accepts decimal digits only, so signs and inner spaces fail, and so does a number too large for
// 64 bits.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  return err == std::errc() && end == text.data() + text.size();
}

// nullopt: ignore the header; error: not satisfiable.
Result<std::optional<ParsedRange>> parse_range(std::string_view header, std::uint64_t size) {
  using Out = std::optional<ParsedRange>;
  std::string_view h = trim(header);
  constexpr std::string_view unit = "bytes=";
  if (h.size() < unit.size() || lower(h.substr(0, unit.size())) != unit) return Out{};
  h.remove_prefix(unit.size());
  // Only the first range counts: "bytes=0-99,200-299" is read as 0-99.
  std::string_view first_range = trim(h.substr(0, h.find(',')));
  std::size_t dash = first_range.find('-');
  if (dash == std::string_view::npos) return Out{};
  std::string_view first_text = trim(first_range.substr(0, dash));
  std::string_view last_text = trim(first_range.substr(dash + 1));

  ParsedRange parsed;
  if (first_text.empty()) {  // suffix: the last n bytes
    std::uint64_t n = 0;
    if (!parse_number(last_text, n)) return Out{};
    // An empty file has no last byte, and size - 1 below would wrap.
    if (n == 0 || size == 0) return make_error("range not satisfiable");
    // For 1000 bytes, "-200" gives 800-999 and "-5000" gives the whole file, 0-999.
    parsed.range = {size - std::min(n, size), size - 1};
    return Out{parsed};
  }
  std::uint64_t first = 0;
  if (!parse_number(first_text, first)) return Out{};
  std::uint64_t last = 0;
  if (last_text.empty()) {
    parsed.open_ended = true;
    last = size == 0 ? 0 : size - 1;
  } else if (!parse_number(last_text, last) || last < first) {
    // A backward range such as "5-2" is ignored like malformed text, so the whole file is served.
    return Out{};
  }
  // This also catches every range on an empty file, which keeps size - 1 from wrapping in the next
  // step.
  if (first >= size) return make_error("range not satisfiable");
  // For 1000 bytes, "900-5000" becomes 900-999.
  parsed.range = {first, std::min(last, size - 1)};
  return Out{parsed};
}

// The request path names the absolute file path after the URL's own "/":
// "asset://localhost/%2Fhome%2F..." arrives as "//home/...".
std::string_view asset_file_path(std::string_view request_path) {
  if (request_path.size() >= 2 && request_path[0] == '/' && request_path[1] == '/')
    request_path.remove_prefix(1);
  return request_path;
}

}  // namespace

// ---- nolu://

std::string resolve_app_key(const EmbeddedAssets& assets, std::string_view request_path) {
  std::string_view p = request_path.substr(0, request_path.find_first_of("?#"));
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);  // "x/" names the folder "x"
  if (p.empty()) p = "index.html";

  const std::string base = "/" + std::string(p);
  // The exact name is tried first: "/settings" is looked up as "/settings", "/settings.html" and
  // "/settings/index.html".
  for (const std::string& key : {base, base + ".html", base + "/index.html"})
    if (embedded_contains(assets, key)) return key;
  // Returned without a look in the table; serve_app_request answers 404 if it is missing there
  // too.
  return "/index.html";
}

std::string content_type_for(std::string_view key) {
  // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole key is the name.
  // Cutting the folders off first keeps the dot in "/v1.2/readme" from starting an extension.
  std::string_view name = key.substr(key.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string_view::npos ? "" : lower(name.substr(dot + 1));
  static const std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"mp3", "audio/mpeg"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
      {"woff2", "font/woff2"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"m4a", "audio/mp4"},
  };
  for (const auto& [e, type] : types)
    if (ext == e) return std::string(type);
  return "application/octet-stream";
}

platform::SchemeResponse serve_app_request(const ApplicationConfiguration& config,
                                           const platform::SchemeRequest& request) {
  if (!is_read_method(request.method)) return method_not_allowed();
  if (config.assets == nullptr) return text_response(500, "front end not embedded");

  const std::string key = resolve_app_key(*config.assets, request.path);
  std::optional<std::string> body = embedded_lookup(*config.assets, key);
  if (!body) {
    // The key is in the table but its content could not be produced, which is a server error and
    // not a missing file.
    if (embedded_contains(*config.assets, key)) return text_response(500, "corrupt embedded file");
    return text_response(404, "not found");
  }

  platform::SchemeResponse r;
  r.status = 200;
  r.content_type = content_type_for(key);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Judged by the resolved key, so "/settings" served from "/settings.html" gets the policy too.
  if (ends_with(key, ".html"))
    r.headers.emplace_back("Content-Security-Policy", policy_with_script_hashes(config));
  if (request.method == "GET") r.body = std::move(*body);
  return r;
}

// ---- asset://

Result<fs::path> check_asset_path(const fs::path& scope_root, std::string_view requested_path) {
  AssetCheck check = check_asset(scope_root, requested_path);
  if (check.status != 200) return make_error(check.reason);
  return check.path;
}

Result<std::optional<ByteRange>> parse_byte_range(std::string_view header, std::uint64_t size) {
  auto parsed = parse_range(header, size);
  if (!parsed) return make_error(parsed.error());
  if (!parsed.value()) return std::optional<ByteRange>{};
  return std::optional<ByteRange>{parsed.value()->range};
}

platform::SchemeResponse serve_asset_request(const fs::path& scope_root,
                                             const platform::SchemeRequest& request) {
  if (!is_read_method(request.method)) return method_not_allowed();

  AssetCheck check = check_asset(scope_root, asset_file_path(request.path));
  if (check.status != 200) return text_response(check.status, check.reason);

  std::error_code ec;
  // Read once, so that the range, Content-Range and Content-Length are all worked out from the
  // same size.
  const std::uint64_t size = fs::file_size(check.path, ec);
  if (ec) return text_response(404, "not found");
  const std::string size_text = std::to_string(size);

  std::optional<ParsedRange> range;
  if (const std::string* header = request.header("range")) {
    auto parsed = parse_range(*header, size);
    if (!parsed) {
      platform::SchemeResponse r = text_response(416, "range not satisfiable");
      r.headers.emplace_back("Content-Range", "bytes */" + size_text);
      return r;
    }
    range = parsed.value();
  }

  platform::SchemeResponse r;
  // The type comes from the resolved file, so a link takes the type of its target.
  r.content_type = content_type_for(check.path.filename().string());
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Accept-Ranges", "bytes");
  platform::FileSlice slice{check.path.string(), 0, size};
  if (range) {
    // With 20 MiB, "bytes=8388608-" is answered with 8388608-16777215; the total in Content-Range
    // shows the reader that more follows.
    ByteRange b = range->range;
    // Media elements ask for "bytes=N-" and read on; answering in pieces
    // keeps one response from holding a whole large file.
    if (range->open_ended && b.last - b.first + 1 > kMaxOpenRangeBytes)
      b.last = b.first + kMaxOpenRangeBytes - 1;
    r.status = 206;
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(b.first) + "-" +
                                                std::to_string(b.last) + "/" + size_text);
    slice.offset = b.first;
    slice.length = b.last - b.first + 1;
  } else {
    r.status = 200;
  }
  // Sent for HEAD as well, and taken before the slice is moved away below.
  r.headers.emplace_back("Content-Length", std::to_string(slice.length));
  if (request.method == "GET") r.file = std::move(slice);
  return r;
}

fs::path asset_scope_root(const std::string& pattern, const fs::path& app_data) {
  std::string p = pattern;
  constexpr std::string_view var = "$APPDATA";
  if (p.compare(0, var.size(), var) == 0) p = app_data.string() + p.substr(var.size());
  while (ends_with(p, "/**")) p.resize(p.size() - 3);
  return fs::path(p);
}

}  // namespace nolu::shell
