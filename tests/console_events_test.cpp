// The console's control events, delivered by calling the handler directly:
// Wine does not send a close, log-off or shut-down to a console program. A
// write held open at the file layer stands for an install in the middle of
// its writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/console_events.h"
#include "platform/fs.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::TempDir;

namespace {

// Holds the first write under a folder open until released.
class WriteGate {
public:
    Status operator()(fs::Op op, const std::string&) {
        if (op != fs::Op::Write) return Status();
        std::unique_lock<std::mutex> l(m_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(l, [&] { return open_; });
        return Status();
    }
    void waitEntered() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return entered_; });
    }
    void release() {
        std::lock_guard<std::mutex> l(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false, open_ = false;
};

bool becomes(const std::atomic<bool>& flag, int ms) {
    for (int waited = 0; waited < ms && !flag; waited += 10) Sleep(10);
    return flag;
}

}  // namespace

TEST(ConsoleEvents, EachEventWhileAWriteIsHeld_CloseWaitsForTheWriteInterruptIsIgnored) {
    struct Case {
        unsigned long event;
        const char* name;
        bool waits;
    };
    const Case cases[] = {
        {CTRL_C_EVENT, "Ctrl+C", false},
        {CTRL_BREAK_EVENT, "Ctrl+Break", false},
        {CTRL_CLOSE_EVENT, "console closed", true},
        {CTRL_LOGOFF_EVENT, "log-off", true},
        {CTRL_SHUTDOWN_EVENT, "shut-down", true},
    };
    TempDir dir("console-events");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / (std::string("기록-") + std::to_string(c.event) + ".json");
        const std::string content(1 << 20, 'x');
        ConsoleEvents events;
        WriteGate gate;
        testsupport::FaultScope fault([&](fs::Op op, const std::string& p) { return gate(op, p); });

        std::atomic<bool> written{false};
        std::thread writer([&] {
            HeldAction held(events);
            ASSERT_TRUE(held.held());
            ASSERT_FALSE(fs::writeFile(file, content, fs::CreateMode::CreateNew, true).failed());
            written = true;
        });
        gate.waitEntered();

        std::atomic<bool> returned{false};
        std::atomic<bool> handled{false};
        std::thread handler([&] {
            handled = ConsoleEvents::onEvent(c.event);
            returned = true;
        });
        if (c.waits) {
            // The handler is in and waits: the process would end when it returns.
            ASSERT_TRUE(becomes(returned, 300) || events.closing());
            EXPECT_TRUE(events.closing());
            EXPECT_FALSE(becomes(returned, 300)) << "the handler let the process end in the middle of a write";
            gate.release();
            writer.join();
            handler.join();
            EXPECT_TRUE(written);
            // Once the console goes, no new action starts.
            EXPECT_FALSE(events.beginAction());
        } else {
            EXPECT_TRUE(becomes(returned, 10000)) << "an interrupt must not wait";
            EXPECT_FALSE(events.closing());
            EXPECT_FALSE(written);
            gate.release();
            writer.join();
            handler.join();
            EXPECT_TRUE(events.beginAction());
            events.endAction();
        }
        EXPECT_TRUE(handled);
        EXPECT_EQ(testsupport::readBytes(file), content);
    }
}

// At the question nothing is written yet: a close ends the process at once,
// and the action, should it go on, hears no.
TEST(ConsoleEvents, CloseAtTheQuestion_ReturnsAtOnceAndTheActionStops) {
    ConsoleEvents events;
    ASSERT_TRUE(events.beginAction());
    std::atomic<bool> returned{false};
    {
        QuestionPause pause(events);
        std::thread handler([&] {
            ConsoleEvents::onEvent(CTRL_CLOSE_EVENT);
            returned = true;
        });
        EXPECT_TRUE(becomes(returned, 10000));
        handler.join();
    }
    EXPECT_TRUE(events.closing());
    events.endAction();
    EXPECT_FALSE(events.beginAction());
}

TEST(ConsoleEvents, NoActionRunning_CloseReturnsAtOnce) {
    ConsoleEvents events;
    EXPECT_TRUE(ConsoleEvents::onEvent(CTRL_CLOSE_EVENT));
    EXPECT_TRUE(events.closing());
}
