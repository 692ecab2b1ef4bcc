// The installed listener and cache (see hooks.h).
#include "kestra/hooks.h"

namespace kestra::hooks {
namespace {

Listener passThrough;
Listener* installed = &passThrough;
Cache* installedCache = nullptr;

}  // namespace

void listen(Listener* listener) { installed = listener ? listener : &passThrough; }
Listener& listener() { return *installed; }
Clock& clock() { return *installed; }
WindowSystem& windowSystem() { return *installed; }
InputDevices& inputDevices() { return *installed; }
Pictures& pictures() { return *installed; }
DataFiles& dataFiles() { return *installed; }

void cacheWith(Cache* k) { installedCache = k; }
bool caching() { return installedCache && installedCache->keeps(); }

Cached readCache(const CacheKind& kind, std::vector<uint8_t>& records) {
  records.clear();
  return caching() ? installedCache->read(kind, records) : Cached::None;
}

bool writeCache(const CacheKind& kind, const void* records, size_t count) {
  return caching() && installedCache->write(kind, records, count);
}

}  // namespace kestra::hooks
