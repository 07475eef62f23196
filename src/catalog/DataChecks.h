#pragma once
#include <cstdint>
#include <string>

namespace vestra {

class TDM;
class IDataPasswordPrompt;

// The two data-set checks of the selection dialog's data-management functions. Each connects
// the data set in `dataFolder` for the question and disconnects it again on every way out;
// `placeKind` is the location kind of the data information object.

// May the logged-on operator process the data set (rights to the data set and every branch)?
// A missing data file or an operator with all rights passes without a connection.
bool IsDataSiyouKengen(TDM &dm, std::uint8_t placeKind, const std::string &dataFolder);
// Is the data password entered? A missing data file passes.
bool IsDataPasswordAuth(TDM &dm, std::uint8_t placeKind, const std::string &dataFolder,
                        IDataPasswordPrompt &prompt);

} // namespace vestra
