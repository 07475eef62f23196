#pragma once
#include <string>

namespace vestra {

class TDM;
class IDataPasswordPrompt;

// The checks the wizard runs once a data set is connected and its basic information loaded, in
// its order: data version at least requiredVersion, the data password, the operator's rights to
// the data set, the rights to every branch. A refusal shows the wizard's message (an error box
// without the wizard's question to choose another data set) and gives false.
bool CheckOpenedDataSet(TDM &dm, IDataPasswordPrompt &prompt, const std::string &requiredVersion);

} // namespace vestra
