// A temporary folder removed at the end of the test.
#pragma once
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace quelmora::testing {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("quelmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // A path inside the folder (parent folders created), with the system's separators.
    std::string path(const std::string& name) const {
        auto p = (path_ / name).make_preferred();
        std::filesystem::create_directories(p.parent_path());
        return p.string();
    }
    // A file with the given content.
    std::string file(const std::string& name, const std::string& content = "no es un PDF") const {
        auto p = path(name);
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    const std::filesystem::path& root() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quelmora::testing
