#pragma once
#include "util/Exception.h"

#include <string>

namespace vestra {

// Why an intermediate file cannot be made. The kind decides how the export run presents it.
class EDataExportError : public Exception {
public:
    // An asset without acquisition date; the schedule builder turns it into KindAssetsFailed.
    static constexpr int KindNoAcquisitionDate = 4;
    // A sum, difference or product of an asset's amounts out of range; turned into
    // KindAssetsFailed like KindNoAcquisitionDate.
    static constexpr int KindAmountOutOfRange = 5;
    // A notice kind of the product family; nothing in this tool raises it.
    static constexpr int KindNotice = 6;
    static constexpr int KindAssetsFailed = 7;
    // No depreciable asset at all: a notice, not an error.
    static constexpr int KindNoAssets = 16;
    static constexpr int KindUnknownVersionCode = 256;

    EDataExportError(const std::string &message, std::string detail, int kind);

    std::string Detail;
    int Kind;

    // Kinds shown as an information box rather than an error.
    bool IsNotice() const { return Kind == KindNoAssets || Kind == KindNotice; }
    // The text of the run's dialog: message, "\r", detail, "\r".
    std::string DialogText() const;
};

} // namespace vestra
