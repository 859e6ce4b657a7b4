// Memory for objects the walk makes and drops once per folder (its frames,
// folder pairs and folder records, long names and paths), kept by each
// thread for its next ones: in the steady state of a walk, a folder costs
// no allocation. A block freed on another thread than the one that took it
// goes to that thread's spares.
//
// What a thread keeps is plain data with no destructor (a thread-local
// object with one is not safe in every C runtime, the static Windows one
// among them): a worker gives its spares back before it ends
// (ReleaseSpares); the main thread's stay reachable to the end.
#ifndef HARDCLONE_CORE_BLOCK_POOL_H
#define HARDCLONE_CORE_BLOCK_POOL_H

#include <cstddef>
#include <mutex>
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

// Readies a chunk of fresh memory before its blocks are first written,
// where the system does that for a whole chunk in one call at a fraction
// of what a first touch of each page costs (set once by the platform
// before any worker starts; null: nothing to do).
inline void (*readyChunk)(void* chunk, std::size_t bytes) = nullptr;

}  // namespace spares

// Gives back everything the calling thread keeps: texts to the heap,
// blocks to the spares all threads share.
inline void ReleaseSpares() {
  const unsigned count = spares::releasers.count;
  spares::releasers.count = 0;
  for (unsigned i = 0; i < count; ++i) spares::releasers.calls[i]();
}

// Blocks of one size, carved from chunks the process keeps for its life
// and linked through themselves while spare. A deep chain keeps thousands
// alive at once, where no spare serves: carving them side by side costs a
// few instructions each and touches memory page by page, where the heap
// took a search and a header for each. A thread keeps its spares; past
// 2 * kBatch it passes kBatch to the blocks all threads share, and it
// takes from those before carving more, so one thread making what another
// lets go does not grow the chunks.
template <std::size_t Size, std::size_t Align>
class SpareBlocks {
 public:
  static constexpr std::size_t kBatch = 128;

  static void* Take() {
    Kept& kept = kept_;
    if (kept.first == nullptr) Refill(kept);
    Link* block = kept.first;
    kept.first = block->next;
    if (kept.first == nullptr) kept.last = nullptr;
    --kept.count;
    return block;
  }

  static void Give(void* block) {
    Kept& kept = kept_;
    if (!kept.registered) kept.registered = spares::Register(&Release);
    if (!kept.registered) {
      Link* link = ::new (block) Link{nullptr};
      Share(link, link);
      return;
    }
    kept.first = ::new (block) Link{kept.first};
    if (kept.last == nullptr) kept.last = kept.first;
    if (++kept.count < 2 * kBatch) return;
    // The oldest kBatch go: the newest are the likeliest still cached.
    Link* newest = kept.first;
    for (std::size_t i = 1; i < kept.count - kBatch; ++i) newest = newest->next;
    Share(newest->next, kept.last);
    newest->next = nullptr;
    kept.last = newest;
    kept.count -= kBatch;
  }

 private:
  struct Link {
    Link* next;
  };
  // Plain new gives this much alignment.
  static_assert(Align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "plain new aligns the block");
  static constexpr std::size_t kStep = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static constexpr std::size_t kBlock =
      ((Size < sizeof(Link) ? sizeof(Link) : Size) + kStep - 1) / kStep * kStep;
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kFirstChunk = 4 * kPage;
  static constexpr std::size_t kLastChunk = 16 * kPage;
  static_assert((kFirstChunk - kStep) / kBlock >= 8, "a chunk holds several blocks");

  struct Kept {
    Link* first;
    Link* last;
    std::size_t count;
    bool registered;
  };

  // Spares no thread keeps, and the chunks (linked through their first
  // bytes, so they stay reachable: they are never given back).
  struct Shared {
    std::mutex lock;
    Link* first = nullptr;
    Link* chunks = nullptr;
    std::size_t nextChunk = kFirstChunk;
  };

  static Shared& Common() {
    static Shared* shared = new Shared();  // never destroyed: threads may outlive statics
    return *shared;
  }

  static void Share(Link* first, Link* last) {
    Shared& shared = Common();
    std::lock_guard<std::mutex> hold(shared.lock);
    last->next = shared.first;
    shared.first = first;
  }

  static void Refill(Kept& kept) {
    Shared& shared = Common();
    std::lock_guard<std::mutex> hold(shared.lock);
    if (shared.first != nullptr) {
      Link* last = shared.first;
      std::size_t count = 1;
      for (; count < kBatch && last->next != nullptr; ++count) last = last->next;
      kept.first = shared.first;
      kept.last = last;
      kept.count = count;
      shared.first = last->next;
      last->next = nullptr;
      return;
    }
    // The first chunks are small, so a short walk keeps little; a deep
    // one soon takes them at the largest size.
    const std::size_t bytes = shared.nextChunk;
    if (bytes < kLastChunk) shared.nextChunk = bytes * 2;
    char* chunk = static_cast<char*>(::operator new(bytes, std::align_val_t(kPage)));
    if (spares::readyChunk != nullptr) spares::readyChunk(chunk, bytes);
    shared.chunks = ::new (chunk) Link{shared.chunks};
    const std::size_t blocks = (bytes - kStep) / kBlock;
    Link* next = nullptr;
    for (std::size_t i = blocks; i-- > 0;) next = ::new (chunk + kStep + i * kBlock) Link{next};
    kept.first = next;
    kept.last = reinterpret_cast<Link*>(chunk + kStep + (blocks - 1) * kBlock);
    kept.count = blocks;
  }

  static void Release() {
    Kept& kept = kept_;
    if (kept.first != nullptr) Share(kept.first, kept.last);
    kept = Kept{};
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
