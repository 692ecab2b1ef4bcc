// Any bytes as a replay file, read from a file as the game reads it (a piece at a time): the
// reader refuses them or reads records that are whole and within their limits, and what it
// read, written again, reads back the same.
#include <kestra/replay_format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kestra::replay;

namespace {

bool same(const Record& a, const Record& b) {
  return a.kind == b.kind && a.value == b.value && a.hr == b.hr && a.messages == b.messages && a.state == b.state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr;
  if (!file) return 0;
  Reader reader;
  std::string error;
  if (!reader.open(file, error)) return 0;
  std::vector<Record> records;
  Record r;
  // A deflated stream may hold far more than its size: the first records are enough.
  while (records.size() < 20000 && reader.next(r, error)) {
    if (r.messages.size() > kMaxMessages || r.state.size() > kMaxChecks) std::abort();
    if (r.kind == Kind::End) break;
    records.push_back(r);
  }
  Writer writer;
  for (const Record& record : records) writer.add(record);
  Reader again;
  if (!again.open(writer.bytes(reader.header(), true), error)) std::abort();
  for (const Record& record : records)
    if (!again.next(r, error) || !same(r, record)) std::abort();
  return 0;
}
