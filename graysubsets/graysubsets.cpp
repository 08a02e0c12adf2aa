// graysubsets: every non-empty subset of {1, ..., n} in the order of the
// binary-reflected Gray code of 1, 2, ..., 2^n - 1, read n from "d.in", write
// one subset a line to "d.out", each member followed by one blank.
#include <cstdint>
#include <cstring>

#include "frame/listing_run.hpp"
#include "graysubsets/listing_ranges.hpp"
#include "graysubsets/listing_size.hpp"
#include "graysubsets/record.hpp"
#include "lines/decimal.hpp"
#include "lines/line_break.hpp"

namespace {

// The listing is written in blocks of lines. In the Gray code of
// counter = block * 2^low_bits + position, the bits above low_bits are the
// Gray code of the block number, and the low bits run through the Gray code
// of `position`: forward in even blocks, backward in odd ones. So within a
// block the larger elements stay put, and each line is the text of its small
// members, looked up, then the block's text of its large members.
constexpr int most_low_bits = 10;

// Text of the small members for each position, blank after each; 32 bytes
// are copied whatever the length, so that a line costs a few fixed stores.
struct SmallMembers {
    char text[32];
    std::uint8_t length;
};

// The large members of the current block, then the line break, padded for the same
// reason: "11 " to "30 " is 60 bytes at most.
struct LargeMembers {
    char text[64];
    std::size_t length;
};

std::size_t append_member(char* text, std::size_t length, int element) {
    length = lines::append_decimal(text, length, element);
    text[length++] = ' ';
    return length;
}

// The small members' text for each position of the low bits' Gray code.
struct SmallMembersTable {
    explicit SmallMembersTable(int bits) : low_bits(bits) {
        for (std::int32_t position = 0; position < (std::int32_t{1} << low_bits); ++position) {
            const std::int32_t code = position ^ (position >> 1);
            SmallMembers& entry = at[position];
            std::size_t length = 0;
            for (int i = 0; i < low_bits; ++i)
                if (code & (std::int32_t{1} << i)) length = append_member(entry.text, length, i + 1);
            entry.length = static_cast<std::uint8_t>(length);
        }
    }

    int low_bits;
    SmallMembers at[1 << most_low_bits] = {};
};

LargeMembers large_members(std::int32_t block, int low_bits, int n) {
    const std::int32_t code = block ^ (block >> 1);
    LargeMembers large{};
    for (int i = low_bits; i < n; ++i)
        if (code & (std::int32_t{1} << (i - low_bits))) large.length = append_member(large.text, large.length, i + 1);
    large.length = lines::append_line_break(large.text, large.length);
    return large;
}

// The most a block can take: its longest lines, and the padding of the last.
constexpr std::size_t longest_small_members = 9 * 2 + (most_low_bits - 9) * 3;
constexpr std::size_t longest_large_members = (30 - most_low_bits) * 3 + lines::line_break_size;
constexpr std::size_t block_room = (std::size_t{1} << most_low_bits) * (longest_small_members + longest_large_members) +
                                   sizeof SmallMembers::text + sizeof LargeMembers::text;
static_assert(longest_small_members <= sizeof SmallMembers::text && longest_large_members <= sizeof LargeMembers::text);
static_assert(block_room <= frame::ListingOutput::claim_room, "a block must fit one claim");

// One block of lines; `copied` is the large members' length rounded up to
// whole 16-byte stores, fixed for the block so that the copies stay inline.
template <std::size_t copied>
char* write_block(char* line, const SmallMembers* small_members, std::int32_t first_step, std::int32_t steps,
                  std::int32_t backward, const LargeMembers& large) {
    for (std::int32_t step = first_step; step < steps; ++step) {
        const SmallMembers& small = small_members[step ^ backward];
        std::memcpy(line, small.text, sizeof small.text);
        line += small.length;
        std::memcpy(line, large.text, copied);
        line += large.length;
    }
    return line;
}

class GraySubsets {
public:
    // A range's group number.
    using Start = std::int32_t;

    explicit GraySubsets(frame::Values values)
        : n_(values[0]), small_(n_ < most_low_bits ? n_ : most_low_bits), ranges_(n_) {}

    std::uint64_t size() const { return graysubsets::listing_size(n_); }

    bool next_range(frame::ListingRange<Start>& range) { return ranges_.next(range); }

    // The lines of one range: its aligned group of counters, block by block.
    void write_range(const frame::ListingRange<Start>& range, frame::ListingOutput& out) const {
        const int low_bits = small_.low_bits;
        const std::int32_t lines_per_block = std::int32_t{1} << low_bits;
        const std::int32_t blocks_per_group = std::int32_t{1} << (graysubsets::group_bits(n_) - low_bits);
        const std::int32_t first_block = range.start * blocks_per_group;
        for (std::int32_t block = first_block; block < first_block + blocks_per_group; ++block) {
            const LargeMembers large = large_members(block, low_bits, n_);
            const std::int32_t backward = (block & 1) ? lines_per_block - 1 : 0;
            // Counter 0, the empty set, is not listed.
            const std::int32_t first = block == 0 ? 1 : 0;
            // Room for every line of the block, and for the padding of the last.
            char* line = out.claim();
            const SmallMembers* small = small_.at;
            switch ((large.length + 15) / 16) {
                case 1: line = write_block<16>(line, small, first, lines_per_block, backward, large); break;
                case 2: line = write_block<32>(line, small, first, lines_per_block, backward, large); break;
                case 3: line = write_block<48>(line, small, first, lines_per_block, backward, large); break;
                default: line = write_block<64>(line, small, first, lines_per_block, backward, large); break;
            }
            out.commit(line);
        }
    }

private:
    std::int16_t n_;
    SmallMembersTable small_;
    graysubsets::Ranges ranges_;
};

}  // namespace

int main() { return frame::run_listing<GraySubsets>(graysubsets::record); }
