#pragma once
#include <stdexcept>
#include <string>

namespace vestra {

// The program's general error: a message for the user, UTF-8.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vestra
