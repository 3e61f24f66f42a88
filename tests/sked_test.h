// Helpers shared by the test files: rendering a handle to a std::string, owning a parsed
// tree for the length of a test, and making date-time records.
#ifndef SKED_TEST_H
#define SKED_TEST_H

#include <string>

#include "sked.h"

namespace sked_test {

// The iCalendar text of a handle, or "<null>" when the renderer gives none.
inline std::string text_or_null(const char *text) { return text != nullptr ? std::string(text) : "<null>"; }
inline std::string render(skedcomponent c) { return text_or_null(skedcomponent_as_sked_string(c)); }
inline std::string render(skedproperty p) { return text_or_null(skedproperty_as_sked_string(p)); }
inline std::string render(skedparameter p) { return text_or_null(skedparameter_as_sked_string(p)); }
inline std::string render(skedvalue v) { return text_or_null(skedvalue_as_sked_string(v)); }

inline void release(skedcomponent c) { skedcomponent_free(c); }
inline void release(skedproperty p) { skedproperty_free(p); }
inline void release(skedparameter p) { skedparameter_free(p); }
inline void release(skedvalue v) { skedvalue_free(v); }

// As render, then frees the handle: for objects made only to be rendered.
template <class Handle>
std::string render_and_free(Handle h) {
    std::string out = render(h);
    release(h);
    return out;
}

// The tree parsed from `text`, freed at the end of the test; `root` may be null.
struct Parsed {
    explicit Parsed(const std::string &text) : root(skedparser_parse_string(text.c_str())) {}
    ~Parsed() {
        if (root) skedcomponent_free(root);
    }
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;
    // The first child of `kind` of the root, or null.
    skedcomponent first(skedcomponent_kind kind) const {
        return root ? skedcomponent_get_first_component(root, kind) : nullptr;
    }
    skedcomponent root;
};

// A date-time (is_date 0), UTC when `utc` is 1.
inline skedtimetype date_time(int y, int mo, int d, int h, int mi, int s, int utc) {
    skedtimetype t{};
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.is_utc = utc;
    t.is_date = 0;
    return t;
}

}  // namespace sked_test

#endif
