// A main for the fuzz targets outside libFuzzer: runs LLVMFuzzerTestOneInput once on every
// file named on the command line, and on every regular file inside a named directory (in
// name order), so a normal build replays the seed corpus and every kept finding as a
// regression test. A crash, a sanitizer report or a stop of the process fails the run.
// Exit status: 0 after replaying at least one file, 1 when an argument cannot be read or
// names no file, 77 (a skip for CTest) when --optional is given and no argument exists.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

bool replay(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    bool optional = false;
    std::vector<fs::path> files;
    int missing = 0;
    int named = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--optional") {
            optional = true;
            continue;
        }
        ++named;
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> inside;
            for (const auto &entry : fs::recursive_directory_iterator(arg, ec))
                if (entry.is_regular_file(ec)) inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(arg, ec)) {
            files.emplace_back(arg);
        } else {
            ++missing;
            std::printf("replay: no such file or directory: %s\n", arg.c_str());
        }
    }
    if (optional && named > 0 && missing == named) {
        std::printf("replay: skipped, none of the inputs is present\n");
        return 77;
    }
    if (missing > 0 || files.empty()) {
        std::printf("replay: nothing to replay\n");
        return 1;
    }
    for (const fs::path &file : files) {
        if (!replay(file)) {
            std::printf("replay: cannot read %s\n", file.string().c_str());
            return 1;
        }
    }
    std::printf("replay: %zu inputs replayed\n", files.size());
    return 0;
}
