#pragma once
#include <string>

namespace vestra {

// What the descriptor needs of the application information: where the maker's installations
// are in the registry, the word that names the product's sub-key, and the product's home folder.
struct ProductKeys {
    std::string registryRoot; // [Application] RegKey
    std::string registryWord; // [Zaimu] RegKey
    std::string homeDir;      // [Zaimu] HomeDir
};

// The values of this process's product constants.
ProductKeys CurrentProductKeys();

} // namespace vestra
