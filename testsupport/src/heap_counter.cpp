// The counting global allocation functions behind HeapCounter.
#include "testsupport/heap_counter.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace quillory::testsupport {
namespace {

// The open counter of this thread, or null. Constant-initialised, so reading it inside operator
// new never runs a thread-local constructor.
thread_local HeapCalls* counting = nullptr;

// A counter counts every attempt, including ones that fail. A zero-byte request becomes one byte,
// because malloc(0) may return null, which the throwing forms would report as bad_alloc.
void* allocate(std::size_t n, std::size_t alignment) noexcept {
  if (counting != nullptr) ++counting->allocations;
  if (n == 0) n = 1;
  // Alignments up to max_align_t are met by malloc itself. A larger one goes on to aligned_alloc:
  // with alignment 64 and n = 100 it asks for 128 bytes.
  if (alignment <= alignof(std::max_align_t)) return std::malloc(n);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
}

// The throwing forms of operator new must not return null, so a failed allocation becomes
// std::bad_alloc, after it was already counted.
void* allocate_or_throw(std::size_t n, std::size_t alignment) {
  if (void* p = allocate(n, alignment)) return p;
  throw std::bad_alloc();
}

// Null deletes are neither counted nor freed, which matches HeapCalls::frees. std::free can
// release every pointer from allocate, whether it came from malloc or aligned_alloc.
void release(void* p) noexcept {
  if (p == nullptr) return;
  if (counting != nullptr) ++counting->frees;
  std::free(p);
}

}  // namespace

// Points this thread's counting at calls_. A second counter on the same thread takes over, and
// either destructor then stops counting for both.
HeapCounter::HeapCounter() noexcept {
  counting = &calls_;
}

// Clears the pointer rather than restoring any earlier counter.
HeapCounter::~HeapCounter() {
  counting = nullptr;
}

}  // namespace quillory::testsupport

using quillory::testsupport::allocate;
using quillory::testsupport::allocate_or_throw;
using quillory::testsupport::release;

// Passing this alignment makes allocate use plain malloc.
constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t n) {
  return allocate_or_throw(n, kPlain);
}
void* operator new[](std::size_t n) {
  return allocate_or_throw(n, kPlain);
}
// The nothrow forms hand a null from allocate back to the caller unchanged.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n, kPlain);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n, kPlain);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return allocate_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocate_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a));
}

// Each delete form below ignores its size and alignment arguments, because release and std::free
// need neither.
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}
