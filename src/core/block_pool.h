// Memory for objects the walk makes and drops once per folder (its frames
// and folder pairs), kept by each thread for its next ones: in the steady
// state of a walk, a folder costs no allocation. A block freed on another
// thread than the one that took it goes to that thread's spares; it is all
// the one heap.
#ifndef HARDCLONE_CORE_BLOCK_POOL_H
#define HARDCLONE_CORE_BLOCK_POOL_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "text.h"

namespace hardclone {

// Spare blocks of one size, linked through themselves; a thread keeps at
// most kKept, so a wide walk that ends gives the rest back.
template <std::size_t Size, std::size_t Align>
class SpareBlocks {
 public:
  static constexpr std::size_t kKept = 256;

  static void* Take() {
    Kept* kept = OfThisThread();
    if (kept == nullptr || kept->first == nullptr) {
      return ::operator new(Size, std::align_val_t(Align));
    }
    Link* block = kept->first;
    kept->first = block->next;
    --kept->count;
    return block;
  }

  static void Give(void* block) {
    Kept* kept = OfThisThread();
    if (kept == nullptr || kept->count == kKept) {
      ::operator delete(block, std::align_val_t(Align));
      return;
    }
    kept->first = ::new (block) Link{kept->first};
    ++kept->count;
  }

 private:
  struct Link {
    Link* next;
  };
  static_assert(Size >= sizeof(Link), "a block holds its link");

  struct Kept {
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept() {
      while (first != nullptr) {
        Link* next = first->next;
        ::operator delete(first, std::align_val_t(Align));
        first = next;
      }
      Ended() = true;
    }
    Link* first = nullptr;
    std::size_t count = 0;
  };

  // Once the thread's spares are gone (it is ending), blocks go straight
  // to the heap.
  static bool& Ended() {
    static thread_local bool ended = false;
    return ended;
  }
  static Kept* OfThisThread() {
    if (Ended()) return nullptr;
    static thread_local Kept kept;
    return &kept;
  }
};

// An allocator over the thread's spare blocks, for std::allocate_shared
// (which asks for one object of its own block type at a time).
template <typename T>
struct PoolAllocator {
  using value_type = T;

  PoolAllocator() = default;
  template <typename U>
  PoolAllocator(const PoolAllocator<U>&) {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    return static_cast<T*>(Spares::Take());
  }
  void deallocate(T* block, std::size_t n) {
    if (n != 1) {
      ::operator delete(block, std::align_val_t(alignof(T)));
      return;
    }
    Spares::Give(block);
  }

  template <typename U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const PoolAllocator<U>&) const {
    return false;
  }

 private:
  using Spares = SpareBlocks<sizeof(T), alignof(T)>;
};

// The memory of names too long to be kept in place, for the next such
// names on the same thread.
class SpareTexts {
 public:
  static constexpr std::size_t kKept = 256;

  // Gives `into` the memory of a spare, where the thread keeps one.
  static void Take(Text& into) {
    Kept* kept = OfThisThread();
    if (kept == nullptr || kept->texts.empty()) return;
    into.swap(kept->texts.back());
    kept->texts.pop_back();
  }

  // Keeps the memory of `text` (emptied) where it has any of its own.
  static void Give(Text& text) {
    Kept* kept = OfThisThread();
    if (kept == nullptr || text.capacity() <= Text().capacity() || kept->texts.size() == kKept) {
      return;
    }
    text.clear();
    kept->texts.push_back(std::move(text));
  }

 private:
  struct Kept {
    Kept() { texts.reserve(kKept); }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept() { Ended() = true; }
    std::vector<Text> texts;
  };
  static bool& Ended() {
    static thread_local bool ended = false;
    return ended;
  }
  static Kept* OfThisThread() {
    if (Ended()) return nullptr;
    static thread_local Kept kept;
    return &kept;
  }
};

}  // namespace hardclone

#endif  // HARDCLONE_CORE_BLOCK_POOL_H
