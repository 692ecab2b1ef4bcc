// The installed listener and keeper (see hooks.h).
#include "kestra/hooks.h"

namespace kestra::hooks {
namespace {

Listener passThrough;
Listener* installed = &passThrough;
Keeper* keeper = nullptr;

}  // namespace

void listen(Listener* listener) { installed = listener ? listener : &passThrough; }
Listener& listener() { return *installed; }
Clock& clock() { return *installed; }
WindowSystem& windowSystem() { return *installed; }
InputDevices& inputDevices() { return *installed; }
Pictures& pictures() { return *installed; }
DataFiles& dataFiles() { return *installed; }

void keepWith(Keeper* k) { keeper = k; }
bool keeping() { return keeper && keeper->keeps(); }

Kept readKept(const RecordKind& kind, std::vector<uint8_t>& records) {
  records.clear();
  return keeping() ? keeper->read(kind, records) : Kept::None;
}

bool writeKept(const RecordKind& kind, const void* records, size_t count) {
  return keeping() && keeper->write(kind, records, count);
}

}  // namespace kestra::hooks
