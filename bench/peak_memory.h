#pragma once
// Resident memory a piece of work adds at its peak, measured in a forked child from the
// kernel's high-water mark, so nothing the benchmark process already holds is counted.
#include <malloc.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

inline long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
  }
  return -1;
}

// The child runs warm_up first (so that code and heap pages it faults in afresh are not
// counted), hands its free heap back, restarts the high-water mark and runs work.
template <class WarmUp, class Work>
std::optional<double> PeakExtraBytesInChild(WarmUp warm_up, Work work) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // The kernel keeps resident-page counts per CPU and sums them lazily; staying on
    // one CPU keeps the reading within a few pages.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    warm_up();
    // Free heap pages inherited from the parent would otherwise be reused unseen.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    work();
    double extra = double(StatusKb("VmHWM") - before) * 1024;
    ssize_t ignored = write(fds[1], &extra, sizeof extra);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  double extra = -1;
  const bool got = child > 0 && read(fds[0], &extra, sizeof extra) == sizeof extra;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return got ? std::optional<double>(extra) : std::nullopt;
}
