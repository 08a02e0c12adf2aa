#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/running.hpp"
#include "tests/support/shell.hpp"

using testing_support::Folder;
using testing_support::quoted;

namespace {

// A listing past 4 GiB, which several threads write at offsets whose high
// 32 bits are not 0 (graysubsets 27, 5.1 GB: the offsets are the frame's,
// the same for every program), into a file system in memory that keeps
// none of its bytes but hands them on in the order of their offsets,
// ending early where a write lands on bytes already written (as one at an
// offset cut to 32 bits would). So the whole listing is compared, byte for
// byte, and nothing is stored: the run lists whole, and what comes through
// is the reference, every byte once.
TEST(OffsetsPast4GiB, ListingWrittenByThreadsIsTheReference) {
#ifndef MEMORY_FS
    GTEST_SKIP() << "built without libfuse3, which the file system of this test needs";
#else
    if (::geteuid() != 0 || !std::filesystem::exists("/dev/fuse"))
        GTEST_SKIP() << "mounting a FUSE file system takes root and /dev/fuse: run the suite as root to run this test";
    const testing_support::Program& program = tested::graysubsets;
    const std::string input = "27";
    const Folder holder;
    const auto mount_point = holder.path() / "mounted";
    const auto stream = holder.path() / "stream";
    std::filesystem::create_directory(mount_point);
    ASSERT_EQ(::mkfifo(stream.c_str(), 0600), 0);
    // Open before the file system opens it to write, which waits for this.
    const int listing = ::open(stream.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(listing, 0);
    ::fcntl(listing, F_SETFL, ::fcntl(listing, F_GETFL) & ~O_NONBLOCK);
    // The file system goes into the background once it is mounted.
    const auto mounted = testing_support::shell(quoted(MEMORY_FS) + " streamed-output " + quoted(mount_point) + " " +
                                                quoted(stream));
    ASSERT_EQ(mounted.exit_status, 0) << mounted.output;
    {
        const Folder folder(mount_point);
        folder.write(program.input_file, input);
        // Compared as it comes, on a thread of its own, so that the run is
        // never held by a full FIFO while it is counted.
        std::string difference;
        std::uint64_t compared = 0;
        std::thread reader([&] {
            const auto reference = program.reference_for(input);
            std::string expected;
            std::size_t expected_from = 0;
            bool reference_ended = false;
            std::vector<char> piece(1 << 20);
            for (;;) {
                const ssize_t got = ::read(listing, piece.data(), piece.size());
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                if (!difference.empty()) continue;
                if (expected_from > piece.size()) {
                    expected.erase(0, expected_from);
                    expected_from = 0;
                }
                const auto length = static_cast<std::size_t>(got);
                while (!reference_ended && expected.size() - expected_from < length) reference_ended = !reference(expected);
                const std::size_t available = std::min(length, expected.size() - expected_from);
                const std::size_t same = static_cast<std::size_t>(
                    std::mismatch(piece.data(), piece.data() + available, expected.data() + expected_from).first -
                    piece.data());
                compared += same;
                expected_from += same;
                if (same < length) difference = "first difference at byte " + std::to_string(compared);
            }
            while (!reference_ended && expected.size() == expected_from) reference_ended = !reference(expected);
            if (difference.empty() && expected.size() > expected_from)
                difference = "the listing ends at byte " + std::to_string(compared);
        });
        testing_support::Conditions conditions;
        conditions.file_size_limit = RLIM_INFINITY;
        const auto started = testing_support::start_program(program.path, folder, conditions);
        int threads = 0;
        // Counted once it has written its first bytes, as every helper
        // thread starts before any write; Wine adds none of its own.
        if (!testing_support::sanitized && testing_support::stopped_once_written(started.pid, folder.path() / program.output_file)) {
            for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(started.pid) + "/task"))
                threads += task.is_directory();
            ::kill(started.pid, SIGCONT);
        }
        const auto outcome = testing_support::wait_for(started);
        reader.join();
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(difference, "");
        EXPECT_GT(compared, std::uint64_t{1} << 32);
        if (!testing_support::sanitized) {
            EXPECT_GT(threads, 1) << "the listing was not written by threads";
        }
    }
    ::close(listing);
    testing_support::shell("umount " + quoted(mount_point));
#endif
}

}  // namespace
