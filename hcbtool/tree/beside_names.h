// SPDX-License-Identifier: MIT
// The name of the file a rebuild writes beside a tree first.  The names of
// veltrim's journal and of a rebuild's redo beside a tree follow one rule,
// converter/hcb/journal_name.h, which veltrim's layers share.
#pragma once

#include <string>

namespace beside_names {

// The file a rebuild writes its new tree (or its redo) into first: the
// tree's whole path with ".rebuild" behind it.
inline std::string temporary(const std::string& tree_path) { return tree_path + ".rebuild"; }

}  // namespace beside_names
