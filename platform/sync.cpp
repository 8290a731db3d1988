#include "platform/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/lasting.h"
#include "platform/locations.h"
#include "platform/thread_exit.h"

namespace plat {
namespace {

std::condition_variable &WaitCv() {
    static Lasting<std::condition_variable> cv;  // never destroyed: threads may wait at exit
    return *cv;
}

// Objects made with a name, so that the same name gives the same object in
// this process. Events, semaphores and mutexes share one namespace.
enum class Kind { kEvent, kMutex, kSemaphore };
struct NamedEntry {
    Kind kind;
    std::weak_ptr<WaitableObject> object;
};
std::mutex g_names_mu;
std::map<std::string, NamedEntry> &Names() {
    static Lasting<std::map<std::string, NamedEntry>> names;
    return *names;
}

void ForgetName(const std::string &name) {
    if (name.empty()) return;
    std::lock_guard lock(g_names_mu);
    auto it = Names().find(name);
    if (it != Names().end() && it->second.object.expired()) Names().erase(it);
}

class EventObject final : public WaitableObject {
public:
    EventObject(bool manual, bool signaled, std::string name)
        : manual_(manual), signaled_(signaled), name_(std::move(name)) {}
    ~EventObject() override { ForgetName(name_); }
    bool IsSignaled(DWORD) override { return signaled_; }
    bool Acquire(DWORD, bool *) override {
        if (!manual_) signaled_ = false;
        return true;
    }
    void Undo(DWORD) override { signaled_ = true; }
    void Set(bool on) { signaled_ = on; }

private:
    bool manual_;
    bool signaled_;
    std::string name_;
};

class SemaphoreObject final : public WaitableObject {
public:
    SemaphoreObject(int32_t count, int32_t maximum, std::string name)
        : count_(count), maximum_(maximum), name_(std::move(name)) {}
    ~SemaphoreObject() override { ForgetName(name_); }
    bool IsSignaled(DWORD) override { return count_ > 0; }
    bool Acquire(DWORD, bool *) override {
        --count_;
        return true;
    }
    void Undo(DWORD) override { ++count_; }
    // Under WaitLock.
    bool Release(int32_t n, int32_t *previous) {
        if (n <= 0 || n > maximum_ - count_) return false;
        if (previous) *previous = count_;
        count_ += n;
        return true;
    }

private:
    int32_t count_;
    int32_t maximum_;
    std::string name_;
};

class MutexObject;
void NoteOwned(DWORD tid, const std::shared_ptr<MutexObject> &mutex);

// The lock file holds one byte: '1' while some process owns the mutex, '0'
// after a proper release. Finding '1' when the flock is free means the owner
// died holding it: the new owner is told the mutex was abandoned.
class MutexObject final : public WaitableObject, public std::enable_shared_from_this<MutexObject> {
public:
    MutexObject(std::string name, int lock_fd, int users_fd)
        : name_(std::move(name)), lock_fd_(lock_fd), users_fd_(users_fd) {}
    ~MutexObject() override {
        if (lock_fd_ >= 0) ::close(lock_fd_);  // drops the flock of a dying owner
        if (users_fd_ >= 0) ::close(users_fd_);
        ForgetName(name_);
    }
    bool IsSignaled(DWORD tid) override { return owner_ == 0 || owner_ == tid; }
    bool Acquire(DWORD tid, bool *abandoned) override {
        if (owner_ == tid) {
            if (count_ == std::numeric_limits<uint32_t>::max()) return false;
            ++count_;
            return true;
        }
        bool dead_owner = false;
        if (lock_fd_ >= 0) {
            if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) return false;
            char mark = 0;
            dead_owner = ::pread(lock_fd_, &mark, 1, 0) == 1 && mark == '1';
            (void)!::pwrite(lock_fd_, "1", 1, 0);
        }
        owner_ = tid;
        count_ = 1;
        if ((abandoned_ || dead_owner) && abandoned) *abandoned = true;
        abandoned_ = false;
        NoteOwned(tid, shared_from_this());
        return true;
    }
    void Undo(DWORD tid) override { Release(tid); }
    bool NeedsPolling() override { return lock_fd_ >= 0 && owner_ == 0; }

