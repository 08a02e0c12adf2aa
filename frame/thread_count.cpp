/*
 * Turns a listing's size and its file into a thread count.
 */
#include <algorithm>

#include "frame/system.hpp"
#include "frame/thread_count.hpp"

namespace frame {

int threads_that_pay(std::optional<std::uint64_t> whole_listing_size, int fd) {
    // Decided first, so an unknown or small size costs no system calls.
    if (!whole_listing_size || *whole_listing_size < smallest_threaded_listing) return 1;
    return static_cast<int>(std::min(system::usable_cores(), threads_for(system::file_system_of(fd))));
}

}  // namespace frame
