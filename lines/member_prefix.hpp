#pragma once

#include <cstdint>

#include "lines/decimal.hpp"

namespace lines {

// The members that a range cursor has put in front of the lines to come, in
// increasing order, with the text length of each beginning of them (the
// members' digits side by side): the walk that the cursors of the subset
// listers share. Each cursor says which prefix follows which.
template <int Most>
class MemberPrefix {
public:
    int length() const { return length_; }
    int operator[](int position) const { return members_[position]; }
    // The largest member; -1 for none.
    int last() const { return length_ == 0 ? -1 : members_[length_ - 1]; }
    // The digits of all the members.
    std::uint64_t digits() const { return digits_[length_]; }

    void push(int index) {
        members_[length_] = index;
        digits_[length_ + 1] = digits_[length_] + decimal_width(index + 1);
        ++length_;
    }
    // Takes the largest member off; returns it.
    int pop() { return members_[--length_]; }

private:
    int members_[Most] = {};
    std::uint64_t digits_[Most + 1] = {};
    int length_ = 0;
};

}  // namespace lines
