// Generated worst-case inputs shared by the stress tests and the benchmark: each one aims at
// a road that would turn quadratic or overflow the stack if written carelessly.
#ifndef SKED_STRESS_INPUTS_H
#define SKED_STRESS_INPUTS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stress {

inline std::string deep_nesting(int depth) {
    std::string s = "BEGIN:VCALENDAR\n";
    s.reserve(static_cast<std::size_t>(depth) * 24 + 64);
    for (int i = 0; i < depth; ++i) s += "BEGIN:VEVENT\n";
    for (int i = 0; i < depth; ++i) s += "END:VEVENT\n";
    s += "END:VCALENDAR\n";
    return s;
}

inline std::string long_line(std::size_t bytes) {
    std::string s = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDESCRIPTION:";
    s.append(bytes, 'a');
    s += "\nEND:VEVENT\nEND:VCALENDAR\n";
    return s;
}

inline std::string many_properties(int count) {
    std::string s = "BEGIN:VCALENDAR\nBEGIN:VEVENT\n";
    s.reserve(static_cast<std::size_t>(count) * 16 + 64);
    for (int i = 0; i < count; ++i) s += "SUMMARY:x" + std::to_string(i % 10) + "\n";
    s += "END:VEVENT\nEND:VCALENDAR\n";
    return s;
}

inline std::string many_values(int count) {
    std::string s = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nCATEGORIES:";
    for (int i = 0; i < count; ++i) s += i ? ",word" : "word";
    s += "\nEND:VEVENT\nEND:VCALENDAR\n";
    return s;
}

inline std::string many_parameters(int count) {
    std::string s = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nATTENDEE";
    for (int i = 0; i < count; ++i) s += ";ROLE=CHAIR";
    s += ":mailto:a@example.com\nEND:VEVENT\nEND:VCALENDAR\n";
    return s;
}

// One list line with `params` extension parameters and `items` one-letter items: each item
// becomes a property carrying every parameter, so a tree that copied the parameters for each
// item would grow with their product.
inline std::string list_with_parameters(int params, int items) {
    std::string s = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nCATEGORIES";
    s.reserve(static_cast<std::size_t>(params) * 10 + static_cast<std::size_t>(items) * 2 + 64);
    for (int i = 0; i < params; ++i) s += ";X-P" + std::to_string(i) + "=a";
    s += ':';
    for (int i = 0; i < items; ++i) s += i ? ",v" : "v";
    s += "\nEND:VEVENT\nEND:VCALENDAR\n";
    return s;
}

// Random bytes without NUL, with plenty of line ends, colons and semicolons mixed in.
inline std::string random_bytes(std::size_t bytes, std::uint32_t seed) {
    std::string s;
    s.reserve(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        unsigned r = seed >> 24;
        char c;
        switch (r % 16) {
            case 0: c = '\n'; break;
            case 1: c = ':'; break;
            case 2: c = ';'; break;
            case 3: c = ','; break;
            case 4: c = '"'; break;
            default: c = static_cast<char>(1 + (seed >> 8) % 255); break;
        }
        s += c;
    }
    return "BEGIN:VCALENDAR\n" + s;
}

// The inputs by name, at full size (what the tests use) or at a tenth of it. This table is
// the one list of them: the tests instantiate one case per row, the benchmark walks it.
struct Input {
    const char *name;
    std::string (*make)(bool full_size);
};

inline constexpr Input inputs[] = {
    {"deep_nesting", [](bool full) { return deep_nesting(full ? 1000000 : 100000); }},
    {"long_line", [](bool full) { return long_line(full ? 50u << 20 : 5u << 20); }},
    {"many_properties", [](bool full) { return many_properties(full ? 1000000 : 100000); }},
    {"many_values", [](bool full) { return many_values(full ? 100000 : 10000); }},
    {"many_parameters", [](bool full) { return many_parameters(full ? 100000 : 10000); }},
    {"random_bytes", [](bool full) { return random_bytes((full ? 50u << 20 : 5u << 20) / 5, 7); }},
    // A 46 kB line, and its doubles in either direction. Their renderings hold every
    // parameter once per item (200 MB and more): the text is that long.
    {"list_with_parameters", [](bool full) { return list_with_parameters(full ? 1000 : 100, 20000); }},
    {"list_with_parameters_x2_params", [](bool full) { return list_with_parameters(full ? 2000 : 200, 20000); }},
    {"list_with_parameters_x2_items", [](bool full) { return list_with_parameters(full ? 1000 : 100, 40000); }},
};

// Every input of the table, built.
inline std::vector<std::pair<const char *, std::string>> all(bool full_size) {
    std::vector<std::pair<const char *, std::string>> out;
    for (const Input &input : inputs) out.emplace_back(input.name, input.make(full_size));
    return out;
}

}  // namespace stress

#endif
