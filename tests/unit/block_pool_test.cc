#include "block_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace hardclone {
namespace {

struct Record {
  char bytes[200];
};

std::shared_ptr<Record> NewRecord() {
  return std::allocate_shared<Record>(PoolAllocator<Record>());
}

// Each case runs on a thread of its own, whose spares start empty.
template <typename Body>
void OnFreshThread(Body body) {
  std::thread thread(body);
  thread.join();
}

TEST(BlockPoolTest, RecordsTakeTheMemoryOfThoseThatWentOnTheSameThread) {
  OnFreshThread([] {
    std::shared_ptr<Record> first = NewRecord();
    const Record* memory = first.get();
    first.reset();
    std::shared_ptr<Record> second = NewRecord();
    EXPECT_EQ(second.get(), memory);

    // Let go on another thread: that one keeps the memory for its next.
    const Record* taken = nullptr;
    OnFreshThread([&] {
      second.reset();
      taken = NewRecord().get();
    });
    EXPECT_EQ(taken, memory);
  });
}

TEST(BlockPoolTest, ARecordLetGoAfterItsThreadsSparesWentGoesToTheHeap) {
  // Made before the spares, so it goes after them as the thread ends: the
  // record must not be kept by spares that no longer exist (a leak).
  OnFreshThread([] {
    static thread_local std::shared_ptr<Record> late;
    late = NewRecord();
    std::shared_ptr<Record> kept = NewRecord();
    kept.reset();
    EXPECT_NE(late, nullptr);
  });
}

TEST(BlockPoolTest, LongNamesTakeTheMemoryOfOnesThatWentAndShortOnesKeepNone) {
  OnFreshThread([] {
    Text gone(100, 'x');
    const char* memory = gone.data();
    SpareTexts::Give(gone);
    EXPECT_TRUE(gone.empty());
    Text name;
    SpareTexts::Take(name);
    EXPECT_EQ(name.data(), memory);
    EXPECT_TRUE(name.empty());
    EXPECT_GE(name.capacity(), 100u);

    Text shortName("abc");
    SpareTexts::Give(shortName);
    Text next;
    SpareTexts::Take(next);
    EXPECT_EQ(next.capacity(), Text().capacity());
  });
}

}  // namespace
}  // namespace hardclone
