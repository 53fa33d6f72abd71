// Reads of the tree file: its head from a mapping, the rest with pread.
#include "tree_mapping.h"

#include <errno.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

sigjmp_buf fault_exit;
volatile sig_atomic_t copying = 0;
// The signal mask outside the handler, put back after a jump out of it.
sigset_t mask_outside;

}  // namespace

bool tree_mapping::attach(int fd) {
    detach();
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    fd_ = fd;
    length_ = uint64_t(status.st_size);
    sigprocmask(SIG_BLOCK, nullptr, &mask_outside);
    // Mapping past the end of the file reserves address space only.
    void* head = mmap(nullptr, head_bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (head != MAP_FAILED) head_ = static_cast<const uint8_t*>(head);
    return true;
}

void tree_mapping::escape_fault(int signal_number) {
    if (signal_number == SIGBUS && copying) siglongjmp(fault_exit, 1);
}

// The mask is not saved by sigsetjmp, which would cost a system call per
// record; it is put back by hand after a fault.
bool tree_mapping::copy_from_head(void* buffer, uint32_t count, uint64_t offset) {
    if (sigsetjmp(fault_exit, 0) != 0) {
        copying = 0;
        sigprocmask(SIG_SETMASK, &mask_outside, nullptr);
        return false;
    }
    copying = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    memcpy(buffer, head_ + offset, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copying = 0;
    return true;
}

void tree_mapping::detach() {
    if (head_ != nullptr) munmap(const_cast<uint8_t*>(head_), head_bytes);
    head_ = nullptr;
    fd_ = -1;
}

ssize_t tree_mapping::read_further(void* buffer, uint32_t count, uint64_t offset) {
    if (offset >= length_) return 0;
    uint64_t available = length_ - offset;
    uint64_t wanted = count < available ? count : available;
    if (head_ != nullptr && offset + wanted <= head_bytes) {
        return copy_from_head(buffer, uint32_t(wanted), offset) ? ssize_t(wanted) : -1;
    }
    ssize_t got;
    do {
        got = pread(fd_, buffer, count, off_t(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}
