// The analysis pass must not touch the heap, nor must showing its result and
// setting the balance from it: every allocation of this test program is
// counted, through operator new and, where no sanitizer owns the allocator,
// through malloc itself (Qt containers allocate with malloc).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AnalysisRig.h"
#include "acquisition/BitmapFile.h"
#include "acquisition/PixelReadout.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  ++gAllocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  ++gAllocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  ++gAllocations;
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
constexpr bool kCountsMalloc = true;
#else
constexpr bool kCountsMalloc = false;
#endif

void* operator new(std::size_t size) {
  if (!kCountsMalloc) ++gAllocations;  // else malloc counts it
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }


namespace earsight::testing {
namespace {

TEST(AllocationCounter, SeesBothOperatorNewAndMalloc) {
  const long before = gAllocations;
  int* volatile kept = new int(1);  // volatile: the pair may not be optimised away
  delete kept;
  EXPECT_EQ(gAllocations - before, 1);
  if (kCountsMalloc) {
    QList<int> list;
    list.append(1);  // Qt allocates with malloc
    EXPECT_GE(gAllocations - before, 2);
  }
}

TEST(AnalysisPass, AllocatesNothingInAnyMode) {
  for (int mode = 0; mode <= 3; ++mode) {
    AnalysisRig rig;
    rig.unit->FrameBitmap = LoadBitmapFile(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp"));
    LoadPixels(*rig.unit, rig.panel.canvas);
    rig.SetMode(mode);
    for (int pass = 0; pass < 2; ++pass) {
      const long before = gAllocations;
      rig.AnalyseFrame();
      EXPECT_EQ(gAllocations - before, 0) << "mode " << mode << ", pass " << pass;
    }
    EXPECT_EQ(rig.panel.Series1.Count(), 352);
  }
}

}  // namespace
}  // namespace earsight::testing
