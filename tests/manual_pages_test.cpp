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

}  // namespace
