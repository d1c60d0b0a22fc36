// Fuzz target of the install state parser: any bytes must parse without
// crashing, and what Save would write must read back as the same records.
#include "update/install_state.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

static bool SameRecords(const InstallState& a, const InstallState& b) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.size != ib->second.size ||
            ia->second.lastWriteTime != ib->second.lastWriteTime || ia->second.sha256 != ib->second.sha256)
            return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallState state = ParseInstallState(std::string_view(reinterpret_cast<const char*>(data), size));
    InstallState again = ParseInstallState(FormatInstallState(state));
    if (!SameRecords(state, again)) __builtin_trap();
    return 0;
}
