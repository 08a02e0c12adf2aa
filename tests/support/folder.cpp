#include "tests/support/folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

namespace {

std::filesystem::path make_temporary_folder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "listers-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

Folder::Folder(const std::filesystem::path& parent) : path_(make_temporary_folder(parent)) {}

Folder::~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void Folder::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + name);
}

std::string Folder::read(const std::string& name) const { return read_file(path_ / name); }

// A file that cannot be read is a failure of the test where it stands, not an
// exception, which would lose the cases' traces of a table.
std::string Folder::read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << file.string();
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Folder::holds(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

}  // namespace testing_support
