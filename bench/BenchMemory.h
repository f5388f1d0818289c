#pragma once
// Memory that a piece of work costs this process, as the kernel counts it: what is resident when
// the work begins (VmRSS, with the peak reset first through /proc/self/clear_refs), and the peak
// (VmHWM) or what stays resident (VmRSS) afterwards. An earlier peak of the process never hides
// the work's own.
#include <cstdio>
#include <cstring>

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long long ProcStatusKiB(const char* Field)
{
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return -1;
  char line[256];
  long long value = -1;
  const std::size_t length = std::strlen(Field);
  while (std::fgets(line, sizeof line, file))
    if (std::strncmp(line, Field, length) == 0 && line[length] == ':') {
      std::sscanf(line + length + 1, "%lld", &value);
      break;
    }
  std::fclose(file);
  return value;
}

class MemoryGrowth {
public:
  // The work begins: the peak is reset to what is resident now.
  bool Start()
  {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    const bool reset = refs && std::fputs("5", refs) >= 0;
    if (refs) std::fclose(refs);
    FBefore = ProcStatusKiB("VmRSS");
    return reset && FBefore >= 0;
  }
  // Bytes of the peak since Start beyond what was resident then.
  long long PeakBytes() const { return (ProcStatusKiB("VmHWM") - FBefore) * 1024; }
  // Bytes resident now beyond what was resident at Start.
  long long RestingBytes() const { return (ProcStatusKiB("VmRSS") - FBefore) * 1024; }
  long long BeforeBytes() const { return FBefore * 1024; }

private:
  long long FBefore = -1;
};
