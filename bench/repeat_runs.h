// Repeats a measuring program in fresh processes (start-up time and peak memory are figures of
// a whole process) and prints the median of each figure its runs print, with the load average.
// A run prints one line "NAME key=value key=value ..."; the summary is one such line per
// configuration, each value the median over the runs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Runs argv (the program itself with its once-only option) with the extra environment
// settings, and returns the "key=value" figures of its result line, which starts with name.
inline std::map<std::string, double> runOnce(const std::vector<std::string>& argv,
                                             const std::vector<std::pair<std::string, std::string>>& env,
                                             const std::string& name) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv("/proc/self/exe", args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::map<std::string, double> figures;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + " ", 0) != 0) continue;
    std::istringstream fields(line.substr(name.size()));
    for (std::string field; fields >> field;) {
      size_t eq = field.find('=');
      if (eq != std::string::npos) figures[field.substr(0, eq)] = std::atof(field.c_str() + eq + 1);
    }
  }
  return figures;
}

// The medians of the runs' figures, in the order of the first run's keys.
inline void printMedians(const std::string& label, const std::vector<std::map<std::string, double>>& runs) {
  std::map<std::string, std::vector<double>> values;
  for (const auto& run : runs)
    for (const auto& [key, value] : run) values[key].push_back(value);
  std::printf("%s runs=%zu", label.c_str(), runs.size());
  for (auto& [key, list] : values) {
    std::sort(list.begin(), list.end());
    const size_t n = list.size();
    const double median = n % 2 ? list[n / 2] : (list[n / 2 - 1] + list[n / 2]) / 2;
    std::printf(" %s=%.1f [%.1f..%.1f]", key.c_str(), median, list.front(), list.back());
  }
  std::printf("\n");
  std::fflush(stdout);
}

// Resident memory by mapping (a file's name, or [heap], [anon], ...), largest first.
inline void printMappings() {
  std::ifstream smaps("/proc/self/smaps");
  std::map<std::string, double> rssMb;
  std::string line, name;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "Rss:") {
      double kb = 0;
      fields >> kb;
      rssMb[name] += kb / 1024.0;
    } else if (first.find('-') != std::string::npos && first.back() != ':') {
      std::string perms, offset, dev, inode;
      fields >> perms >> offset >> dev >> inode;
      name.clear();
      std::getline(fields >> std::ws, name);
      if (name.empty()) name = "[anon]";
    }
  }
  std::vector<std::pair<double, std::string>> sorted;
  for (auto& [mapping, mb] : rssMb) sorted.emplace_back(mb, mapping);
  std::sort(sorted.rbegin(), sorted.rend());
  for (auto& [mb, mapping] : sorted)
    if (mb >= 0.1) std::printf("%8.1f MB  %s\n", mb, mapping.c_str());
}

}  // namespace bench
