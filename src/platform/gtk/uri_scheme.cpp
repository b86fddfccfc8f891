/*
 * Translates between WebKit's custom-scheme requests and the program's own request and response
 * types. read_scheme_request() parses the URI, admits the host localhost alone, decodes the path
 * and gathers the headers. finish_scheme_request() answers from memory or from a file range, which
 * open_slice() wraps in a SliceStream so that the bytes are read as WebKit asks for them. Short
 * text answers, for a file that cannot be opened or a refusal, take the same route through
 * finish_plain().
 */
#include "platform/gtk/uri_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/panic.h"

namespace nolu::platform::gtk {
namespace {

// A stream that hands out at most `remaining` bytes of another stream, so a
// range of a large file is streamed without reading it into memory.
struct SliceStream {
  GInputStream parent;
  GInputStream* base;
  guint64 remaining;
};
struct SliceStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(SliceStream, slice_stream, G_TYPE_INPUT_STREAM)

// Called on GIO's worker threads while WebKit reads the body.
gssize slice_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                         GError** error) {
  return guard_callback([&]() -> gssize {
    auto* self = reinterpret_cast<SliceStream*>(stream);
    // With 100 bytes left and a request for 8192, at most 100 are read; once none are left the
    // result is 0, which GIO takes as the end. If the file ends sooner, got is 0 and the stream
    // ends there.
    gsize n = static_cast<gsize>(std::min<guint64>(count, self->remaining));
    if (n == 0) return 0;
    gssize got = g_input_stream_read(self->base, buffer, n, cancellable, error);
    // An error gives -1 and leaves the count alone. GIO allows one operation at a time on a
    // stream, so the count needs no lock.
    if (got > 0) self->remaining -= static_cast<guint64>(got);
    return got;
  });
}

gboolean slice_stream_close(GInputStream* stream, GCancellable* cancellable, GError** error) {
  return guard_callback([&]() -> gboolean {
    auto* self = reinterpret_cast<SliceStream*>(stream);
    return g_input_stream_close(self->base, cancellable, error);
  });
}

void slice_stream_finalize(GObject* object) {
  guard_callback([&] {
    auto* self = reinterpret_cast<SliceStream*>(object);
    // Released here and not in dispose, where GInputStream closes a stream that is still open:
    // that calls slice_stream_close(), which needs base.
    g_clear_object(&self->base);
    G_OBJECT_CLASS(slice_stream_parent_class)->finalize(object);
  });
}

void slice_stream_class_init(SliceStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = slice_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = slice_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = slice_stream_close;
}

void slice_stream_init(SliceStream* self) {
  self->base = nullptr;
  self->remaining = 0;
}

GInputStream* slice_stream_new(GInputStream* base, guint64 length) {
  auto* self = static_cast<SliceStream*>(g_object_new(slice_stream_get_type(), nullptr));
  self->base = base;  // takes the reference
  self->remaining = length;
  return G_INPUT_STREAM(self);
}

// 'f' gives 'f' - 'a' + 10 = 15; -1 marks a character that is no hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file range opened and positioned; nullptr when it cannot be read.
GInputStream* open_slice(const FileSlice& slice) {
  GFile* file = g_file_new_for_path(slice.path.c_str());
  GFileInputStream* in = g_file_read(file, nullptr, nullptr);
  g_object_unref(file);
  if (!in) return nullptr;
  if (slice.offset > 0 && !g_seekable_seek(G_SEEKABLE(in), static_cast<goffset>(slice.offset),
                                           G_SEEK_SET, nullptr, nullptr)) {
    g_object_unref(in);
    return nullptr;
  }
  // The length is not compared with the file's size, so the caller has to give a range that lies
  // inside the file.
  return slice_stream_new(G_INPUT_STREAM(in), slice.length);
}

void finish_plain(WebKitURISchemeRequest* request, int status, const std::string& body) {
  SchemeResponse response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.body = body;
  // No file is set, so finish_scheme_request() cannot come back here through its 404 branch.
  finish_scheme_request(request, response);
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must exist: in "%4" i + 2 equals the size, 2, so decoding fails. In "a%41"
      // they give 4 * 16 + 1 = 65, 'A', and i ends on the last digit for the loop to step past.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Refused raw or as "%00", since a C string made from the path would end there.
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::optional<SchemeRequest> read_scheme_request(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  out.uri = uri ? uri : "";

  // The flag leaves escapes in place, so percent_decode() is the one decoding step. Decoded twice,
  // "%2541" would become "A" and not "%41".
  GUri* parsed = g_uri_parse(out.uri.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED), nullptr);
  if (!parsed) return std::nullopt;
  const char* host = g_uri_get_host(parsed);
  bool local = host && std::strcmp(host, "localhost") == 0;
  // Copied, because the parsed URI owns the path and is freed next.
  std::string raw_path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  if (!local) return std::nullopt;

  auto path = percent_decode(raw_path);
  if (!path) return std::nullopt;
  out.path = path->empty() ? "/" : *path;
  if (out.path.front() != '/') out.path.insert(out.path.begin(), '/');

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";

  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      // Lower-case names let a reader of the list compare them directly; repeated headers stay
      // separate entries, in order.
      std::string key = name;
      std::transform(key.begin(), key.end(), key.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      out.headers.emplace_back(std::move(key), value ? value : "");
    }
  }
  return out;
}

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  GInputStream* stream = nullptr;
  gint64 length = 0;
  if (response.file) {
    // A failed open replaces the whole answer: the status and headers in response are then not
    // used.
    stream = open_slice(*response.file);
    if (!stream) {
      finish_plain(request, 404, "not found");
      return;
    }
    length = static_cast<gint64>(response.file->length);
  } else {
    // g_bytes_new() copies the body, since WebKit may still be reading after response is gone.
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    length = static_cast<gint64>(response.body.size());
  }

  WebKitURISchemeResponse* out = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(out, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty())
    webkit_uri_scheme_response_set_content_type(out, response.content_type.c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // Replaces where the loop appends, so content_type wins over a Content-Type among
  // response.headers and one value is sent.
  if (!response.content_type.empty())
    soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(out, headers);  // takes ownership

  webkit_uri_scheme_request_finish_with_response(request, out);
  g_object_unref(out);
}

void refuse_scheme_request(WebKitURISchemeRequest* request) {
  finish_plain(request, 400, "bad request");
}

}  // namespace nolu::platform::gtk
