// Writes gbk.tbl and ascii.tbl into the folder given as the only argument (run by the build).
#include "tools/fontcreator/tables.h"

#include <cstdio>
#include <filesystem>

#include "platform/system/files.h"

namespace {
bool WriteWhole(const std::filesystem::path& path, const std::string& data) {
    return plat::WriteWholeFile(path.string(), data.data(), data.size());
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    if (!WriteWhole(dir / "gbk.tbl", glyphorn::BuildFullTable()) ||
        !WriteWhole(dir / "ascii.tbl", glyphorn::BuildHalfTable())) {
        std::fprintf(stderr, "cannot write the tables into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