    // Under WaitLock. False when `tid` does not own the mutex.
    bool Release(DWORD tid) {
        if (owner_ != tid || count_ == 0) return false;
        if (--count_ == 0) {
            owner_ = 0;
            if (lock_fd_ >= 0) {
                (void)!::pwrite(lock_fd_, "0", 1, 0);
                ::flock(lock_fd_, LOCK_UN);
            }
        }
        return true;
    }
    // Under WaitLock: the owner thread is ending without releasing.
    void Abandon(DWORD tid) {
        if (owner_ != tid) return;
        owner_ = 0;
        count_ = 0;
        abandoned_ = true;
        if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);  // the '1' stays: others see it abandoned
    }

private:
    std::string name_;
    int lock_fd_;
    int users_fd_;
    DWORD owner_ = 0;
    uint32_t count_ = 0;
    bool abandoned_ = false;
};

// The mutexes each thread has taken (under WaitLock), so that they can be
// abandoned when it ends. Never destroyed: a thread of the host may still take a
// mutex while the process exits.
using OwnedLists = std::map<DWORD, std::vector<std::weak_ptr<MutexObject>>>;
OwnedLists &OwnedByThread() {
    static Lasting<OwnedLists> owned;
    return *owned;
}
// Empties the lists when the library goes (unload or exit), under the lock.
// Declared before the key, so it goes after it.
struct OwnedListsEmptied {
    ~OwnedListsEmptied() {
        std::lock_guard lock(WaitLock());
        OwnedByThread().clear();
    }
} g_owned_lists_emptied;

void AbandonOwned(uintptr_t thread) {
    const auto tid = static_cast<DWORD>(thread);
    std::vector<std::shared_ptr<MutexObject>> held;  // released after the lock
    {
        std::lock_guard lock(WaitLock());
        auto it = OwnedByThread().find(tid);
        if (it == OwnedByThread().end()) return;
        for (auto &weak : it->second)
            if (auto m = weak.lock()) {
                m->Abandon(tid);
                held.push_back(std::move(m));
            }
        OwnedByThread().erase(it);
    }
    NotifyWaiters();
}
// Armed with the thread's id when it first takes a mutex.
ThreadExitKey<AbandonOwned> g_owner_exit;

// Under WaitLock, on the thread `tid`.
void NoteOwned(DWORD tid, const std::shared_ptr<MutexObject> &mutex) {
    if (g_owner_exit.Value() != tid) g_owner_exit.Arm(tid);
    auto &list = OwnedByThread()[tid];
    std::erase_if(list, [](const std::weak_ptr<MutexObject> &w) { return w.expired(); });
    for (auto &w : list)
        if (w.lock() == mutex) return;
    list.push_back(mutex);
}

