// The owners of system resources: each kernel handle is closed exactly once,
// whichever owner ends up holding it.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

#include "platform/scoped_win.h"

using namespace d2r;

namespace {

HANDLE newEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

bool isOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

}  // namespace

TEST(Owner, MoveAssignment_OldOneClosedNewOneTakenOver) {
    const HANDLE a = newEvent(), b = newEvent();
    ASSERT_TRUE(a && b);
    {
        ScopedHandle first(a), second(b);
        first = std::move(second);
        EXPECT_FALSE(isOpen(a));
        EXPECT_EQ(first.get(), b);
        EXPECT_FALSE(second.valid());
        auto& self = first;
        first = std::move(self);
        EXPECT_EQ(first.get(), b);
        EXPECT_TRUE(isOpen(b));
    }
    EXPECT_FALSE(isOpen(b));
}

TEST(Owner, MoveConstructionReleaseAndOut_EachHandleClosedOnce) {
    const HANDLE a = newEvent();
    ASSERT_TRUE(a);
    ScopedHandle moved;
    {
        ScopedHandle first(a);
        moved = ScopedHandle(std::move(first));
    }
    EXPECT_TRUE(isOpen(a));  // the moved-from owner released nothing

    // out() hands a fresh slot: what was held is closed first.
    const HANDLE b = newEvent();
    ASSERT_TRUE(b);
    *moved.out() = b;
    EXPECT_FALSE(isOpen(a));
    EXPECT_EQ(moved.get(), b);

    // release() gives the handle up unclosed; close() reports its own outcome.
    const HANDLE given = moved.release();
    EXPECT_FALSE(moved.valid());
    EXPECT_TRUE(moved.close());  // nothing held: nothing to fail
    ScopedHandle again(given);
    EXPECT_TRUE(again.close());
    EXPECT_FALSE(isOpen(given));
    EXPECT_FALSE(again.valid());
}

TEST(Owner, EmptyValues_NeitherNullNorInvalidHandleIsClosed) {
    for (HANDLE h : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        ScopedHandle owner(h);
        EXPECT_FALSE(owner.valid());
        EXPECT_TRUE(owner.close());
    }
    ScopedFind noSearch(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(noSearch.valid());
    ScopedRegKey noKey;
    EXPECT_FALSE(noKey.valid());
    EXPECT_EQ(noKey.get(), nullptr);
}
