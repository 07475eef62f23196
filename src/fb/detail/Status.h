#pragma once
// Internal to the fb layer: the one place where a client status vector becomes an FbError.
#include <ibase.h>

#include <cstdint>
#include <string>

namespace vestra::fb::detail {

static_assert(sizeof(FB_API_HANDLE) == sizeof(std::uint32_t));

struct StatusVector {
    ISC_STATUS vec[ISC_STATUS_LENGTH] = {};
    ISC_STATUS *operator&() noexcept { return vec; }
    bool Failed() const noexcept { return vec[0] == 1 && vec[1] != 0; }
    // Throws FbError when the last call failed.
    void Check() const;
};

[[noreturn]] void Throw(const ISC_STATUS *status);

// A parameter block (DPB, TPB, SPB) under construction.
class ParamBlock {
public:
    explicit ParamBlock(char version) { bytes_.push_back(version); }
    ParamBlock &Tag(char tag);
    // Length-prefixed: one length byte (DPB, SPB version 2 for attach).
    ParamBlock &Text(char tag, const std::string &value);
    // Two length bytes (SPB action arguments).
    ParamBlock &Text2(char tag, const std::string &value);
    ParamBlock &Int(char tag, std::int32_t value);
    // Four bytes after the tag without a length (SPB action arguments).
    ParamBlock &Int4(char tag, std::uint32_t value);
    const char *Data() const noexcept { return bytes_.data(); }
    short Size() const noexcept { return static_cast<short>(bytes_.size()); }

private:
    ParamBlock &Int4Bytes(std::uint32_t value);
    std::string bytes_;
};

} // namespace vestra::fb::detail
