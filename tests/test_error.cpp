#include <gtest/gtest.h>

#include <climits>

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
    int before = foo;
    skederror_set_errno(SKED_PARSE_ERROR);
    EXPECT_EQ(skederrno, SKED_PARSE_ERROR);
    EXPECT_EQ(foo, before + 1);
    skederror_clear_errno();
    EXPECT_EQ(skederrno, SKED_NO_ERROR);
}

TEST(Error, BreakPointCounterWrapsWithoutOverflow) {
    foo = INT_MAX;
    skederror_stop_here();
    EXPECT_EQ(foo, INT_MIN);
    foo = 0;
}

static void check_null(void *component) { SKED_CHECK_ARG(component!=0); }

TEST(ErrorDeathTest, ArgumentCheckNamesConditionInEveryBuild) {
    EXPECT_DEATH(check_null(nullptr), "\\(component!=0\\).*");
    EXPECT_DEATH(SKED_USAGE_ERROR("boom"), "\\(\\), test_error.cpp:[0-9]+: boom");
}
