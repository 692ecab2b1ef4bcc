// The warm-up list (see warm_up.h).
#include "kestra/warm_up.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace kestra::warmup {
namespace {

struct Entry {
  const void* owner;
  Work work;
};

// A function's static: areas add their work from static initialisers, in any order.
std::deque<Entry>& pending() {
  static std::deque<Entry> list;
  return list;
}

}  // namespace

void add(const void* owner, Work work, bool first) {
  if (first) {
    pending().push_front({owner, std::move(work)});
  } else {
    pending().push_back({owner, std::move(work)});
  }
}

void remove(const void* owner) {
  if (!owner) return;
  auto& list = pending();
  list.erase(std::remove_if(list.begin(), list.end(), [owner](const Entry& e) { return e.owner == owner; }), list.end());
}

void run() {
  if (pending().empty()) return;  // every Sleep asks: after the first pause there is nothing to do
  std::deque<Entry> now;
  now.swap(pending());
  const Clock::time_point deadline = Clock::now() + kBudget;
  for (Entry& e : now) e.work(deadline);
}

}  // namespace kestra::warmup
