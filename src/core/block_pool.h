// Memory for objects the walk makes and drops once per folder (its frames
// and folder pairs, long names and paths), kept by each thread for its next
// ones: in the steady state of a walk, a folder costs no allocation. A
// block freed on another thread than the one that took it goes to that
// thread's spares; it is all the one heap.
//
// What a thread keeps is plain data with no destructor (a thread-local
// object with one is not safe in every C runtime, the static Windows one
// among them): a worker gives its spares back before it ends
// (ReleaseSpares); the main thread's stay reachable to the end.
#ifndef HARDCLONE_CORE_BLOCK_POOL_H
#define HARDCLONE_CORE_BLOCK_POOL_H

#include <cstddef>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "text.h"

namespace hardclone {

namespace spares {

// The calls that give back each kind of spare the thread keeps.
struct Releasers {
  static constexpr unsigned kMost = 16;
  void (*calls[kMost])();
  unsigned count;
};
inline thread_local Releasers releasers{};

// False when no room is left: the kind is then not kept on this thread.
inline bool Register(void (*release)()) {
  if (releasers.count == Releasers::kMost) return false;
  releasers.calls[releasers.count++] = release;
  return true;
}

}  // namespace spares

// Gives back to the heap everything the calling thread keeps.
inline void ReleaseSpares() {
  const unsigned count = spares::releasers.count;
  spares::releasers.count = 0;
  for (unsigned i = 0; i < count; ++i) spares::releasers.calls[i]();
}

// Spare blocks of one size, linked through themselves; a thread keeps at
// most kKept, so a wide walk that ends gives the rest back.
template <std::size_t Size, std::size_t Align>
class SpareBlocks {
 public:
  static constexpr std::size_t kKept = 256;

  static void* Take() {
    Kept& kept = kept_;
    if (kept.first == nullptr) return ::operator new(Size);
    Link* block = kept.first;
    kept.first = block->next;
    --kept.count;
    return block;
  }

  static void Give(void* block) {
    Kept& kept = kept_;
    if (!kept.registered) kept.registered = spares::Register(&Release);
    if (!kept.registered || kept.count == kKept) {
      ::operator delete(block);
      return;
    }
    kept.first = ::new (block) Link{kept.first};
    ++kept.count;
  }

 private:
  struct Link {
    Link* next;
  };
  static_assert(Size >= sizeof(Link), "a block holds its link");
  // Plain new gives this much alignment.
  static_assert(Align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "plain new aligns the block");

  struct Kept {
    Link* first;
    std::size_t count;
    bool registered;
  };

  static void Release() {
    Kept& kept = kept_;
    while (kept.first != nullptr) {
      Link* next = kept.first->next;
      ::operator delete(kept.first);
      kept.first = next;
    }
    kept.count = 0;
    kept.registered = false;
  }

  static inline thread_local Kept kept_{};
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
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(Spares::Take());
  }
  void deallocate(T* block, std::size_t n) {
    if (n != 1) {
      ::operator delete(block);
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

  // Makes `into` a copy of `text`, in the memory of a spare when its own
  // is too small.
  static void Assign(Text& into, std::string_view text) {
    if (text.size() > into.capacity()) Take(into);
    into = text;
  }

  // Gives `into` the memory of a spare, where the thread keeps one.
  static void Take(Text& into) {
    std::vector<Text>* texts = texts_;
    if (texts == nullptr || texts->empty()) return;
    into.swap(texts->back());
    texts->pop_back();
  }

  // Keeps the memory of `text` (emptied) where it has any of its own.
  static void Give(Text& text) {
    if (text.capacity() <= Text().capacity()) return;
    if (texts_ == nullptr) {
      if (!spares::Register(&Release)) return;
      texts_ = new std::vector<Text>();
      texts_->reserve(kKept);
    }
    if (texts_->size() == kKept) return;
    text.clear();
    texts_->push_back(std::move(text));
  }

 private:
  static void Release() {
    delete texts_;
    texts_ = nullptr;
  }

  static inline thread_local std::vector<Text>* texts_ = nullptr;
};

// A thread's own object of T, made at the thread's first use and given
// back with its spares. Tag keeps two users of the same T apart.
template <typename T, typename Tag>
class PerThread {
 public:
  static T& Get() {
    if (object_ == nullptr) {
      object_ = new T();
      // The kinds are few and fixed: there is always room.
      static_cast<void>(spares::Register(&Release));
    }
    return *object_;
  }

 private:
  static void Release() {
    delete object_;
    object_ = nullptr;
  }

  static inline thread_local T* object_ = nullptr;
};

}  // namespace hardclone

#endif  // HARDCLONE_CORE_BLOCK_POOL_H
