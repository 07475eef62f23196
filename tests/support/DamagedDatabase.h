#pragma once
// A database file that still opens but fails validation: for the damage checks.
#include <cstddef>
#include <string>

namespace vestra::test {

// Overwrites the records of every data page of a user table (relation id 128 and up) in the
// bytes of a database file of 8 KiB pages: the page header stays, so the file still opens and
// only validation sees the damage. damagedPages receives how many pages were overwritten.
inline std::string DamageUserDataPages(std::string bytes, int *damagedPages = nullptr) {
    const std::size_t pageSize = 8192;
    constexpr char kDataPage = 5;
    int damaged = 0;
    for (std::size_t page = 0; page < bytes.size() / pageSize; ++page) {
        char *p = bytes.data() + page * pageSize;
        const unsigned relation =
            static_cast<unsigned char>(p[20]) | static_cast<unsigned char>(p[21]) << 8;
        if (p[0] != kDataPage || relation < 128)
            continue;
        for (std::size_t i = 24; i < pageSize; ++i)
            p[i] = static_cast<char>(0xA5 ^ (i * 7));
        ++damaged;
    }
    if (damagedPages)
        *damagedPages = damaged;
    return bytes;
}

} // namespace vestra::test
