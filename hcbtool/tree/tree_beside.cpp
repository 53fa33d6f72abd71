// Finding veltrim's log beside a tree.
#include "tree_beside.h"

#include <dirent.h>
#include <strings.h>

namespace {

const char tree_name[] = "KORVALD.HCB";
const char log_name[] = "KORVALD.HCJ";

}  // namespace

std::string pending_log_beside(const char* path) {
    std::string whole(path);
    size_t slash = whole.rfind('/');
    std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    std::string directory = slash == std::string::npos ? "." : whole.substr(0, slash + 1);
    if (strcasecmp(name.c_str(), tree_name) != 0) return "";
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, log_name) == 0) found = entry->d_name;
    }
    closedir(dir);
    return found;
}
