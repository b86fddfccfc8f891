/*
 * Answers each location question by walking a chain of asynchronous D-Bus calls: get a client, set
 * its two properties, subscribe to updates, start it, then read the first position object that
 * turns up. Each callback does one step and launches the next. A failed step or a completed read
 * ends the chain in finish(), which answers the caller once and stops the client. The service
 * keeps open requests in a map while pending callbacks hold shared references of their own, so a
 * request can outlive both its map entry and the service; its null owner pointer then tells late
 * callbacks to do nothing.
 */
#include "platform/gtk/location_geoclue.h"

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace nolu::platform {
namespace {

constexpr const char* kBusName = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr guint32 kAccuracyCity = 4;

using Kind = LocationReading::Kind;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
// Expects an owned reference, as the finish calls, "(v)" unpacking and g_variant_get_child_value()
// give. A borrowed variant, such as the params of a signal, must not go in here.
struct VariantFree {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantFree>;

// Only access denial gets a kind of its own, without a reason. For other remote errors the D-Bus
// prefix is stripped first, so "GDBus.Error:org.example.Bad: no agent" gives the reason "no
// agent".
LocationReading failure_reading(GError* error) {
  LocationReading reading;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) {
    reading.kind = Kind::Denied;
    return reading;
  }
  reading.kind = Kind::Failed;
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  reading.reason = error->message ? error->message : "unknown D-Bus failure";
  return reading;
}

class GeoClueLocation final : public LocationService {
 public:
  explicit GeoClueLocation(std::string desktop_id) : desktop_id_(std::move(desktop_id)) {}

  // Open questions end without an answer, since abandon() never calls done. Requests that pending
  // callbacks still hold are freed when those callbacks run.
  ~GeoClueLocation() override {
    auto open = std::move(open_);
    for (auto& [id, request] : open) request->abandon();
  }

  // The answer comes from a later main loop turn, so the caller has the id before done can run.
  std::uint64_t request(Done done) override {
    const std::uint64_t id = next_id_++;
    auto request = std::make_shared<Request>(this, id, std::move(done));
    open_.emplace(id, request);
    g_bus_get(G_BUS_TYPE_SYSTEM, request->cancellable, &Request::on_bus, Request::hold(request));
    return id;
  }

  // An id that was already answered is unknown here, because finish() erases the entry, and
  // cancelling it does nothing. The local copy keeps the request alive between the erase and
  // abandon().
  void cancel(std::uint64_t id) override {
    auto it = open_.find(id);
    if (it == open_.end()) return;
    auto request = it->second;
    open_.erase(it);
    request->abandon();
  }

 private:
  // One question to GeoClue: its own client object, started, read once,
  // stopped. Every step's callback holds the request alive.
  struct Request : std::enable_shared_from_this<Request> {
    Request(GeoClueLocation* owner, std::uint64_t id, Done done)
        : owner(owner), id(id), done(std::move(done)), cancellable(g_cancellable_new()) {}
    ~Request() {
      g_object_unref(cancellable);
      if (bus) g_object_unref(bus);
    }

    // GLib callbacks carry a single pointer, so the shared pointer is boxed on the heap. Each box
    // must be released exactly once, by take() or by the destroy function of the signal
    // subscription.
    static gpointer hold(const std::shared_ptr<Request>& self) {
      return new std::shared_ptr<Request>(self);
    }
    // The request of a callback; null when it was cancelled or finished, or
    // when the step failed (then the request is answered).
    static std::shared_ptr<Request> take(gpointer data) {
      // Frees the box on every path, so a callback must call this once and before its first
      // return, even when its step failed.
      std::unique_ptr<std::shared_ptr<Request>> held(static_cast<std::shared_ptr<Request>*>(data));
      return (*held)->owner ? *held : nullptr;
    }

    // A reply that does not match the given type arrives as an error, so the handlers can unpack
    // without checking the outer shape. A null type accepts any reply. The floating args are
    // consumed by the call.
    void call(const char* path, const char* interface, const char* method, GVariant* args,
              const GVariantType* reply, GAsyncReadyCallback next) {
      g_dbus_connection_call(bus, kBusName, path, interface, method, args, reply,
                             G_DBUS_CALL_FLAGS_NONE, -1, cancellable, next,
                             hold(shared_from_this()));
    }

    // The result of a finished call; on failure the request is answered.
    VariantPtr result(GAsyncResult* res) {
      GError* raw = nullptr;
      GVariant* value = g_dbus_connection_call_finish(bus, res, &raw);
      ErrorPtr error(raw);
      // A null value means the error is set. The caller must return on null, since finish() has
      // already cleared owner by then.
      if (!value) {
        finish(failure_reading(error.get()));
        return nullptr;
      }
      return VariantPtr(value);
    }

    static void on_bus(GObject*, GAsyncResult* res, gpointer data) noexcept {
      GError* raw = nullptr;
      GDBusConnection* connection = g_bus_get_finish(res, &raw);
      ErrorPtr error(raw);
      auto self = take(data);
      if (!self) {
        // The finish call handed over a reference to the connection. A request cancelled in the
        // meantime has no use for it, so it is dropped here.
        if (connection) g_object_unref(connection);
        return;
      }
      if (!connection) return self->finish(failure_reading(error.get()));
      self->bus = connection;
      self->call(kManagerPath, kManagerInterface, "GetClient", nullptr, G_VARIANT_TYPE("(o)"),
                 &Request::on_client);
    }

    static void on_client(GObject*, GAsyncResult* res, gpointer data) noexcept {
      auto self = take(data);
      if (!self) return;
      VariantPtr reply = self->result(res);
      if (!reply) return;
      const gchar* path = nullptr;
      g_variant_get(reply.get(), "(&o)", &path);
      // "&o" only borrows the path from reply, which is freed when this function returns, so the
      // string is copied for the later calls.
      self->client = path;
      // The id is set before Start because GeoClue decides about access by it. owner is still
      // valid here: take() checked it, and result() clears it only on failure.
      self->call(self->client.c_str(), kProperties, "Set",
                 g_variant_new("(ssv)", kClientInterface, "DesktopId",
                               g_variant_new_string(self->owner->desktop_id_.c_str())),
                 nullptr, &Request::on_desktop_id);
    }

    static void on_desktop_id(GObject*, GAsyncResult* res, gpointer data) noexcept {
      auto self = take(data);
      if (!self || !self->result(res)) return;
      self->call(self->client.c_str(), kProperties, "Set",
                 g_variant_new("(ssv)", kClientInterface, "RequestedAccuracyLevel",
                               g_variant_new_uint32(kAccuracyCity)),
                 nullptr, &Request::on_accuracy);
    }

    static void on_accuracy(GObject*, GAsyncResult* res, gpointer data) noexcept {
      auto self = take(data);
      if (!self || !self->result(res)) return;
      // Subscribed before Start so that an early update is not lost. The subscription holds the
      // request alive until abandon() unsubscribes, which runs the lambda and frees the box.
      self->subscription = g_dbus_connection_signal_subscribe(
          self->bus, kBusName, kClientInterface, "LocationUpdated", self->client.c_str(), nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, &Request::on_updated, hold(self),
          [](gpointer held) { delete static_cast<std::shared_ptr<Request>*>(held); });
      // Counted as started from here: the position may come before Start's
      // reply, and the client must be stopped whatever answers first.
      self->started = true;
      self->call(self->client.c_str(), kClientInterface, "Start", nullptr, nullptr,
                 &Request::on_start);
    }

    // When a position has already been read and answered through the signal, take() gives null and
    // the chain stops here.
    static void on_start(GObject*, GAsyncResult* res, gpointer data) noexcept {
      auto self = take(data);
      if (!self || !self->result(res)) return;
      // A position the service already holds is there at once.
      self->call(self->client.c_str(), kProperties, "Get",
                 g_variant_new("(ss)", kClientInterface, "Location"), G_VARIANT_TYPE("(v)"),
                 &Request::on_client_location);
    }

    static void on_client_location(GObject*, GAsyncResult* res, gpointer data) noexcept {
      auto self = take(data);
      if (!self) return;
      VariantPtr reply = self->result(res);
      if (!reply) return;
      GVariant* boxed = nullptr;
      g_variant_get(reply.get(), "(v)", &boxed);
      VariantPtr value(boxed);
      // Any other type is ignored, and the request goes on waiting for LocationUpdated.
      if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))
        self->read_position(g_variant_get_string(value.get(), nullptr));
    }

    static void on_updated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* params, gpointer data) noexcept {
      // The box belongs to the subscription and serves every signal, so it is copied from and not
      // passed to take(), which would free it.
      auto self = *static_cast<std::shared_ptr<Request>*>(data);
      if (!self->owner || !g_variant_is_of_type(params, G_VARIANT_TYPE("(oo)"))) return;
      const gchar* old_path = nullptr;
      const gchar* new_path = nullptr;
      g_variant_get(params, "(&o&o)", &old_path, &new_path);
      self->read_position(new_path);
    }

    void read_position(const std::string& path) {
      // GeoClue gives "/" as long as it has no location. The signal and the property read can both
      // report a path; the first usable one sets the flag, and the other is dropped, so GetAll is
      // sent once.
      if (path.empty() || path == "/" || reading_position) return;
      reading_position = true;
      call(path.c_str(), kProperties, "GetAll", g_variant_new("(s)", kLocationInterface),
           G_VARIANT_TYPE("(a{sv})"), &Request::on_position);
    }

    static void on_position(GObject*, GAsyncResult* res, gpointer data) noexcept {
      auto self = take(data);
      if (!self) return;
      VariantPtr reply = self->result(res);
      if (!reply) return;
      GVariant* dict_raw = g_variant_get_child_value(reply.get(), 0);
      VariantPtr dict(dict_raw);
      LocationReading reading;
      reading.kind = Kind::Position;
      // Both coordinates must be present as doubles. If Latitude is found but Longitude is not,
      // latitude has already been written, so the whole reading is replaced and no half position
      // gets out.
      if (!g_variant_lookup(dict.get(), "Latitude", "d", &reading.latitude) ||
          !g_variant_lookup(dict.get(), "Longitude", "d", &reading.longitude))
        reading = LocationReading{Kind::NoPosition, 0, 0, ""};
      self->finish(std::move(reading));
    }

    // The order matters: keep holds the request while its map entry goes, and done is moved out
    // before abandon(). The answer comes last, when neither the map nor the request is needed any
    // more, so the callback may ask again, cancel or destroy the service.
    void finish(LocationReading reading) {
      if (!owner) return;
      GeoClueLocation* service = owner;
      auto keep = shared_from_this();
      Done answer = std::move(done);
      service->open_.erase(id);
      abandon();
      answer(std::move(reading));
    }

    // Lets go of GeoClue: no more callbacks count, the client is stopped.
    void abandon() {
      // With owner null, callbacks still to come only free their box. Cancelling makes the pending
      // calls complete early.
      owner = nullptr;
      g_cancellable_cancel(cancellable);
      if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
      subscription = 0;
      // Stop goes out without the cancellable, which is already cancelled, and without a callback.
      // NO_AUTO_START keeps it from launching a GeoClue that has exited just to stop it.
      if (started && bus)
        g_dbus_connection_call(bus, kBusName, client.c_str(), kClientInterface, "Stop", nullptr,
                               nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr,
                               nullptr);
      started = false;
    }

    // Not owned. Null means the request was answered, cancelled or left behind by its service.
    GeoClueLocation* owner;
    std::uint64_t id;
    Done done;
    GCancellable* cancellable;
    GDBusConnection* bus = nullptr;
    // Object path of the GeoClue client, empty until GetClient has replied.
    std::string client;
    guint subscription = 0;
    bool started = false;
    bool reading_position = false;
  };

  std::string desktop_id_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Request>> open_;
};

}  // namespace

std::unique_ptr<LocationService> make_location_service(std::string desktop_id) {
  return std::make_unique<GeoClueLocation>(std::move(desktop_id));
}

}  // namespace nolu::platform
