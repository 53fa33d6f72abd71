// SPDX-License-Identifier: MIT
// Independent views of the list and tree files for the host-only tests.
#include "list_and_tree.h"

#include <string.h>

namespace e2e {

std::vector<std::string> numbered_calls(uint32_t count) {
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::string> calls;
    for (uint32_t k = 0; k < count; ++k) {
        std::string call = "A0000";
        uint32_t rest = k;
        for (int at = 4; at >= 1; --at, rest /= 36) call[at] = digits[rest % 36];
        calls.push_back(call);
    }
    return calls;
}

std::string list_of(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::vector<std::string> numbered_entries(uint32_t count) {
    std::vector<std::string> lines;
    for (const std::string& call : numbered_calls(count)) lines.push_back(call + " @ HUB1");
    return lines;
}

std::vector<std::string> after_one_pass(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (size_t bucket = 0; bucket < 12; ++bucket)
        for (size_t k = bucket; k < lines.size(); k += 12) result.push_back(lines[k]);
    return result;
}

std::vector<std::string> after_passes(std::vector<std::string> lines, int passes) {
    for (int pass = 0; pass < passes; ++pass) lines = after_one_pass(lines);
    return lines;
}

static int32_t link_at(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<int32_t>(value);
}

static std::string text_at(const std::string& bytes, size_t at) {
    return std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, 7));
}

// In-order walk with an explicit stack, so that chains of any depth work.
tree_walk walk_tree(const std::string& bytes) {
    tree_walk walk;
    if (bytes.size() < 23) return walk;
    struct step {
        int64_t at;
        uint32_t depth;
        bool right_side;
    };
    std::vector<step> stack{{0, 1, false}};
    uint64_t depth_sum = 0;
    size_t visits = 0;
    while (!stack.empty()) {
        step s = stack.back();
        stack.pop_back();
        if (s.right_side) {
            walk.calls.push_back(text_at(bytes, s.at + 1));
            int32_t right = link_at(bytes, s.at + 19);
            if (right != -1) stack.push_back({right, s.depth + 1, false});
            continue;
        }
        if (s.at < 0 || s.at + 23 > static_cast<int64_t>(bytes.size()) ||
            ++visits > bytes.size() / 23) {
            walk.sound = false;
            return walk;
        }
        depth_sum += s.depth;
        if (s.depth > walk.max_depth) walk.max_depth = s.depth;
        stack.push_back({s.at, s.depth, true});
        int32_t left = link_at(bytes, s.at + 15);
        if (left != -1) stack.push_back({left, s.depth + 1, false});
    }
    walk.mean_depth = visits ? static_cast<double>(depth_sum) / visits : 0;
    return walk;
}

std::string bbs_of(const std::string& tree, const std::string& call) {
    int64_t at = 0;
    for (size_t steps = 0;
         at >= 0 && at + 23 <= static_cast<int64_t>(tree.size()) && steps <= tree.size() / 23;
         ++steps) {
        int order = call.compare(text_at(tree, at + 1));
        if (order == 0) return text_at(tree, at + 8);
        at = link_at(tree, at + (order < 0 ? 15 : 19));
    }
    return "?";
}

std::string numbered_tree_fault(const std::string& bytes, uint32_t count) {
    if (bytes.size() != count * 23u)
        return std::to_string(bytes.size()) + " bytes for " + std::to_string(count) + " records";
    tree_walk walk = walk_tree(bytes);
    if (!walk.sound) return "the tree is not sound";
    if (walk.calls != numbered_calls(count)) return "the tree holds other calls";
    return "";
}

}  // namespace e2e
