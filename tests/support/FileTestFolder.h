#pragma once
// A private folder for one file test: the resource root, the XDG data and cache folders
// and HOME all point into it, and the file utilities and settings store start fresh.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"
#include "support/KiteTestEnv.h"

namespace kite::test {

inline std::string readFile(const std::string& full) {
    std::ifstream in(full, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileTestFolder : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        char pattern[] = "/tmp/kite-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root + "/res");
        saveVariable("KITE_RES_DIR", m_root + "/res");
        saveVariable("XDG_DATA_HOME", m_root + "/data");
        saveVariable("XDG_CACHE_HOME", m_root + "/cache");
        saveVariable("HOME", m_root + "/home");
        KTUserDefault::purgeSharedUserDefault();
        KTFileUtils::purgeFileUtils();
    }

    void TearDown() override {
        KTUserDefault::purgeSharedUserDefault();
        KTFileUtils::purgeFileUtils();
        for (const auto& saved : m_saved) {
            if (saved.second.first) {
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            } else {
                unsetenv(saved.first.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        ObjectTest::TearDown();
    }

    KTFileUtils* files() { return KTFileUtils::sharedFileUtils(); }

    // Absolute path of a name inside the test folder.
    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    // Writes a file (making its folders) and returns its absolute path.
    std::string writeFile(const std::string& relative, const std::string& contents) {
        const std::string full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }

    void setVariable(const std::string& name, const std::string& value) { saveVariable(name, value); }

    std::string m_root;

private:
    void saveVariable(const std::string& name, const std::string& value) {
        if (m_saved.find(name) == m_saved.end()) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = {old != nullptr, old ? old : ""};
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

}  // namespace kite::test
