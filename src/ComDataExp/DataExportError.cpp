#include "ComDataExp/DataExportError.h"

#include <utility>

namespace vestra {

EDataExportError::EDataExportError(const std::string &message, std::string detail, int kind)
    : Exception(message), Detail(std::move(detail)), Kind(kind) {}

std::string EDataExportError::DialogText() const {
    return std::string(what()) + "\r" + Detail + "\r";
}

} // namespace vestra
