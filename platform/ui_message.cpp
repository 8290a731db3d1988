// Per-thread message queues: posting, sending across threads, taking messages,
// timers and dispatching.
#include <algorithm>
#include <condition_variable>
#include <utility>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/thread_exit.h"
#include "platform/ui_input.h"
#include "platform/ui_internal.h"

namespace plat {
namespace ui_detail {
namespace {

// How long a waiting thread sleeps between looks at its timers. The injectable
// clock cannot wake a waiter, so a thread with timers polls it.
constexpr auto kTimerPoll = std::chrono::milliseconds(5);
// SetTimer raises any shorter period to this floor, so SetTimer(w, id, 0, nullptr) gets a period
// of 10 ms and first falls due 10 ms after it is set.
constexpr UINT kMinTimerPeriod = 10;

// When a thread ends, its windows and queue go with it, and anybody still
// waiting for it to handle a sent message is released with 0.
void OnThreadExit(DWORD thread) {
    // The state lock is held for the whole cleanup, so no send, post or timer change can touch the
    // dying thread's windows or queue while they are being removed.
    std::lock_guard lock(S().mu);
    auto &s = S();
    // erase returns the next iterator, so removal happens during the walk; the foreground is
    // cleared when it names one of the removed windows.
    for (auto it = s.windows.begin(); it != s.windows.end();) {
        if (it->second->thread == thread) {
            if (s.foreground == it->first) s.foreground = 0;
            it = s.windows.erase(it);
        } else {
            ++it;
        }
    }
    auto q = QueueOf(thread);
    if (!q) return;
    // Each sender still waiting on this thread is marked done with result 0 and woken. Its
    // SendMessage loop reads done under this same lock, so it returns 0 and never waits on a
    // thread that no longer pumps.
    for (auto &sent : q->sent) {
        sent->done = true;
        sent->result = 0;
        WakeThread(sent->reply_thread);
    }
    s.queues.erase(thread);
}

// The exit key passes a uintptr_t; it holds the DWORD that MyQueue armed it with.
void OnQueueThreadExit(uintptr_t thread) { OnThreadExit(static_cast<DWORD>(thread)); }
// Armed with the thread's id when its queue is made.
plat::ThreadExitKey<OnQueueThreadExit> g_queue_exit;

// The caller has released the lock, so the procedure may call back into any locking function. The
// lock is taken again only to publish the result and done before waking the sender.
void HandleSent(const std::shared_ptr<SentMessage> &sent) {
    LRESULT result = CallWindowProcedure(sent->hwnd, sent->msg, sent->wparam, sent->lparam);
    std::lock_guard lock(S().mu);
    sent->result = result;
    sent->done = true;
    WakeThread(sent->reply_thread);
}

// A filter of -1 matches only thread messages, which have a null hwnd. A non-null filter matches
// its own window or any window whose chain of WS_CHILD parents reaches it: for a button whose
// parent is dialog D, filter D matches at the first step. A message for a destroyed window never
// matches a non-null filter. The range (0, 0) means every message; any other range is inclusive at
// both ends.
bool Matches(const MSG &m, HWND filter, UINT min, UINT max) {
    if (filter == reinterpret_cast<HWND>(intptr_t{-1})) {
        if (m.hwnd) return false;
    } else if (filter && m.hwnd != filter) {
        auto w = Find(Id(m.hwnd));
        bool below = false;
        while (w && (w->style & WS_CHILD) && !below) {
            below = w->parent == Id(filter);
            w = Find(w->parent);
        }
        if (!below) return false;
    }
    return (min == 0 && max == 0) || (m.message >= min && m.message <= max);
}

// A thread's Shift key follows the input messages it takes.
void NoteInput(ThreadQueue &q, const MSG &m) {
    // Mouse messages carry the key flags in wParam, so MK_SHIFT there sets the state; a key-down
    // or key-up of VK_SHIFT sets it directly. This runs only when a message is removed, so peeking
    // never changes the key state.
    constexpr UINT kFirstMouse = 0x0200, kLastMouse = 0x020E;
    if (m.message >= kFirstMouse && m.message <= kLastMouse)
        q.shift_down = (m.wParam & MK_SHIFT) != 0;
    else if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == static_cast<WPARAM>(VK_SHIFT))
        q.shift_down = m.message == WM_KEYDOWN;
}

// The message is stamped with the tick count and the shared cursor position. S() is read without
// locking here, and every caller already holds the lock.
MSG MakeMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return MSG{hwnd, message, wparam, lparam, GetTickCount(), S().cursor_pos};
}

}  // namespace

// Returns null when the thread has no queue. The caller must hold the lock.
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
    auto &queues = S().queues;
    auto it = queues.find(thread);
    return it == queues.end() ? nullptr : it->second;
}

// A queue is made the first time a thread needs one. The exit key is armed once per thread so that
// OnThreadExit later removes this queue and the thread's windows. The caller holds the lock.
std::shared_ptr<ThreadQueue> MyQueue() {
    DWORD me = CurrentThread();
    auto q = QueueOf(me);
    if (q) return q;
    if (g_queue_exit.Value() == 0) g_queue_exit.Arm(me);
    q = std::make_shared<ThreadQueue>();
    q->thread = me;
    S().queues[me] = q;
    return q;
}

