#include "ComDataExp/ProductKeys.h"

namespace vestra {

ProductKeys CurrentProductKeys() {
    return {"\\SOFTWARE\\Halvoret", "TOLVANEZAIMU", "halvoret\\tolvanezaimu"};
}

} // namespace vestra
