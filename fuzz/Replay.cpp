// Runs every committed corpus input (seeds and the inputs of faults found)
// through its fuzz target, built without libFuzzer, so the normal test suite
// keeps each fault fixed.
//   fuzz_replay [CORPUS_ROOT]          every target, every file of its folder
//   fuzz_replay --target NAME FILE...  chosen inputs of one target
#include "FuzzTarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <vector>

namespace ondrel::fuzz {
std::map<std::string, TargetFunction>& Targets();
}

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Run(ondrel::fuzz::TargetFunction run, const fs::path& file)
{
    const std::vector<std::uint8_t> bytes = ReadAll(file);
    // A copy of exactly the file's size, so a read past the end is seen.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    run(exact.get(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    auto& targets = ondrel::fuzz::Targets();
    if (argc >= 3 && std::string(argv[1]) == "--target") {
        const auto it = targets.find(argv[2]);
        if (it == targets.end()) {
            std::cerr << "no target " << argv[2] << "\n";
            return 64;
        }
        for (int i = 3; i < argc; ++i)
            Run(it->second, argv[i]);
        return 0;
    }

    const fs::path root = argc >= 2 ? fs::path(argv[1]) : fs::path(ONDREL_FUZZ_CORPUS_DIR);
    int passed = 0, failed = 0;
    for (const auto& [name, run] : targets) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(root / name, ec))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            std::cout << name << ": no corpus in " << (root / name).string() << "\n";
            ++failed;
            continue;
        }
        for (const fs::path& file : files)
            Run(run, file); // a fault ends the program
        std::cout << name << ": " << files.size() << " inputs\n";
        ++passed;
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