// Does nothing when the thread has no queue. Every waiter on cv waits under S().mu.
void WakeThread(DWORD thread) {
    auto q = QueueOf(thread);
    if (q) q->cv.notify_all();
}

// Each round runs in a fixed order: messages sent from other threads are handled and never
// returned, then stop is checked, then the first matching posted message is taken in posting
// order, then a due timer. Returns false only when stop says so, or when nothing was found and
// wait is false.
bool NextMessage(MSG *msg, HWND filter, UINT min, UINT max, bool remove, bool wait,
                 const std::function<bool()> &stop) {
    std::unique_lock lock(S().mu);
    auto q = MyQueue();
    for (;;) {
        // The lock is released while the procedure runs and taken again afterwards, and the round
        // starts over because queues and timers may have changed in between.
        if (!q->sent.empty()) {
            auto sent = q->sent.front();
            q->sent.pop_front();
            lock.unlock();
            HandleSent(sent);
            lock.lock();
            continue;
        }
        // Stop is checked only after pending sends are answered, so a stopping loop never leaves a
        // sender waiting on it.
        if (stop && stop()) return false;
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!Matches(*it, filter, min, max)) continue;
            *msg = *it;
            // Without removal the message stays queued and its input is not noted, which is
            // PM_NOREMOVE.
            if (remove) {
                NoteInput(*q, *msg);
                q->posted.erase(it);
            }
            return true;
        }
        // Due timers: the earliest first, then by window and timer id.
        uint64_t now = GetTickCount64();
        Timer *best = nullptr;
        uintptr_t best_window = 0;
        bool any_timer = false;
        // any_timer counts even timers that are not due, so a thread with any timer polls instead
        // of sleeping. Because the comparison is strict, a tie keeps the earlier candidate in
        // window order and timer-list order.
        for (auto &[id, w] : S().windows) {
            if (w->thread != q->thread) continue;
            for (auto &t : w->timers) {
                any_timer = true;
                if (t.due > now) continue;
                // The probe lets hwnd and range filters apply to timers exactly as they do to
                // posted messages.
                MSG probe = MakeMsg(Handle(id), WM_TIMER, t.id, 0);
                if (!Matches(probe, filter, min, max)) continue;
                if (!best || t.due < best->due) {
                    best = &t;
                    best_window = id;
                }
            }
        }
        if (best) {
            *msg = MakeMsg(Handle(best_window), WM_TIMER, best->id, 0);
            // The timer is rescheduled from now, not from its old due time. A late look therefore
            // yields a single WM_TIMER: with a period of 1000, due at 1000 and seen at 6000, the
            // next tick falls due at 7000.
            if (remove) best->due = now + best->period;
            return true;
        }
        if (!wait) return false;
        // With timers the wait is bounded by kTimerPoll, because a clock advance cannot notify.
        // Without timers the thread sleeps until a post, send, SetTimer or destroy wakes it.
        if (any_timer)
            q->cv.wait_for(lock, kTimerPoll);
        else
            q->cv.wait(lock);
    }
}

// The window's kind and procedure are copied under the lock and the call is made without it, so
// the procedure may re-enter the API. A window that no longer exists yields 0.
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    bool dialog;
    DLGPROC proc;
    Control control;
    {
        std::lock_guard lock(S().mu);
        auto w = Find(Id(hwnd));
        if (!w) return 0;
        dialog = w->is_dialog;
        proc = w->dlgproc;
        control = w->control;
    }
    if (dialog) {
        INT_PTR handled = proc ? proc(hwnd, msg, wparam, lparam) : 0;
        // For WM_INITDIALOG the procedure's own return value is the result. For any other handled
        // message, the result is the value it stored with DWLP_MSGRESULT.
        if (msg == WM_INITDIALOG) return handled;
        if (handled) {
            std::lock_guard lock(S().mu);
            // The window is looked up again, because the procedure may have destroyed it.
            auto w = Find(Id(hwnd));
            return w ? w->msg_result : 0;
        }
        return DefDlgHandling(hwnd, msg, wparam, lparam);
    }
    if (control != Control::kNone) return ControlProc(hwnd, msg, wparam, lparam);
    return DefWindowProc(hwnd, msg, wparam, lparam);
}

}  // namespace ui_detail

using namespace ui_detail;

DWORD GetCurrentUiThreadId() { return CurrentThread(); }

// Only Shift is tracked, from the input this thread has taken. 0x8000 is the high bit that reports
// a key as down. The call creates the caller's queue if it has none.
int16_t GetKeyState(int virtual_key) {
    std::lock_guard lock(S().mu);
    return virtual_key == VK_SHIFT && MyQueue()->shift_down ? static_cast<int16_t>(0x8000) : int16_t{0};
}

