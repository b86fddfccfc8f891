#pragma once
// The three pieces of managed state registered at start-up.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "common/http_client.h"

namespace nolu {

class NativePlayer;  // one window's two-slot video player

struct ActiveDownloads {
  std::mutex mutex;
  std::set<std::string> keys;  // cache keys being downloaded
};

struct NativePlayerState {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<NativePlayer>> players;  // by window label
};

}  // namespace nolu
