#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "programs.hpp"
#include "tests/support/folder.hpp"

namespace {

// The pages that a SEE ALSO section names, in its order: each ".BR name (section)".
std::vector<std::string> see_also_of(const std::string& page) {
    const std::size_t section = page.find("\n.SH SEE ALSO\n");
    if (section == std::string::npos) return {};
    const std::size_t start = section + 1;
    const std::size_t end = page.find("\n.SH ", start);
    const std::string text = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<std::string> named;
    const std::regex reference(R"(\n\.BR (\S+) \(([0-9])\))");
    for (std::sregex_iterator found(text.begin(), text.end(), reference), last; found != last; ++found)
        named.push_back((*found)[1].str() + "(" + (*found)[2].str() + ")");
    return named;
}

// The pages as the build makes them from the list of programs: each
// program's SEE ALSO names listers(7) and every other program of the list,
// never the program itself, and listers(7)'s names every program.
TEST(ManualPages, SeeAlsoNamesListersAndEveryOtherProgram) {
    const std::filesystem::path pages = std::filesystem::path(BUILD_FOLDER) / "man";
    std::vector<std::string> every_program;
    for (const auto& program : tested::all) every_program.push_back(std::string(program.name) + "(1)");
    for (const auto& program : tested::all) {
        SCOPED_TRACE(program.name);
        std::vector<std::string> expected = {"listers(7)"};
        for (const auto& other : tested::all)
            if (std::string(other.name) != program.name) expected.push_back(std::string(other.name) + "(1)");
        EXPECT_EQ(see_also_of(testing_support::Folder::read_file(pages / (std::string(program.name) + ".1"))),
                  expected);
    }
    EXPECT_EQ(see_also_of(testing_support::Folder::read_file(pages / "listers.7")), every_program);
}

// listers(7) as the build makes it from the records: an entry for each
// program of the list, in its order, with the program's page and its input
// and output files in that order; where it tells the table of digests, the
// programs whose families are finite, then the others.
TEST(ManualPages, ListersHasEachProgramsEntryAndTellsWhichFamiliesAreFinite) {
    const std::string page = testing_support::Folder::read_file(std::filesystem::path(BUILD_FOLDER) / "man" / "listers.7");
    std::vector<std::string> entries, expected_entries;
    const std::regex entry(R"(\.TP\n\.BR (\S+) \(1\)\n[^\n]+, from\n\.I (\S+)\nto\n\.IR (\S+) \.\n)");
    for (std::sregex_iterator found(page.begin(), page.end(), entry), last; found != last; ++found)
        entries.push_back((*found)[1].str() + " " + (*found)[2].str() + " " + (*found)[3].str());
    for (const auto& program : tested::all)
        expected_entries.push_back(std::string(program.name) + " " + program.input_file + " " + program.output_file);
    EXPECT_EQ(entries, expected_entries);

    const auto named_in = [&page](const std::string& opening) {
        std::vector<std::string> names;
        const std::size_t from = page.find(opening);
        if (from == std::string::npos) return names;
        const std::string within = page.substr(from + opening.size(), page.find(')', from) - from - opening.size());
        const std::regex bold(R"(\\fB(\w+)\\fP)");
        for (std::sregex_iterator found(within.begin(), within.end(), bold), last; found != last; ++found)
            names.push_back((*found)[1].str());
        return names;
    };
    std::vector<std::string> expected_finite, expected_others;
    for (const auto& program : tested::all) (program.finite ? expected_finite : expected_others).push_back(program.name);
    EXPECT_EQ(named_in("family is finite ("), expected_finite);
    EXPECT_EQ(named_in("family is not ("), expected_others);
}

}  // namespace
