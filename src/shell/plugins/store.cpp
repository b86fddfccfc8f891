/*
 * Keeps named JSON objects in memory for the pages and moves them to and from disk on request. A
 * load reads the file, sets a damaged one aside and registers the Store under both its name and
 * its rid; later ops find it by rid and work on the memory copy. Saves hand a copy of the data to
 * StoreWriter, whose thread writes it and answers the caller. The Store objects therefore stay
 * with the main thread, and the writer's mutex guards just its queue.
 */
#include "shell/plugins/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/plugins/args.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

// Far beyond any settings file; a bigger one is treated as damaged.
constexpr std::size_t kMaxStoreFile = 64u << 20;

// At most one of missing, error and too_large is set. The text is complete only when none of them
// is; after a failure it may hold the part read so far.
struct FileRead {
  bool missing = false;
  int error = 0;  // errno of a failed read
  bool too_large = false;
  std::string text;
};

FileRead read_whole_file(const std::filesystem::path& file) {
  FileRead out;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT)
      out.missing = true;
    else
      out.error = errno;
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    out.error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // Opening a directory for reading succeeds, so it is caught here. Other non-regular files get
    // the same error code and are not read either.
    out.error = EISDIR;
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A signal interrupted the read before any data came; this is no failure, so try again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.error = errno;
        break;
      }
      if (n == 0) break;
      out.text.append(buffer, static_cast<std::size_t>(n));
      // Exactly 64 MiB is accepted. Testing after each chunk means a huge file costs at most one
      // buffer beyond the limit, not its whole size in memory.
      if (out.text.size() > kMaxStoreFile) {
        out.too_large = true;
        break;
      }
    }
  }
  ::close(fd);
  return out;
}

// Gives a stamp without colons or spaces, fit for a file name: time zero becomes
// "19700101T000000Z". That is 16 characters, well inside the buffer.
std::string utc_stamp(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

// Renames file to a free "<name>.corrupt-<stamp>[-n]"; returns the new name.
Result<std::string> move_aside(const std::filesystem::path& file,
                               std::chrono::system_clock::time_point now) {
  const std::string base = file.filename().string() + ".corrupt-" + utc_stamp(now);
  // The first try has no number. A second bad file within the same second gets "-2", and so on up
  // to "-999".
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    const std::filesystem::path target = file.parent_path() / name;
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as taken. This matters
    // because rename would silently replace an existing target.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) continue;
    if (::rename(file.c_str(), target.c_str()) != 0)
      return make_error(std::string("cannot move it aside: ") + std::strerror(errno));
    return name;
  }
  return make_error("cannot move it aside: no free name");
}

}  // namespace