// A mutex name as a file name: separators and control bytes are escaped so
// that every name maps to one file of the temporary folder.
std::string LockFileBase(const std::string &name) {
    std::string out = GetTempPathString() + "weq-mutex-";
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Opens the two files of a named mutex. The users file carries a shared flock
// from every process that has the mutex open; an exclusive try tells whether
// any other process has it. Returns false with the last error set.
bool OpenNamedMutexFiles(const std::string &name, bool create, int *lock_fd, int *users_fd,
                         bool *existed) {
    std::string base = LockFileBase(name);
    if (base.size() - GetTempPathString().size() > 240) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    int users = ::open((base + ".users").c_str(), flags, 0666);
    if (users < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    *existed = ::flock(users, LOCK_EX | LOCK_NB) != 0;
    if (!*existed && !create) {
        ::flock(users, LOCK_UN);
        ::close(users);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    ::flock(users, LOCK_SH);
    int lock = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0) {
        SetLastError(ErrorFromErrno(errno));
        ::close(users);
        return false;
    }
    *lock_fd = lock;
    *users_fd = users;
    return true;
}

// Finds a named object of this process. Returns the object (and sets the
// error to ERROR_ALREADY_EXISTS) or nullptr; *clash when the name belongs to
// an object of another kind.
std::shared_ptr<WaitableObject> FindNamed(const std::string &name, Kind kind, bool *clash) {
    *clash = false;
    auto it = Names().find(name);
    if (it == Names().end()) return nullptr;
    auto object = it->second.object.lock();
    if (!object) return nullptr;
    if (it->second.kind != kind) {
        *clash = true;
        return nullptr;
    }
    return object;
}

HANDLE RegisterNew(std::shared_ptr<WaitableObject> object, bool existed) {
    HANDLE h = RegisterObject(std::move(object));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Creates or joins a named object of an in-process kind.
template <class Make>
HANDLE CreateNamedLocal(const char *name, Kind kind, Make make) {
    if (!name || !*name) return RegisterNew(make(std::string()), false);
    std::lock_guard lock(g_names_mu);
    bool clash = false;
    if (auto found = FindNamed(name, kind, &clash)) return RegisterNew(found, true);
    if (clash) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto object = make(std::string(name));
    Names()[name] = NamedEntry{kind, object};
    return RegisterNew(object, false);
}

HANDLE NamedMutex(const char *name, bool create, bool initial_owner) {
    std::lock_guard lock(g_names_mu);
    bool clash = false;
    if (auto found = FindNamed(name, Kind::kMutex, &clash)) return RegisterNew(found, true);
    if (clash) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    int lock_fd = -1, users_fd = -1;
    bool existed = false;
    if (!OpenNamedMutexFiles(name, create, &lock_fd, &users_fd, &existed)) return nullptr;
    auto mutex = std::make_shared<MutexObject>(name, lock_fd, users_fd);
    if (initial_owner && !existed) {
        std::lock_guard wait_lock(WaitLock());
        mutex->Acquire(GetCurrentThreadId(), nullptr);
    }
    Names()[name] = NamedEntry{Kind::kMutex, mutex};
    return RegisterNew(mutex, existed);
}

// One pass over the objects under WaitLock: takes what the wait asks for when
// it can be had. Returns the wait result or WAIT_TIMEOUT when nothing was taken.
DWORD TryTake(std::vector<std::shared_ptr<WaitableObject>> &objects, bool wait_all, DWORD tid) {
    if (!wait_all) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!objects[i]->IsSignaled(tid)) continue;
            bool abandoned = false;
            if (objects[i]->Acquire(tid, &abandoned))
                return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
        }
        return WAIT_TIMEOUT;
    }
    for (auto &o : objects)
        if (!o->IsSignaled(tid)) return WAIT_TIMEOUT;
    DWORD result = WAIT_OBJECT_0;
    for (size_t i = 0; i < objects.size(); ++i) {
        bool abandoned = false;
        if (!objects[i]->Acquire(tid, &abandoned)) {
            while (i-- > 0) objects[i]->Undo(tid);
            return WAIT_TIMEOUT;
        }
        if (abandoned && result == WAIT_OBJECT_0) result = static_cast<DWORD>(WAIT_ABANDONED_0 + i);
    }
    return result;
}

// How long one sleep of a wait may last: the real clock's timeouts are slept
// through, a replaced clock is looked at every millisecond, and objects shared
// with other processes every 10 ms.
constexpr auto kManualClockSlice = std::chrono::milliseconds(1);
constexpr auto kPollSlice = std::chrono::milliseconds(10);

