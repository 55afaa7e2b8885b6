// The two waits between the window thread and its workers: a reply with room
// for one answer, and the count of running workers the program waits for.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

namespace d2r::ui {

// A reply queue with room for one value: putting never waits, and a second
// put into a full queue is refused instead of blocking.
template <class T>
class ReplyQueue {
public:
    bool tryPut(T v) {
        std::lock_guard<std::mutex> l(m_);
        if (v_) return false;
        v_ = std::move(v);
        cv_.notify_all();
        return true;
    }
    T take() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return v_.has_value(); });
        T v = std::move(*v_);
        v_.reset();
        return v;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<T> v_;
};

// Counts the running workers so that the program can wait for them before it
// ends: a half-finished install or restore must never be cut off, and no
// thread may still run while the program takes itself down.
class WorkerCount {
public:
    void begin() {
        std::lock_guard<std::mutex> l(m_);
        ++n_;
    }
    void end() {
        std::lock_guard<std::mutex> l(m_);
        if (--n_ == 0) cv_.notify_all();
    }
    void waitIdle() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return n_ == 0; });
    }
    bool running() {
        std::lock_guard<std::mutex> l(m_);
        return n_ > 0;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int n_ = 0;
};

}  // namespace d2r::ui
