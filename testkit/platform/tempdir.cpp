/*
 * Gives a test its own folder on disk and removes it with the object. TempDir picks a random name
 * and resolves the path, and its helpers build on Join. TempGameDir adds three subfolders, then
 * redirects two environment variables and the current folder, saving the old values first. Those
 * settings belong to the whole process, so nested objects must end in reverse order of creation.
 * Reading and removal first flush the deferred writes, so that pending files are neither missed
 * nor written late.
 */
#include "testkit/platform/tempdir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/system/deferred_write.h"
#include "platform/system/env.h"
#include "platform/system/files.h"

namespace fs = std::filesystem;

namespace tk {

TempDir::TempDir(std::string_view prefix) {
    std::random_device rd;
    std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
    fs::path base = fs::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        char suffix[24];
        snprintf(suffix, sizeof suffix, "-%012llx",
                 static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
        fs::path p = base / (std::string(prefix) + suffix);
        std::error_code ec;
        // True only when this call made the folder. A name that already exists gives false, so a
        // folder belonging to someone else is never adopted and the loop tries another name, up to
        // 100 times.
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            // Resolves links in the temporary path, so Path() can be compared with what the system
            // reports as the current folder.
            path_ = fs::canonical(p).string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // Writes handed to the writer thread land before the folder goes (and never in a later test's folder).
    plat::FlushDeferredWrites();
    std::error_code ec;
    // Make read-only folders of a test removable again; links are not followed.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory looks through links, so the second test keeps a link from changing the
        // permissions of its target. Access is added before the iterator advances, which is when
        // it enters the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::Join(std::string_view relative) const {
    std::string out = path_;
    if (!relative.empty()) {
        out.push_back('/');
        out.append(relative);
    }
    return out;
}

bool TempDir::MakeDir(std::string_view relative) const {
    std::error_code ec;
    fs::create_directories(Join(relative), ec);
    // create_directories returns false for a folder that already exists, so success is judged by
    // the error code and the result on disk.
    return !ec && fs::is_directory(Join(relative));
}

bool TempDir::WriteFile(std::string_view relative, std::string_view bytes) const {
    fs::path p = Join(relative);
    std::error_code ec;
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool TempDir::WriteFile(std::string_view relative, const std::vector<uint8_t>& bytes) const {
    return WriteFile(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::ReadFile(std::string_view relative) const {
    plat::FlushDeferredWrites(); // what the program handed to its writer thread is on disk by now
    std::ifstream in(Join(relative), std::ios::binary);
    // A missing file and an empty one both give an empty string.
    if (!in) return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempGameDir::TempGameDir(std::string_view prefix) : TempDir(prefix) {
    game_ = Join("game");
    runtime_ = Join("run");
    config_ = Join("config");
    MakeDir("game");
    MakeDir("run");
    MakeDir("config");
    std::error_code ec;
    // The XDG rules want the runtime folder open to its owner alone.
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace, ec);

    auto rt = plat::GetEnvironment("XDG_RUNTIME_DIR");
    auto cf = plat::GetEnvironment("XDG_CONFIG_HOME");
    // Presence is kept apart from the value, so a variable that was set but empty is restored as
    // empty and one that was unset is unset again.
    hadRuntime_ = rt.has_value();
    hadConfig_ = cf.has_value();
    oldRuntime_ = rt.value_or("");
    oldConfig_ = cf.value_or("");
    plat::SetEnvironment("XDG_RUNTIME_DIR", runtime_);
    plat::SetEnvironment("XDG_CONFIG_HOME", config_);

    oldCwd_ = plat::CurrentDirectory();
    if (!plat::SetCurrentDirectory(game_)) throw std::runtime_error("cannot enter the temporary game folder");
}

TempGameDir::~TempGameDir() {
    // Runs before the base destructor, so the process has left the game folder by the time it is
    // removed.
    if (!oldCwd_.empty()) plat::SetCurrentDirectory(oldCwd_);
    plat::SetEnvironment("XDG_RUNTIME_DIR",
                         hadRuntime_ ? std::optional<std::string>(oldRuntime_) : std::nullopt);
    plat::SetEnvironment("XDG_CONFIG_HOME",
                         hadConfig_ ? std::optional<std::string>(oldConfig_) : std::nullopt);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector skips fwrite and leaves an empty file. The file is closed even after a short
    // write, and a failed close counts as failure because buffered bytes may reach the disk only
    // then.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace tk