DWORD WaitOn(std::vector<std::shared_ptr<WaitableObject>> &objects, bool wait_all, DWORD ms) {
    const DWORD tid = GetCurrentThreadId();
    const bool real = ClockIsReal();
    const uint64_t deadline_ticks = ms == INFINITE ? 0 : GetTickCount64() + ms;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(WaitLock());
    for (;;) {
        for (auto &o : objects) o->Settle(lock);
        DWORD r = TryTake(objects, wait_all, tid);
        if (r != WAIT_TIMEOUT) return r;
        if (ms == 0) return WAIT_TIMEOUT;
        bool poll = false;
        for (auto &o : objects) poll = poll || o->NeedsPolling();
        auto now = std::chrono::steady_clock::now();
        if (ms != INFINITE) {
            if (real ? now >= deadline : GetTickCount64() >= deadline_ticks) return WAIT_TIMEOUT;
        }
        if (ms == INFINITE && !poll) {
            WaitCv().wait(lock);
        } else if (real) {
            auto until = ms == INFINITE ? now + kPollSlice : deadline;
            if (poll && now + kPollSlice < until) until = now + kPollSlice;
            WaitCv().wait_until(lock, until);
        } else {
            WaitCv().wait_for(lock, poll ? kPollSlice : kManualClockSlice);
        }
    }
}

}  // namespace

std::mutex &WaitLock() {
    static Lasting<std::mutex> mu;
    return *mu;
}

void NotifyWaiters() { WaitCv().notify_all(); }
void WaitForChange(std::unique_lock<std::mutex> &lock) { WaitCv().wait(lock); }

DWORD GetCurrentThreadId() {
    thread_local DWORD tid = static_cast<DWORD>(::syscall(SYS_gettid));
    return tid;
}

HANDLE CreateEvent(const void *, BOOL manual_reset, BOOL initial_state, const char *name) {
    return CreateNamedLocal(name, Kind::kEvent, [&](std::string n) {
        return std::make_shared<EventObject>(manual_reset != 0, initial_state != 0, std::move(n));
    });
}

namespace {
BOOL SetEventState(HANDLE event, bool on) {
    auto e = LookupObjectAs<EventObject>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    {
        std::lock_guard lock(WaitLock());
        e->Set(on);
    }
    if (on) NotifyWaiters();
    return 1;
}
}  // namespace

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE CreateMutex(const void *, BOOL initial_owner, const char *name) {
    if (name && *name) return NamedMutex(name, true, initial_owner != 0);
    auto mutex = std::make_shared<MutexObject>(std::string(), -1, -1);
    if (initial_owner) {
        std::lock_guard lock(WaitLock());
        mutex->Acquire(GetCurrentThreadId(), nullptr);
    }
    return RegisterNew(mutex, false);
}

HANDLE OpenMutex(DWORD, BOOL, const char *name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE h = NamedMutex(name, false, false);
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto m = LookupObjectAs<MutexObject>(mutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    bool released;
    {
        std::lock_guard lock(WaitLock());
        released = m->Release(GetCurrentThreadId());
    }
    if (!released) {
        SetLastError(ERROR_NOT_OWNER);
        return 0;
    }
    NotifyWaiters();
    return 1;
}

HANDLE CreateSemaphore(const void *, int32_t initial_count, int32_t maximum_count, const char *name) {
    if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateNamedLocal(name, Kind::kSemaphore, [&](std::string n) {
        return std::make_shared<SemaphoreObject>(initial_count, maximum_count, std::move(n));
    });
}

BOOL ReleaseSemaphore(HANDLE semaphore, int32_t release_count, int32_t *previous_count) {
    auto s = LookupObjectAs<SemaphoreObject>(semaphore);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (release_count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool ok;
    {
        std::lock_guard lock(WaitLock());
        ok = s->Release(release_count, previous_count);
    }
    if (!ok) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return 0;
    }
    NotifyWaiters();
    return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, 0, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL wait_all, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<WaitableObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto o = LookupObjectAs<WaitableObject>(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (wait_all) {
            for (auto &seen : objects)
                if (seen == o) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
        }
        objects.push_back(std::move(o));
    }
    return WaitOn(objects, wait_all != 0, milliseconds);
}

}  // namespace plat
