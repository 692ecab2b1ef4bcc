// The largest allocation SDL (and SDL_image, through it) is asked for while a guard lives:
// a file decoded before its size was checked shows here. Allocations over the guard's limit
// are refused, so a test of a hostile file never really allocates its gigabyte.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace test {

class LargestSdlAllocation {
 public:
  explicit LargestSdlAllocation(size_t limit) {
    SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    largest_ = 0;
    limit_ = limit;
    SDL_SetMemoryFunctions(guardedMalloc, guardedCalloc, guardedRealloc, free_);
  }
  ~LargestSdlAllocation() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
  LargestSdlAllocation(const LargestSdlAllocation&) = delete;
  LargestSdlAllocation& operator=(const LargestSdlAllocation&) = delete;
  size_t largest() const { return largest_; }

 private:
  static bool allowed(size_t size) {
    largest_ = std::max(largest_, size);
    return size <= limit_;
  }
  static void* guardedMalloc(size_t size) { return allowed(size) ? malloc_(size) : nullptr; }
  static void* guardedCalloc(size_t count, size_t size) {
    return allowed(count > 0 && size > SIZE_MAX / count ? SIZE_MAX : count * size) ? calloc_(count, size) : nullptr;
  }
  static void* guardedRealloc(void* p, size_t size) { return allowed(size) ? realloc_(p, size) : nullptr; }
  static inline SDL_malloc_func malloc_;
  static inline SDL_calloc_func calloc_;
  static inline SDL_realloc_func realloc_;
  static inline SDL_free_func free_;
  static inline size_t largest_;
  static inline size_t limit_;
};

}  // namespace test
