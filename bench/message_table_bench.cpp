// Loading a message file of 200,000 lines in number order, as a translator's tool may
// write one. Each insertion finds its place from the end of the table, so the load is
// linear in the number of lines.
// Usage: message_table_bench (runs in a scratch directory of its own, removed at the end)
#include "console/message_table.h"
#include "platform/dos_path.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kem-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    const fs::path root = pattern;
    {
        std::ofstream out(root / "KEM.TXT", std::ios::binary);
        for (int n = 0; n < 200000; ++n)
            out << n / 7 << " message text " << n << "\r\n"; // numbers 0 to 28571
    }
    dos::ResetDrives();
    dos::MapDrive('C', root.string());
    dos::SetCurrentDrive('C');

    constexpr int Runs = 5;
    double best = 1e9;
    for (int run = 0; run < Runs; ++run) {
        MessageTable table;
        auto start = std::chrono::steady_clock::now();
        LoadMessages(table, "C:\\KEM.TXT");
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    std::printf("LoadMessages, 200000 lines in number order: best of %d runs %.3f s\n", Runs, best);
    dos::ResetDrives();
    fs::remove_all(root);
    return 0;
}