// With no separator allowed, an accepted name stays directly inside the data directory. The suffix
// alone is too short: ".json" fails, "a.json" passes.
bool valid_store_name(std::string_view name) {
  static constexpr std::string_view kSuffix = ".json";
  if (name.size() <= kSuffix.size() || name.size() > 128 || name.front() == '.') return false;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Ends in one of three ways: the parsed object, an empty store (with moved_to and reason set if a
// bad file was renamed), or an error if the bad file is still in place. Callers must tell the last
// two apart before they allow a save.
Result<StoreFileContent> read_store_file(const std::filesystem::path& file,
                                         std::chrono::system_clock::time_point now) {
  StoreFileContent content;
  const FileRead read = read_whole_file(file);
  if (read.missing) return content;

  std::string reason;
  if (read.error != 0) {
    reason = std::string("it cannot be read: ") + std::strerror(read.error);
  } else if (read.too_large) {
    reason = "it is larger than " + std::to_string(kMaxStoreFile >> 20) + " MiB";
  } else {
    // The false argument makes a syntax error come back as a discarded value instead of an
    // exception. An empty file is not valid JSON either, so it is moved aside too.
    Json parsed = Json::parse(read.text, nullptr, false);
    if (parsed.is_discarded())
      reason = "it is not valid JSON";
    else if (!parsed.is_object())
      reason = "it does not hold a JSON object";
    else
      content.data = std::move(parsed);
  }
  if (reason.empty()) return content;

  // This can work even for a file that could not be read, since renaming depends on rights to the
  // directory, not to the file's content.
  auto moved = move_aside(file, now);
  if (!moved)
    return make_error(file.filename().string() + " is unusable (" + reason + ") and " +
                      moved.error());
  content.moved_to = std::move(moved.value());
  content.reason = std::move(reason);
  return content;
}

// With the replace handler, invalid UTF-8 in a string is written as the replacement character; the
// default handler would throw and the save would fail.
std::string store_file_text(const Json& data) {
  return data.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Status write_store_file(const std::filesystem::path& file, const Json& data,
                        const files::AtomicWriteHooks& hooks) {
  std::error_code ec;
  // The directory may not exist before the first save. One that is already there is not an error.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return make_error("cannot create " + file.parent_path().string() + ": " + ec.message());
  return files::write_file_atomically(file, store_file_text(data), 0600, hooks);
}

// Run this before any write of the same file is under way, as a temporary file in use has the same
// prefix. Failures are ignored: if the directory is missing, the loop simply has no entries.
void remove_stale_temp_files(const std::filesystem::path& file) {
  const std::string prefix = files::temp_prefix(file);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 && entry.is_regular_file(ec))
      std::filesystem::remove(entry.path(), ec);
  }
}

namespace {

using namespace plugin_args;

constexpr std::string_view kName = "store";

// Writes files off the main thread, one at a time. Saves of one file that
// queue up while a write runs are folded into one write of the newest text;
// each caller is answered once a write holding its text is done.
class StoreWriter {
 public:
  // The flag is set under the mutex so that the worker cannot miss it between testing its
  // condition and going to sleep. The join then waits until all queued saves are written and
  // answered.
  ~StoreWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // If a job for this file is still waiting, its data is replaced and the reply joins the others:
  // while A is being written, saves B and C become one write of C that answers both. The thread
  // starts with the first save, and holding the lock keeps two from being started.
  void save(const std::filesystem::path& file, Json data, Reply reply) {
    std::lock_guard lock(mutex_);
    Job& job = pending_[file];
    job.data = std::move(data);
    job.replies.push_back(std::move(reply));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
  }

 private:
  struct Job {
    Json data;
    std::vector<Reply> replies;
  };

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      // Testing for an empty queue, not for stopping_, is what lets shutdown finish the saves
      // still waiting.
      if (pending_.empty()) return;  // stopping, and everything written
      // Taking the node out of the map gives this thread sole use of it. A save of the same file
      // that arrives meanwhile makes a new job instead of changing the data being written.
      auto node = pending_.extract(pending_.begin());
      // Disk work and replies happen unlocked, so save() on the main thread does not wait for
      // them. The replies are thus called on this thread.
      lock.unlock();
      Status written = write(node.key(), node.mapped().data);
      for (Reply& reply : node.mapped().replies)
        reply(written ? Result<Json>(Json()) : Result<Json>(Error{written.error()}));
      lock.lock();
    }
  }

  // Turns exceptions into a Status: one that escaped the thread function would end the whole
  // program, and the waiting callers would get no answer.
  static Status write(const std::filesystem::path& file, const Json& data) {
    try {
      return write_store_file(file, data);
    } catch (const std::exception& e) {
      return make_error(std::string("cannot write ") + file.string() + ": " + e.what());
    }
  }

  // Guards pending_ and stopping_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::filesystem::path, Job> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

struct Store {
  std::uint64_t rid = 0;
  std::string name;
  std::filesystem::path file;
  Json data = Json::object();
  // Stays set after the first report, so a window that loads the store later is told as well.
  std::optional<Json> recovery;  // the "store-recovered" payload of this run
  // Blocks saving, which would overwrite the file that could not be kept. A later reload that
  // succeeds clears it.
  bool file_unusable = false;    // a reload found a bad file it could not move aside
};

// Lets call() reject an unknown op before it looks for a rid; otherwise the page would be told of
// a bad rid instead.
bool known_op(std::string_view op) {
  static constexpr std::string_view kOps[] = {"load",   "get_store", "get",    "set",     "has",
                                              "delete", "keys",      "values", "entries", "length",
                                              "clear",  "reset",     "reload", "save"};
  for (std::string_view known : kOps)
    if (op == known) return true;
  return false;
}

class StorePlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }

  // Main thread only, so the maps need no lock; only saves leave it.
  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    const std::string cmd = command_name(kName, op);
    if (!known_op(op)) return reply(unknown_command(kName, op));
    if (op == "load") return load(ctx, cmd, std::move(reply));
    if (op == "get_store") {
      auto path = string_arg(ctx.args, "path", cmd);
      if (!path) return reply(Error{path.error()});
      // A pure lookup that never loads the file.
      auto it = by_name_.find(*path);
      return reply(it == by_name_.end() ? Json() : Json(it->second->rid));
    }

    auto store = store_arg(ctx.args, cmd);
    if (!store) return reply(Error{store.error()});
    Store& s = **store;
    if (op == "save") {
      if (s.file_unusable)
        return reply(make_error(s.name + " on disk is unusable and could not be moved aside; "
                                         "not saving over it"));
      // s.data is copied into the job, so a "set" that follows does not alter the text being
      // saved.
      return writer_.save(s.file, s.data, std::move(reply));
    }
    if (op == "reload") {
      auto read = read_store_file(s.file, std::chrono::system_clock::now());
      // On an error the data in memory is left as it was.
      s.file_unusable = !read.ok();
      if (!read) return reply(Error{read.error()});
      // Unsaved changes are dropped here. If the file is gone, the store becomes empty.
      adopt(s, std::move(read.value()));
      reply(Json());
      return tell_recovered(ctx, s);
    }
    reply(run(op, ctx, cmd, s));
  }

 private:
  void load(const CallContext& ctx, const std::string& cmd, Reply reply) {
    auto path = string_arg(ctx.args, "path", cmd);
    if (!path) return reply(Error{path.error()});
    if (!valid_store_name(*path))
      return reply(
          make_error("invalid store path '" + *path +
                     "': a file name of letters, digits, '.', '_' and '-' ending in .json"));
    // A store already loaded is shared as it stands, unsaved changes included; the disk is not
    // read again.
    if (auto it = by_name_.find(*path); it != by_name_.end()) {
      reply(Json(it->second->rid));
      return tell_recovered(ctx, *it->second);
    }
    const std::filesystem::path& dir = ctx.shell.platform().paths().app_data;
    if (dir.empty()) return reply(make_error("no application data directory to keep " + *path));
    auto store = std::make_shared<Store>();
    store->rid = next_rid_++;
    store->name = *path;
    store->file = dir / *path;
    // Reached only while the store is not registered, so no save of it can be running whose
    // temporary file this would delete.
    remove_stale_temp_files(store->file);
    auto read = read_store_file(store->file, std::chrono::system_clock::now());
    // Nothing is registered yet, so the next load of this name tries the file afresh.
    if (!read) return reply(Error{read.error()});
    adopt(*store, std::move(read.value()));
    // Both maps share one Store and entries are never erased, so a rid stays valid for the
    // plugin's lifetime.
    by_name_[store->name] = store;
    by_rid_[store->rid] = store;
    reply(Json(store->rid));
    tell_recovered(ctx, *store);
  }

  static void adopt(Store& store, StoreFileContent content) {
    store.data = std::move(content.data);
    // A normal read leaves an earlier recovery note in place.
    if (!content.moved_to) return;
    std::fprintf(stderr, "[nolu] settings file %s was unusable (%s); kept as %s, starting empty\n",
                 store.name.c_str(), content.reason.c_str(), content.moved_to->c_str());
    store.recovery = Json{{"path", store.name},
                          {"movedTo", *content.moved_to},
                          {"reason", "the file " + content.reason}};
  }

  static void tell_recovered(const CallContext& ctx, const Store& store) {
    if (store.recovery) ctx.shell.emit_to(ctx.window_label, kStoreRecoveredEvent, *store.recovery);
  }

  Result<Store*> store_arg(const Json& args, const std::string& cmd) {
    auto rid = id_arg(args, "rid", cmd);
    if (!rid) return Error{rid.error()};
    auto it = by_rid_.find(*rid);
    if (it == by_rid_.end()) return make_error("no store with id " + std::to_string(*rid));
    return it->second.get();
  }

  static Result<Json> run(std::string_view op, const CallContext& ctx, const std::string& cmd,
                          Store& s) {
    Json& data = s.data;
    if (op == "keys" || op == "values" || op == "entries") {
      Json list = Json::array();
      for (auto it = data.begin(); it != data.end(); ++it) {
        if (op == "keys")
          list.push_back(it.key());
        else if (op == "values")
          list.push_back(it.value());
        else
          list.push_back(Json::array({it.key(), it.value()}));
      }
      return list;
    }
    if (op == "length") return Json(data.size());
    if (op == "clear" || op == "reset") {
      data = Json::object();
      return Json();
    }
    auto key = string_arg(ctx.args, "key", cmd);
    if (!key) return Error{key.error()};
    if (op == "get") {
      auto it = data.find(*key);
      // An absent key and a stored null look alike here; "has" tells them apart.
      return it == data.end() ? Json() : *it;
    }
    if (op == "has") return Json(data.contains(*key));
    if (op == "delete") return Json(data.erase(*key) > 0);
    if (op == "set") {
      // null is a value to keep, so only a missing key is an error.
      auto value = ctx.args.find("value");
      if (value == ctx.args.end())
        return make_error("command " + cmd + " missing required key value");
      data[*key] = *value;
      return Json();
    }
    return unknown_command(kName, op);
  }

  std::uint64_t next_rid_ = 1;
  std::map<std::string, std::shared_ptr<Store>, std::less<>> by_name_;
  std::map<std::uint64_t, std::shared_ptr<Store>> by_rid_;
  StoreWriter writer_;  // last: joined before the stores go
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() { return std::make_unique<StorePlugin>(); }

}  // namespace nolu::shell
