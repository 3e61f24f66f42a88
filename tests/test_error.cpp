/*
 * Pins the error number, its message texts and the stop counter, and shows that misuse caught by
 * the two checking macros ends the process. Setting an error also advances the counter that
 * skederror_stop_here() advances, so the tests compare with a count they read or set themselves,
 * not with a fixed start.
 */
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "sked.h"
#include "skedinternal.h"

TEST(Error, MessagesAndUnknownCodes) {
    EXPECT_STREQ(skederror_strerror(SKED_NO_ERROR), "No error");
    EXPECT_STREQ(skederror_strerror(SKED_BADARG_ERROR), "Bad argumnet to function");
    const char *unknown = "Unknown error type -- skederror_strerror() was probably given bad input";
    EXPECT_STREQ(skederror_strerror(SKED_MULTIPLEINCLUSION_ERROR), unknown);
    EXPECT_STREQ(skederror_strerror(static_cast<skederrorenum>(-1)), unknown);
    EXPECT_STREQ(skederror_strerror(static_cast<skederrorenum>(99)), unknown);
    EXPECT_STREQ(skederror_strerror(SKED_UNKNOWN_ERROR), unknown);
}

TEST(Error, SetAndClearCountStops) {
    const unsigned before = sked::stop_count();
    skederror_set_errno(SKED_PARSE_ERROR);
    EXPECT_EQ(skederrno, SKED_PARSE_ERROR);
    EXPECT_EQ(sked::stop_count(), before + 1);
    skederror_clear_errno();
    EXPECT_EQ(skederrno, SKED_NO_ERROR);
}

TEST(Error, BreakPointCounterWrapsWithoutOverflow) {
    // stop_count() gives a reference, so the test can put the counter at its top value; one more
    // stop must then bring it to 0.
    sked::stop_count() = UINT_MAX;
    skederror_stop_here();
    EXPECT_EQ(sked::stop_count(), 0u);
}

// The error number and the stop count are each thread's own: what one thread sets, another
// does not see, and skederrno is assigned like a variable.
TEST(Error, ErrorNumberAndStopCountArePerThread) {
    skederrno = SKED_PARSE_ERROR;
    const unsigned before = sked::stop_count();
    skederrorenum seen_at_start = SKED_NO_ERROR;
    skederrorenum seen_after = SKED_NO_ERROR;
    std::thread other([&] {
        seen_at_start = skederrno;
        skederror_set_errno(SKED_FILE_ERROR);
        for (int i = 0; i < 10; ++i) skederror_stop_here();
        seen_after = skederrno;
    });
    // The lambda writes the two seen_ variables by reference, so they may be read only after the
    // join.
    other.join();
    EXPECT_EQ(seen_at_start, SKED_BADARG_ERROR);  // the value a new thread starts with
    EXPECT_EQ(seen_after, SKED_FILE_ERROR);
    EXPECT_EQ(skederrno, SKED_PARSE_ERROR);
    EXPECT_EQ(sked::stop_count(), before);
    skederror_clear_errno();
}

static void check_null(void *component) { SKED_CHECK_ARG(component!=0); }

TEST(ErrorDeathTest, ArgumentCheckNamesConditionInEveryBuild) {
    EXPECT_DEATH(check_null(nullptr), "\\(component!=0\\).*");
    // The pattern wants the bare file name right after "(), ", so a message with a directory
    // before it would not match.
    EXPECT_DEATH(SKED_USAGE_ERROR("boom"), "\\(\\), test_error.cpp:[0-9]+: boom");
}
