// Numbers are read and written the same whatever the caller's locale: a program that has set
// a locale with decimal commas still reads "37.386013" as that number and writes it back with
// a point. The test runs in its own program, so switching LC_NUMERIC touches no other test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sked.h"
#include "sked_test.h"

namespace {

namespace fs = std::filesystem;

bool decimal_comma() {
    const lconv *c = std::localeconv();
    return c != nullptr && std::string(c->decimal_point) == ",";
}

// Switches LC_NUMERIC to a locale that writes decimal commas: an installed one, or de_DE
// built with localedef into a directory of the test's own when the locale sources are there.
// Returns the directory to remove afterwards ("" when none was made), or null when there is
// no such locale to be had.
const char *switch_to_comma_locale(std::string &made) {
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr && decimal_comma()) return name;
    if (access("/usr/share/i18n/locales/de_DE", R_OK) != 0) return nullptr;
    const fs::path dir = fs::temp_directory_path() / ("sked_locale_" + std::to_string(getpid()));
    fs::create_directories(dir);
    made = dir.string();
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    (void)std::system(cmd.c_str());  // warnings give a non-zero status with a usable locale
    setenv("LOCPATH", made.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && decimal_comma()) return "de_DE.UTF-8";
    return nullptr;
}

TEST(Locale, NumbersReadAndRenderWithAPointUnderADecimalCommaLocale) {
    std::string made;
    const char *name = switch_to_comma_locale(made);
    if (name == nullptr) {
        if (!made.empty()) fs::remove_all(made);
        GTEST_SKIP() << "no locale with decimal commas is installed, and localedef could not make one";
    }
    struct Cases {
        const char *text;
        const char *rendered;
    } floats[] = {
        {"2.25", "2.250000"},
        {"-122.082932", "-122.082932"},
        {"+0.5", "0.500000"},
        {"7", "7.000000"},
        // The largest float in digits, and one past what rounds to it.
        {"340282346638528859811704183484516925440", "340282346638528859811704183484516925440.000000"},
        {"340282356779733661637539395458142568448", "<null>"},
    };
    for (const Cases &c : floats) {
        SCOPED_TRACE(c.text);
        skedvalue v = skedvalue_new_from_string(SKED_FLOAT_VALUE, c.text);
        if (std::string(c.rendered) == "<null>") {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(sked_test::render(v), c.rendered);
        skedvalue_free(v);
    }
    skedcomponent cal = skedparser_parse_string(
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nGEO:37.386013;-122.082932\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_NE(cal, nullptr);
    const std::string text = sked_test::text_or_null(skedcomponent_as_sked_string_with(cal, SKED_RENDER_RFC5545));
    EXPECT_NE(text.find("GEO:37.386013;-122.082932"), std::string::npos) << text;
    EXPECT_EQ(text.find("X-SKD-ERROR"), std::string::npos) << text;
    skedcomponent_free(cal);
    std::setlocale(LC_NUMERIC, "C");
    if (!made.empty()) fs::remove_all(made);
}

}  // namespace
