#pragma once
// Finds script code written into an HTML page instead of a separate file: a
// <script> element without src, or an event-handler attribute (onclick=...).
// The pages' policy only allows script files, so such code would never run.
// A small tokenizer is enough: the pages come out of our own bundler.
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nolu::embedgen {

struct InlineScript {
  std::size_t line = 0;  // 1-based line of the tag or attribute
  std::string what;      // "<script> without src", "event handler onclick"
};

namespace detail {

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Position of the first case-insensitive match of needle at or after from.
inline std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                    std::tolower(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace detail

inline std::vector<InlineScript> find_inline_scripts(std::string_view html) {
  using detail::is_space;
  std::vector<InlineScript> found;
  const std::size_t n = html.size();
  std::size_t line = 1;
  std::size_t counted = 0;  // newlines counted up to here
  auto line_at = [&](std::size_t pos) {
    for (; counted < pos && counted < n; ++counted)
      if (html[counted] == '\n') ++line;
    return line;
  };
  auto skip_past = [&](std::string_view end, std::size_t from) {
    std::size_t at = detail::find_ci(html, end, from);
    return at == std::string_view::npos ? n : at + end.size();
  };

  std::size_t pos = 0;
  while (pos < n) {
    std::size_t lt = html.find('<', pos);
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    char next = html[lt + 1];
    if (html.substr(lt, 4) == "<!--") {
      pos = skip_past("-->", lt + 4);
      continue;
    }
    if (next == '!' || next == '?' || next == '/') {
      pos = skip_past(">", lt + 2);
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(next))) {
      pos = lt + 1;
      continue;
    }

    std::size_t p = lt + 1;
    while (p < n && !is_space(html[p]) && html[p] != '/' && html[p] != '>') ++p;
    const std::string tag = detail::lower(html.substr(lt + 1, p - lt - 1));
    const std::size_t tag_line = line_at(lt);

    bool has_src = false;
    while (p < n && html[p] != '>') {
      if (is_space(html[p]) || html[p] == '/') {
        ++p;
        continue;
      }
      std::size_t name_start = p;
      while (p < n && !is_space(html[p]) && html[p] != '/' && html[p] != '>' && html[p] != '=') ++p;
      const std::string name = detail::lower(html.substr(name_start, p - name_start));
      if (name.empty()) {  // a stray "=": step over it
        ++p;
        continue;
      }
      while (p < n && is_space(html[p])) ++p;
      if (p < n && html[p] == '=') {
        ++p;
        while (p < n && is_space(html[p])) ++p;
        if (p < n && (html[p] == '"' || html[p] == '\'')) {
          std::size_t close = html.find(html[p], p + 1);
          p = close == std::string_view::npos ? n : close + 1;
        } else {
          while (p < n && !is_space(html[p]) && html[p] != '>') ++p;
        }
      }
      if (name == "src") has_src = true;
      if (name.size() > 2 && name.compare(0, 2, "on") == 0)
        found.push_back({line_at(name_start), "event handler " + name});
    }
    pos = p < n ? p + 1 : n;

    if (tag == "script" && !has_src) found.push_back({tag_line, "<script> without src"});
    // Raw text: nothing inside is markup.
    if (tag == "script" || tag == "style" || tag == "textarea" || tag == "title")
      pos = skip_past("</" + tag, pos);
  }
  return found;
}

}  // namespace nolu::embedgen
