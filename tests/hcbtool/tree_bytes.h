// Small tree files built byte by byte for hcbtool's tests.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

using tree_bytes = std::vector<uint8_t>;

// The four records of the worked example (KILO, ECHO, TANGO, GOLF), 92 bytes,
// written out from their hexadecimal form.
tree_bytes worked_example();

// One record as this system writes it.
tree_bytes record_bytes(const char* call, const char* bbs, int32_t left, int32_t right,
                        uint8_t status = 0);

// Records whose keys rise one after another, each linked from the one
// before by its right (rising) or left (falling) link: a chain.
tree_bytes chain(uint32_t records, bool rising);

// Changes to an existing file of records.
void set_left(tree_bytes& bytes, uint32_t record_at, int32_t link);
void set_right(tree_bytes& bytes, uint32_t record_at, int32_t link);
void set_field(tree_bytes& bytes, uint32_t record_at, uint32_t field_at, const char* seven);
void append(tree_bytes& bytes, const tree_bytes& more);

// A file in a fresh temporary directory, removed with it.
class temp_tree {
public:
    explicit temp_tree(const tree_bytes& bytes);
    ~temp_tree();
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const char* path() const { return file.c_str(); }
    const std::string& directory() const { return folder; }

private:
    std::string folder;
    std::string file;
};
