#include "platform/file_views.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

// The mapping of one file as it was when the view was made.
struct View {
    dev_t device = 0;
    ino_t inode = 0;
    const char *base = nullptr;
    size_t length = 0;
    ~View() {
        if (base != nullptr) ::munmap(const_cast<char *>(base), length);
    }
};

std::mutex g_mutex;
std::unordered_map<int, std::shared_ptr<View>> g_views;
// Views in the table, so that closing a descriptor without one takes no lock.
std::atomic<size_t> g_view_count{0};
std::atomic<bool> g_enabled{true};
std::atomic<int64_t> g_size_for_test{-1};

// The copy of this thread that a SIGBUS would interrupt. The handler looks only
// while some thread copies, so that it is not the first to reach the variable
// in a thread that never copied.
thread_local sigjmp_buf *volatile t_copy = nullptr;
std::atomic<int> g_copying{0};

struct sigaction g_before;
std::once_flag g_installed;
std::atomic<bool> g_installed_ok{false};

void OnBusError(int signal, siginfo_t *info, void *context) {
    if (g_copying.load() > 0) {
        if (sigjmp_buf *copy = t_copy) {
            t_copy = nullptr;
            siglongjmp(*copy, 1);
        }
    }
    // Not a view's: as if this handler had never been installed.
    if ((g_before.sa_flags & SA_SIGINFO) != 0 && g_before.sa_sigaction != nullptr) {
        g_before.sa_sigaction(signal, info, context);
        return;
    }
    if ((g_before.sa_flags & SA_SIGINFO) == 0 && g_before.sa_handler != SIG_DFL && g_before.sa_handler != SIG_IGN) {
        g_before.sa_handler(signal);
        return;
    }
    // The default action: a fault met again on return ends the process, a SIGBUS
    // that was sent is sent again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(SIGBUS);
}

void InstallHandler() {
    struct sigaction ours {};
    ours.sa_sigaction = OnBusError;
    // Not deferred: a copy left by siglongjmp leaves SIGBUS unblocked.
    ours.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    g_installed_ok.store(::sigaction(SIGBUS, &ours, &g_before) == 0);
}

// At unload the handler before ours comes back, unless another has replaced ours.
struct HandlerRemoval {
    ~HandlerRemoval() {
        if (!g_installed_ok.load()) return;
        struct sigaction now {};
        if (::sigaction(SIGBUS, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == OnBusError)
            ::sigaction(SIGBUS, &g_before, nullptr);
    }
} g_handler_removal;

// The descriptor's view of the file `st` describes, made or renewed as needed;
// null when the file cannot be mapped.
std::shared_ptr<View> ViewOf(int fd, const struct stat &st) {
    std::lock_guard lock(g_mutex);
    auto it = g_views.find(fd);
    if (it != g_views.end() && it->second->device == st.st_dev && it->second->inode == st.st_ino &&
        it->second->length >= static_cast<size_t>(st.st_size))
        return it->second;
    auto view = std::make_shared<View>();
    void *base = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return nullptr;
    view->device = st.st_dev;
    view->inode = st.st_ino;
    view->base = static_cast<const char *>(base);
    view->length = static_cast<size_t>(st.st_size);
    if (it != g_views.end()) {
        it->second = view;
    } else {
        g_views.emplace(fd, view);
        g_view_count.fetch_add(1);
    }
    return view;
}

// Copies the reads within `size` bytes of the view; false when a page went away
// under the copy (the reads are then all the caller's).
bool CopyGuarded(const View &view, int64_t size, ViewRead *reads, size_t count) {
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) {
        g_copying.fetch_sub(1);
        return false;
    }
    g_copying.fetch_add(1);
    t_copy = &jump;
    // The copies stay between the two stores (the handler reads t_copy).
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Reads a few ahead are asked of the memory while one is copied.
    constexpr size_t kAhead = 8;
    auto prefetch = [&](size_t i) {
        const ViewRead &r = reads[i];
        if (r.offset >= 0 && r.offset < size) __builtin_prefetch(view.base + r.offset);
    };
    for (size_t i = 0; i < count && i < kAhead; ++i) prefetch(i);
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) prefetch(i + kAhead);
        ViewRead &r = reads[i];
        if (r.offset < 0 || r.bytes == 0 || r.to == nullptr || r.offset > size ||
            r.bytes > static_cast<uint64_t>(size - r.offset))
            continue;
        std::memcpy(r.to, view.base + r.offset, r.bytes);
        r.done = true;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_copy = nullptr;
    g_copying.fetch_sub(1);
    return true;
}

}  // namespace

bool ReadThroughView(int fd, ViewRead *reads, size_t count) {
    for (size_t i = 0; i < count; ++i) reads[i].done = false;
    if (fd < 0 || count == 0 || !g_enabled.load(std::memory_order_relaxed)) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    std::call_once(g_installed, InstallHandler);
    if (!g_installed_ok.load(std::memory_order_relaxed)) return false;
    const int64_t size_for_test = g_size_for_test.load(std::memory_order_relaxed);
    const int64_t size = size_for_test >= 0 ? size_for_test : static_cast<int64_t>(st.st_size);
    const std::shared_ptr<View> view = ViewOf(fd, st);
    if (view == nullptr) return false;
    if (CopyGuarded(*view, std::min<int64_t>(size, static_cast<int64_t>(view->length)), reads, count)) return true;
    for (size_t i = 0; i < count; ++i) reads[i].done = false;
    DropFileView(fd);
    return false;
}

void DropFileView(int fd) {
    if (g_view_count.load() == 0) return;
    std::shared_ptr<View> dropped;  // unmapped outside the lock
    std::lock_guard lock(g_mutex);
    auto it = g_views.find(fd);
    if (it == g_views.end()) return;
    dropped = std::move(it->second);
    g_views.erase(it);
    g_view_count.fetch_sub(1);
}

bool SetFileViewsForTest(bool enabled) { return g_enabled.exchange(enabled); }

void SetFileViewSizeForTest(int64_t size) { g_size_for_test.store(size); }

}  // namespace plat
