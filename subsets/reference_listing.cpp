#include "subsets/reference_listing.hpp"

namespace subsets {

std::vector<Subset> subsets_in_lexicographic_order(int n) {
    // The successor of a subset: extend it by the next element when there is
    // one, else drop its largest member and move the new largest one up.
    std::vector<Subset> all;
    if (n <= 0) return all;
    Subset subset{1};
    while (!subset.empty()) {
        all.push_back(subset);
        if (subset.back() < n) {
            subset.push_back(subset.back() + 1);
        } else {
            subset.pop_back();
            if (!subset.empty()) ++subset.back();
        }
    }
    return all;
}

std::string side_by_side_lines(const std::vector<Subset>& subsets) {
    std::string listing;
    for (const Subset& subset : subsets) listing += testing_support::side_by_side_line(subset);
    return listing;
}

testing_support::ReferenceLines reference_lines(const std::vector<int>& values) {
    return testing_support::lines_of(side_by_side_lines(subsets_in_lexicographic_order(values[0])));
}

}  // namespace subsets
