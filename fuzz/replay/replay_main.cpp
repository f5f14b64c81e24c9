// Replays fuzzing inputs through the fuzz target without libFuzzer: every file named on
// the command line, or every file in a named directory, is one input. An input that ends
// in an exception (a run-time error) fails the replay, which still ends normally so that
// the target's scratch directory is removed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static void Replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

static int ReplayAll(int argc, char** argv) {
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file()) {
                    Replay(entry.path());
                    ++inputs;
                }
        } else {
            Replay(argv[i]);
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    try {
        return ReplayAll(argc, argv);
    } catch (...) {
        std::printf("an input ended with an exception\n");
        return 1;
    }
}
