#include "platform/HugePages.h"

#include <cstdint>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

void PreferHugePages(void* data, std::size_t size)
{
#ifdef __linux__
  constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
  if (!data || size < 2 * HugePage) return;
  // Only whole huge pages inside the buffer: advice never reaches memory beyond it.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a refusal changes nothing
#else
  (void)data;
  (void)size;
#endif
}

void ReturnFreePages()
{
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}
