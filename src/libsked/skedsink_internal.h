// Library-private text output shared by every renderer: one growable sink that starts in
// place and hands its text to the scratch ring, and the content-line writer on top of it,
// which knows the column of the current physical line and folds at 75 octets without
// ever cutting a UTF-8 sequence or an escape in two.
#ifndef SKEDSINK_INTERNAL_H
#define SKEDSINK_INTERNAL_H

#include <charconv>
#include <cstddef>
#include <cstring>

#include "skedinternal.h"
#include "skedmemory.h"
#include "skedmemory_internal.h"

namespace sked {

// A text buffer that starts inside the object and moves to the heap when it outgrows that.
// Once an allocation fails it stays failed and ignores further output; the text so far is
// then incomplete and to_scratch gives null.
class text_sink {
public:
    text_sink() = default;
    text_sink(const text_sink &) = delete;
    text_sink &operator=(const text_sink &) = delete;
    ~text_sink() {
        if (buf_ != local_) xfree(buf_);
    }

    void put(char c) {
        if (len_ + 1 < cap_ || grow(1)) buf_[len_++] = c;
    }
    void put(const char *s, std::size_t n) {
        if (len_ + n < cap_ || grow(n)) {
            std::memcpy(buf_ + len_, s, n);
            len_ += n;
        }
    }
    void put(const char *s) { put(s, std::strlen(s)); }
    template <class I>
    void put_number(I value) {
        char digits[24];
        auto res = std::to_chars(digits, digits + sizeof digits, value);
        put(digits, static_cast<std::size_t>(res.ptr - digits));
    }

    bool failed() const { return failed_; }
    std::size_t size() const { return len_; }
    // The text so far, not terminated.
    const char *data() const { return buf_; }

    // The text as a scratch string (see skedmemory.h), or null when output was lost or the
    // scratch buffer cannot be had. A text that lives on the heap becomes the scratch
    // buffer itself, cut down to its size, so a rendering of megabytes is never copied.
    char *to_scratch() {
        if (failed_) return nullptr;
        if (buf_ == local_) {
            char *out = static_cast<char *>(skedmemory_tmp_buffer(len_ + 1));
            if (out == nullptr) return nullptr;
            std::memcpy(out, buf_, len_);
            out[len_] = '\0';
            return out;
        }
        buf_[len_] = '\0';
        std::size_t fit = len_ + 1 > ring_min_size ? len_ + 1 : ring_min_size;
        if (fit < cap_) {
            if (void *smaller = xrealloc(buf_, fit)) {
                buf_ = static_cast<char *>(smaller);
                cap_ = fit;
            }
        }
        char *out = static_cast<char *>(ring_adopt(buf_, cap_));
        buf_ = local_;
        len_ = 0;
        cap_ = sizeof local_;
        return out;
    }

private:
    // Makes room for `more` bytes and a terminator; false (and failed) when it cannot.
    bool grow(std::size_t more) {
        if (failed_) return false;
        std::size_t cap = cap_;
        while (cap <= len_ + more) {
            if (cap > static_cast<std::size_t>(-1) / 2) {
                failed_ = true;
                return false;
            }
            cap *= 2;
        }
        if (cap < ring_min_size) cap = ring_min_size;
        char *grown = static_cast<char *>(buf_ == local_ ? xmalloc(cap) : xrealloc(buf_, cap));
        if (grown == nullptr) {
            failed_ = true;
            return false;
        }
        if (buf_ == local_) std::memcpy(grown, local_, len_);
        buf_ = grown;
        cap_ = cap;
        return true;
    }

    char local_[512];
    char *buf_ = local_;
    std::size_t len_ = 0;
    std::size_t cap_ = sizeof local_;
    bool failed_ = false;
};

// Writes content lines into a text_sink. `text` runs may be folded anywhere between two
// characters; an `atom` (an escape, a quote) is never split. A fold is the line end and one
// space. With folding off (limit 0) the writer only copies, for texts that are not lines.
class line_writer {
public:
    // `crlf`: lines end in CR LF, else in LF. `limit`: the most octets of a physical line,
    // excluding its line end; 0 for no folding.
    line_writer(text_sink &out, bool crlf, std::size_t limit) : out_(out), crlf_(crlf), limit_(limit) {}

    text_sink &sink() { return out_; }

    // A run of text that may be folded between any two characters. A fold falls before the
    // first byte of a UTF-8 sequence, never after it.
    void text(const char *s, std::size_t n) {
        if (limit_ == 0) {
            out_.put(s, n);
            return;
        }
        while (n > 0) {
            const std::size_t room = limit_ > col_ ? limit_ - col_ : 0;
            if (n <= room) {
                out_.put(s, n);
                col_ += n;
                return;
            }
            // s[room] would start the next line: move back to the start of its character.
            // A lead byte is at most three bytes before; stray continuation bytes (text that
            // is not UTF-8) are cut where the room ends.
            std::size_t cut = room;
            for (int back = 0; back < 3 && cut > 0 && is_continuation(s[cut]); ++back) --cut;
            if (is_continuation(s[cut])) cut = room;
            if (cut == 0 && col_ <= 1) cut = room;  // a fresh line that cannot take a byte
            out_.put(s, cut);
            s += cut;
            n -= cut;
            fold();
        }
    }
    void text(const char *s) { text(s, std::strlen(s)); }

    // A few bytes that stay on one physical line.
    void atom(const char *s, std::size_t n) {
        if (limit_ != 0 && col_ + n > limit_ && col_ > 1) fold();
        out_.put(s, n);
        col_ += n;
    }

    void end_line() {
        if (crlf_)
            out_.put("\r\n", 2);
        else
            out_.put('\n');
        col_ = 0;
    }

    bool failed() const { return out_.failed(); }

private:
    static bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
    void fold() {
        if (crlf_)
            out_.put("\r\n ", 3);
        else
            out_.put("\n ", 2);
        col_ = 1;
    }

    text_sink &out_;
    bool crlf_;
    std::size_t limit_;
    std::size_t col_ = 0;
};

// Whether `name` can be written as the name of a property or parameter: one or more letters,
// digits and hyphens (RFC 5545 iana-token and x-name). Anything else (a ':', ';', '=' or a
// line break) would change the line it is written in.
inline bool is_name_token(const char *name) {
    if (name[0] == '\0') return false;
    for (const char *p = name; *p != '\0'; ++p) {
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// The octets of a physical line, excluding its line end, that a rendering never exceeds.
inline constexpr std::size_t fold_limit = 75;

}  // namespace sked

#endif
