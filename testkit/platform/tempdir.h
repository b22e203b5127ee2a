// Temporary folders for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

namespace tk {

// A fresh folder under the temporary folder, removed with everything in it when the object goes (links inside
// are removed, never followed; deferred writes are flushed first).
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "orr-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Absolute path, no trailing '/'.
    const std::string& Path() const { return path_; }
    // Path + "/" + relative (relative uses '/').
    std::string Join(std::string_view relative) const;

    // Helpers writing below the folder (relative paths with '/', parents created): true on success.
    bool MakeDir(std::string_view relative) const;
    bool WriteFile(std::string_view relative, std::string_view bytes) const;
    bool WriteFile(std::string_view relative, const std::vector<uint8_t>& bytes) const;
    // Reads a file below the folder ("" when missing), once the deferred writes are flushed.
    std::string ReadFile(std::string_view relative) const;

  private:
    std::string path_;
};

// Writes bytes to path; true on success.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A temporary game folder made the current folder; the old current folder is restored and the folder removed
// when the object goes. Also points XDG_RUNTIME_DIR and XDG_CONFIG_HOME at folders of its own ("run" and
// "config" beside the game folder), restoring the old values afterwards.
class TempGameDir : public TempDir {
  public:
    explicit TempGameDir(std::string_view prefix = "orr-game");
    ~TempGameDir();

    // The game folder (the current folder while the object lives).
    const std::string& GameDir() const { return game_; }
    const std::string& RuntimeDir() const { return runtime_; }
    const std::string& ConfigDir() const { return config_; }

  private:
    std::string game_;
    std::string runtime_;
    std::string config_;
    std::string oldCwd_;
    bool hadRuntime_ = false;
    bool hadConfig_ = false;
    std::string oldRuntime_;
    std::string oldConfig_;
};

} // namespace tk
