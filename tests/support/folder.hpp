#pragma once

#include <filesystem>
#include <string>

// Fresh folders for the programs to run in, and the files in them.
namespace testing_support {

// A fresh folder under the system's temporary folder (or under `parent`),
// removed afterwards.
class Folder {
public:
    explicit Folder(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    // The whole file; a failure of the test, and empty, when it cannot be read.
    std::string read(const std::string& name) const;
    // The whole of any file, likewise.
    static std::string read_file(const std::filesystem::path& file);
    bool holds(const std::string& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
