#pragma once
// A documents directory of its own for each test, removed with everything in it afterwards, and
// raw access to the files in it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <vector>

#include "core/options.h"
#include "platform/files.h"

namespace docs_test {

namespace fs = std::filesystem;

// A documents directory of its own, removed with everything in it afterwards.
class TempDocs {
public:
    TempDocs() {
        std::string pattern = (fs::temp_directory_path() / "kelvarro-docs-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDocs() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

inline std::string readRaw(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeRaw(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class DocsTest : public ::testing::Test {
protected:
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(docs.path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void put(const std::string& name, const std::string& bytes) const {
        writeRaw(docs.path() / name, bytes);
    }
    std::string fileText() const { return readRaw(docs.path() / core::optionsFileName); }

    TempDocs docs;
    platform::Files files{docs.path()};
};

}  // namespace docs_test
