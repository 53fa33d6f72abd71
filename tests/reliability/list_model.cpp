// SPDX-License-Identifier: MIT
// The list model: text-mode reading, pieces, kept text, the twelve-bucket
// deal and the scan of an entry, each as plainly as possible.
#include "list_model.h"

namespace list_model {
namespace {

constexpr size_t pass_piece = 98;
constexpr size_t convert_piece = 79;
constexpr size_t buckets = 12;

// What a text-mode reader sees: nothing from 0x1A on, no CR.
std::string text_mode(const std::string& raw) {
    std::string seen;
    for (char c : raw) {
        if (c == '\x1a') break;
        if (c != '\r') seen += c;
    }
    return seen;
}

std::vector<std::string> pieces(const std::string& text, size_t limit) {
    std::vector<std::string> result;
    std::string piece;
    for (char c : text) {
        piece += c;
        if (c == '\n' || piece.size() == limit) {
            result.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) result.push_back(piece);
    return result;
}

bool white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool call_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A zero byte ends a piece for everything that looks at its text.
std::string up_to_zero(const std::string& piece) { return piece.substr(0, piece.find('\0')); }

size_t skip_white(const std::string& s, size_t at) {
    while (at < s.size() && white(s[at])) ++at;
    return at;
}

std::string take(const std::string& s, size_t* at, bool underscore) {
    std::string run;
    while (*at < s.size() && run.size() < 6 &&
           (call_char(s[*at]) || (underscore && s[*at] == '_'))) {
        run += s[(*at)++];
    }
    return run;
}

}  // namespace

std::vector<std::string> kept_texts(const std::string& list) {
    std::vector<std::string> kept;
    for (const std::string& raw_piece : pieces(text_mode(list), pass_piece)) {
        std::string piece = up_to_zero(raw_piece);
        size_t start = skip_white(piece, 0);
        size_t end = start;
        while (end < piece.size() && piece[end] != '\r' && piece[end] != '\n') ++end;
        if (end > start) kept.push_back(piece.substr(start, end - start));
    }
    return kept;
}

std::string one_pass(const std::string& list) {
    std::vector<std::string> bucket[buckets];
    std::vector<std::string> kept = kept_texts(list);
    for (size_t k = 0; k < kept.size(); ++k) bucket[k % buckets].push_back(kept[k]);
    std::string written;
    for (const auto& b : bucket) {
        for (const std::string& text : b) written += text + "\r\n";
    }
    return written;
}

bool is_utf16(const std::string& list) {
    return list.compare(0, 2, "\xFF\xFE") == 0 || list.compare(0, 2, "\xFE\xFF") == 0;
}

// Pass 1 drops a UTF-8 byte-order mark that begins the list; the later
// passes read those bytes as any others.
std::vector<std::string> pass_results(const std::string& list) {
    std::vector<std::string> results{list};
    bool marked = list.compare(0, 3, "\xEF\xBB\xBF") == 0;
    results.push_back(one_pass(marked ? list.substr(3) : list));
    for (int pass = 1; pass < 3; ++pass) results.push_back(one_pass(results.back()));
    return results;
}

std::vector<entry> entries(const std::string& final_list) {
    std::vector<entry> merged;
    for (const std::string& raw_piece : pieces(text_mode(final_list), convert_piece)) {
        std::string piece = up_to_zero(raw_piece);
        for (char& c : piece) {
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        }
        size_t at = skip_white(piece, 0);
        entry e;
        e.call = take(piece, &at, false);
        if (e.call.empty()) continue;
        at = skip_white(piece, at);
        if (at < piece.size() && piece[at] == '@') {
            at = skip_white(piece, at + 1);
            e.bbs = take(piece, &at, true);
        }
        merged.push_back(e);
    }
    return merged;
}

std::map<std::string, std::string> last_bbs(const std::vector<entry>& merged) {
    std::map<std::string, std::string> last;
    for (const entry& e : merged) last[e.call] = e.bbs;
    return last;
}

std::map<std::string, std::vector<std::string>> all_bbs(const std::vector<entry>& merged) {
    std::map<std::string, std::vector<std::string>> all;
    for (const entry& e : merged) all[e.call].push_back(e.bbs);
    return all;
}

}  // namespace list_model
