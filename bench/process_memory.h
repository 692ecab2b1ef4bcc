// The benchmarks' figures of the process's memory, as /proc/self/status gives them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// A /proc/self/status field in MB (VmRSS: resident now, VmHWM: the peak resident so far); 0
// when the field is not there.
inline double statusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atof(line.c_str() + length + 1) / 1024.0;
  return 0;
}

// The process's peak resident memory so far, in MB.
inline double peakMb() { return statusMb("VmHWM"); }

}  // namespace bench