// A null hwnd posts a thread message to the caller's own queue, creating that queue if needed. A
// window whose thread has already lost its queue fails like an unknown handle.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    std::lock_guard lock(S().mu);
    std::shared_ptr<ThreadQueue> q;
    if (!hwnd) {
        q = MyQueue();
    } else {
        auto w = Find(Id(hwnd));
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE_;
        }
        q = QueueOf(w->thread);
    }
    if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_;
    }
    q->posted.push_back(MakeMsg(hwnd, msg, wparam, lparam));
    q->cv.notify_all();
    return TRUE_;
}

// No queue is created here, so an id with no queue fails with ERROR_INVALID_THREAD_ID.
BOOL PostThreadMessage(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam) {
    std::lock_guard lock(S().mu);
    auto q = QueueOf(thread_id);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE_;
    }
    q->posted.push_back(MakeMsg(nullptr, msg, wparam, lparam));
    q->cv.notify_all();
    return TRUE_;
}

// A send to the calling thread's own window calls the procedure directly. Any other send queues a
// SentMessage on the target and waits. While waiting, it answers messages sent to its own thread,
// which is what lets two threads that send to each other both finish. The result is 0 for an
// unknown window, a target thread with no queue, or a send released by thread exit or destruction.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    std::unique_lock lock(S().mu);
    auto w = Find(Id(hwnd));
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    DWORD me = CurrentThread();
    if (w->thread == me) {
        lock.unlock();
        return CallWindowProcedure(hwnd, msg, wparam, lparam);
    }
    auto target = QueueOf(w->thread);
    if (!target) return 0;
    // The sender's queue must exist so that the answering thread can wake it with
    // WakeThread(reply_thread).
    auto mine = MyQueue();
    auto sent = std::make_shared<SentMessage>();
    *sent = SentMessage{hwnd, msg, wparam, lparam, false, 0, me};
    target->sent.push_back(sent);
    target->cv.notify_all();
    while (!sent->done) {
        if (!mine->sent.empty()) {
            auto incoming = mine->sent.front();
            mine->sent.pop_front();
            lock.unlock();
            HandleSent(incoming);
            lock.lock();
            continue;
        }
        // The wait has no timeout. HandleSent, OnThreadExit, DestroyWindow and any new send to
        // this thread all notify this condition variable.
        mine->cv.wait(lock);
    }
    return sent->result;
}

BOOL PeekMessage(MSG *msg, HWND hwnd, UINT min, UINT max, UINT remove) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // The call never blocks, and only the PM_REMOVE bit of remove is looked at.
    return NextMessage(msg, hwnd, min, max, (remove & PM_REMOVE) != 0, false, nullptr) ? TRUE_ : FALSE_;
}

BOOL GetMessage(MSG *msg, HWND hwnd, UINT min, UINT max) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Waiting without a stop predicate only returns once a message is taken, so TRUE_ comes back
    // for every message of any kind. A pump loop on GetMessage ends only by its own break.
    NextMessage(msg, hwnd, min, max, true, true, nullptr);
    return TRUE_;
}

// Only reports whether the message is a key-down; nothing is posted.
BOOL TranslateMessage(const MSG *msg) { return msg && msg->message == WM_KEYDOWN ? TRUE_ : FALSE_; }

LRESULT DispatchMessage(const MSG *msg) {
    // Thread messages are not dispatched, and neither are messages for windows of another thread;
    // both return 0.
    if (!msg || !msg->hwnd) return 0;
    {
        std::lock_guard lock(S().mu);
        auto w = Find(Id(msg->hwnd));
        if (!w || w->thread != CurrentThread()) return 0;
        if (msg->message == WM_TIMER) {
            // A timer killed after its message was taken delivers nothing.
            bool live = std::any_of(w->timers.begin(), w->timers.end(),
                                    [&](const Timer &t) { return t.id == msg->wParam; });
            if (!live) return 0;
        }
    }
    return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Callback timers are refused with ERROR_INVALID_PARAMETER. The test hook is consumed by exchange,
// so it fails exactly one call.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, void *timer_proc_unsupported) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(hwnd));
    if (!w || timer_proc_unsupported) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (std::exchange(S().fail_next_timer, false)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT period = std::max(elapse_ms, kMinTimerPeriod);
    Timer t{id, period, GetTickCount64() + period};
    // Setting an existing id replaces its period and due time, so it restarts the timer rather
    // than adding a second one.
    auto it = std::find_if(w->timers.begin(), w->timers.end(), [&](const Timer &x) { return x.id == id; });
    if (it != w->timers.end())
        *it = t;
    else
        w->timers.push_back(t);
    // Waking the owner lets a thread that sleeps without timers switch to polling.
    WakeThread(w->thread);
    // An id of 0 is reported as 1.
    return id ? id : 1;
}

// Makes the next SetTimer call fail with ERROR_NOT_ENOUGH_MEMORY.
void FailNextTimerForTest(bool fail) {
    std::lock_guard lock(S().mu);
    S().fail_next_timer = fail;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(hwnd));
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_;
    }
    auto it = std::find_if(w->timers.begin(), w->timers.end(), [&](const Timer &x) { return x.id == id; });
    if (it == w->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // A WM_TIMER already taken for this timer is then dropped by DispatchMessage. Killing the same
    // id a second time fails with ERROR_INVALID_PARAMETER.
    w->timers.erase(it);
    return TRUE_;
}

}  // namespace plat
