// A private directory of files for one test, removed with its contents afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Makes a fresh directory under gtest's temp directory, writes byte vectors into it for a test and
// deletes the tree on destruction. If mkdtemp fails, dir stays empty and the destructor removes
// nothing.
struct temp_files {
    std::string dir;
    temp_files()
    {
        std::string pattern = testing::TempDir() + "vantor-guest-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            dir = name.data();
    }
    ~temp_files()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        std::string p = path(name);
        FILE *f = fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr) << p;
        if (f) {
            EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            fclose(f);
        }
        return p;
    }
};

// The i * 13 part repeats every 256 bytes, so i >> 9 shifts each 512-byte block: byte 0 is seed,
// byte 512 is seed + 1.
inline std::vector<uint8_t> pattern_bytes(size_t size, unsigned seed)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; i++)
        b[i] = (uint8_t)(i * 13 + (i >> 9) + seed);
    return b;
}
