// SPDX-License-Identifier: MIT
// The files the converter has open, what each one is for, and what becomes
// of them: closing a bucket removes it, and the end of the process, however
// it comes (a normal end, a failure, a signal, the break key), closes every
// file and removes every bucket and an unfinished new list.  Every platform
// layer keeps its open files in this one table and supplies only the raw
// calls declared at the end (file_layer); the policy lives here.
//
// The table is static and takes no locks, so that a signal handler or the
// DOS break handler may end the process through it at any moment.  A file
// leaves the table only once its close (and its removal) is done: an end
// that breaks into either finds it still there and finishes it.
#pragma once

#include <stdint.h>

#include "platform.h"

namespace open_files {

enum class file_role : uint8_t { none, plain, tree, bucket, new_list };

// The layer's own handle of a file: a descriptor, a DOS handle, a pointer.
using native_file = intptr_t;

struct open_file {
    native_file native;
    uint64_t position;    // where the next read or write happens
    uint64_t written_to;  // the end of the furthest write through this handle
    uint16_t tag;         // the layer's number for a named bucket
    file_role role;
    bool closed;  // closed, its removal still to come
};

// More than the converter ever has open at once (13), and no more than a
// DOS program has handles.
constexpr int table_size = 20;

// Enters a file the layer has just opened.  When the table is full the file
// is closed again (and removed, for a bucket or a new list) and the result
// is no_handle.
platform::handle track(native_file native, file_role role, uint16_t tag = 0);

// The entry of an open handle, or null.
open_file* find(platform::handle file);

// Takes the handle out of the table without closing it (the layer has
// closed it, or will).
void forget(platform::handle file);

// Closes the handle; a bucket's file and an unfinished new list go as well.
void close(platform::handle file);

// close() for every handle still open.
void close_all();

// The end of the process, however it comes (a normal end, a failure, a
// signal, the break key): every file closed, every bucket and an unfinished
// new list removed, then the list settled (file_layer::settle_list).
void end_run();

// Empties the table without touching any file, as a machine that restarts
// finds it (for tests that stop a run dead).
void forget_all();

// Called before the tree file's raw close, at every close of it (the tree
// store flushes there); set by the store when it takes the tree.
void on_tree_close(void (*before_close)());

// How many times a tree file was entered: the tree store takes each anew.
uint32_t trees_opened();

}  // namespace open_files

// The raw calls beneath the table, which each layer supplies.  Each gets the
// file's entry; failures are not reported, since nothing more can be done.
namespace file_layer {

void close_file(const open_files::open_file& file);
void remove_bucket(const open_files::open_file& file);
void remove_new_list(const open_files::open_file& file);

// Finishes or undoes a replacement of the list that the run left part-way,
// where the layer's replacement takes more than one step; called once every
// file is closed.
void settle_list();

}  // namespace file_layer
