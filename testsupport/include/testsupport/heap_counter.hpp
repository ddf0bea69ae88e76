#pragma once
// Counts the heap calls of one thread. A program that links testsupport has its global operator
// new and delete (plain, array, sized, nothrow and aligned forms) replaced by versions that
// forward to malloc and free and, on a thread inside a HeapCounter's scope, count each call.

namespace quillory::testsupport {

struct HeapCalls {
  long allocations = 0;
  long frees = 0;  // deletes of a non-null pointer
};

class HeapCounter {
 public:
  // Starts counting the heap calls of the calling thread; scopes on one thread do not nest.
  HeapCounter() noexcept;
  // Stops counting.
  ~HeapCounter();
  HeapCounter(const HeapCounter&) = delete;
  HeapCounter& operator=(const HeapCounter&) = delete;

  // The calls counted so far. Read it on the counting thread or after joining it.
  HeapCalls calls() const noexcept { return calls_; }

 private:
  HeapCalls calls_;
};

}  // namespace quillory::testsupport
