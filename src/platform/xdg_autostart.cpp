/*
 * Writes, removes and inspects one autostart entry file. enable checks and escapes the program
 * arguments and the name before it touches the disk, then builds the entry in a temporary file and
 * renames it into place. It writes the entry afresh each time, so a switch-off line added to the
 * old file does not survive. is_enabled reads the file again on every call, so changes made by
 * other programs are seen.
 */
#include "platform/xdg_autostart.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace nolu::platform {
namespace {

// Decodes each sequence to its code point, because correct lead and continuation bytes are not
// enough: overlong forms, surrogates and values above 0x10FFFF are refused too.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra and must lie inside the text; a sequence cut
    // off at the end is invalid.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // min is the smallest value that needs this length: the bytes C0 80 decode to 0, below 0x80,
    // and are refused as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool reserved(char c) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";
  return kReserved.find(c) != std::string_view::npos;
}

// The escapes of a Desktop Entry string value.
std::string escape_string_value(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Newline, tab and carriage return pass because escape_string_value has escapes for them; other
// control characters have none there.
Status check_text(std::string_view s, const char* what) {
  if (!valid_utf8(s)) return make_error(std::string(what) + " is not valid UTF-8");
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n' && c != '\t' && c != '\r') || u == 0x7F)
      return make_error(std::string(what) + " holds a control character");
  }
  return {};
}

std::string errno_text(int err) { return std::strerror(err); }

std::string trim(std::string s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string quote_exec_argument(std::string_view arg) {
  std::string body;
  // An empty argument must become a pair of quotes, or it would vanish from the line.
  bool needs_quotes = arg.empty();
  for (char c : arg) {
    if (reserved(c)) needs_quotes = true;
    // A single percent sign starts a field code in an Exec line. Doubling is enough, so it does
    // not force quotes: 100% becomes 100%%.
    if (c == '%') {
      body += "%%";
      continue;
    }
    body += c;
  }
  if (!needs_quotes) return body;
  std::string out = "\"";
  for (char c : body) {
    // Inside double quotes these four characters still have a meaning and need a backslash.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

Result<std::string> exec_value(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return make_error("no program to start");
  std::string line;
  for (const std::string& arg : argv) {
    if (Status ok = check_text(arg, "a program argument"); !ok) return Error{ok.error()};
    if (!line.empty()) line += ' ';
    line += quote_exec_argument(arg);
  }
  // A second layer of escaping, over the quoted line: the argument a$b is quoted as "a\$b" and
  // stands in the file as "a\\$b". A reader undoes the layers in the opposite order.
  return escape_string_value(line);
}

Result<std::filesystem::path> autostart_directory(const char* xdg_config_home, const char* home) {
  // A relative XDG_CONFIG_HOME is ignored, as if unset, and the choice falls to home.
  if (xdg_config_home && xdg_config_home[0] == '/')
    return std::filesystem::path(xdg_config_home) / "autostart";
  if (home && home[0] != '\0') return std::filesystem::path(home) / ".config" / "autostart";
  return make_error("neither XDG_CONFIG_HOME nor HOME is set");
}

XdgAutostart::XdgAutostart(std::filesystem::path file, std::string name,
                           std::vector<std::string> argv)
    : file_(std::move(file)), name_(std::move(name)), argv_(std::move(argv)) {}

Status XdgAutostart::enable() {
  auto exec = exec_value(argv_);
  if (!exec) return Error{exec.error()};
  if (Status ok = check_text(name_, "the name"); !ok) return ok;
  const std::string content =
      "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + escape_string_value(name_) +
      "\nExec=" + *exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return make_error("cannot create " + file_.parent_path().string() + ": " + ec.message());

  // A whole file or none: write beside it, flush to disk, then rename over.
  std::string temp = file_.string() + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return make_error("cannot write " + file_.string() + ": " + errno_text(errno));
  // errno is saved first, since close and unlink may overwrite it before the message is built.
  auto fail = [&](const std::string& what) -> Status {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return make_error(what + " " + file_.string() + ": " + errno_text(err));
  };
  std::size_t written = 0;
  while (written < content.size()) {
    // write may take only part of the data, so the loop goes on from the count written so far.
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    written += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable by its owner only; this gives the entry ordinary permissions
  // before it appears under its final name.
  if (::fchmod(fd, 0644) != 0) return fail("cannot set the mode of");
  if (::fsync(fd) != 0) return fail("cannot flush");
  // Does not go through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return make_error("cannot write " + file_.string() + ": " + errno_text(err));
  }
  // The temporary file is in the same folder, so the rename replaces the old entry in one step and
  // a reader sees either the old or the new content.
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return make_error("cannot write " + file_.string() + ": " + errno_text(err));
  }
  return {};
}

Status XdgAutostart::disable() {
  // An entry that is already gone counts as success, so disable can be repeated.
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
    return make_error("cannot remove " + file_.string() + ": " + errno_text(errno));
  return {};
}

Result<bool> XdgAutostart::is_enabled() {
  std::error_code ec;
  const auto status = std::filesystem::status(file_, ec);
  // Tested before ec, because a missing file can set ec as well and means "off" here, not an
  // error.
  if (status.type() == std::filesystem::file_type::not_found) return false;
  if (ec) return make_error("cannot read " + file_.string() + ": " + ec.message());
  std::ifstream in(file_);
  if (!in) return make_error("cannot read " + file_.string());
  std::string line;
  bool in_entry = false;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Keys count only within this group; any other group header turns the reading off again.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  if (in.bad()) return make_error("cannot read " + file_.string());
  return true;
}

}  // namespace nolu::platform
