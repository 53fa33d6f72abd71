// SPDX-License-Identifier: MIT
// Fuzz target: a whole veltrim run over arbitrary list bytes, against the
// in-memory station.  Reading rules, pieces, kept text, the passes and the
// scan must give exactly the tree the independent list model predicts:
// every callsign with the BBS of its last entry in the final order; a
// list in UTF-16 is refused and kept.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz_station.h"
#include "list_model.h"
#include "memory_platform.h"
#include "tree_inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string list(reinterpret_cast<const char*>(data), size);
    fuzz_station::emptied_at_end emptied;
    // Room for every record a list of 8 KiB can give (4,096 lines).
    fuzz_station::start(256 * 1024);
    memory_platform::current().files["KORVALD.HBB"].bytes = list;
    memory_platform::current().keys.assign({'Y'});
    int code = memory_platform::run_veltrim();
    auto& files = memory_platform::current().files;
    if (list_model::is_utf16(list)) {
        // Refused before the passes: the list kept as it was, no tree made.
        bool said = memory_platform::current().console.find("KORVALD.HBB file is UTF-16 text.") !=
                    std::string::npos;
        if (code != 1 || !said || files["KORVALD.HBB"].bytes != list || files.count("KORVALD.HCB"))
            abort();
        return 0;
    }
    if (code != 0 || files.count("KORVALD.HBB") != 0 || files.count("KORVALD.HBN") != 0) abort();
    if (!memory_platform::leftover_temps().empty()) abort();
    std::string final_list = list_model::pass_results(list)[3];
    std::vector<list_model::entry> merged = list_model::entries(final_list);
    std::string fault =
        final_tree_fault(inspect_tree_bytes(files["KORVALD.HCB"].bytes), {}, merged);
    if (!fault.empty()) abort();
    std::string summary =
        "Done, " + std::to_string(list_model::last_bbs(merged).size()) + " record written";
    if (memory_platform::current().console.find(summary) == std::string::npos) abort();
    return 0;
}
