#include "frame/stop_mark.hpp"

#include <atomic>

namespace frame {

namespace {

// An int: the type that every processor keeps lock-free.
std::atomic<int> first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

}  // namespace

void stop_by_signal(int signal) {
    int none = 0;
    first_signal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

int stopping_signal() { return first_signal.load(std::memory_order_relaxed); }

}  // namespace frame
