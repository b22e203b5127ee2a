// Profile (INI) files: "[section]" headers and "key=value" lines, read and written with the rules that
// existing settings files rely on.
//
// - Section and key names match without case (ASCII); the first match wins. Names and values are trimmed of
//   blanks. Lines starting with ';' are comments.
// - Writing keeps every line it does not change as it stands (comments, other keys and sections, blank
//   lines, their line ends); a changed key keeps its place, a new key goes after the last line of its
//   section, a new section to the end of the file. Lines written by us end in CRLF.
// - The file is written whole or not at all (a temporary file in the same folder, then a rename).
// - Record values ("structs") are the bytes as upper-case hexadecimal digits followed by two digits of
//   checksum (the byte sum modulo 256); reading takes either case.
// Paths are resolved through the platform's path resolver (both separators, case ignored per component).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::profile {

// The parsed lines of an INI text, kept so that an edit writes back everything it does not touch.
class IniText {
  public:
    IniText() = default;
    explicit IniText(std::string_view text) { Parse(text); }

    void Parse(std::string_view text);
    std::string Serialize() const;

    // The trimmed value of the key, or nothing when the section or the key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Sets the key (false when a name or the value holds a line break, or a name is unusable).
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the key's line(s) in the first matching section; true when something was removed.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the first matching section with all its lines; true when it existed.
    bool DeleteSection(std::string_view section);
    // Key names of the first matching section, and the section names of the file, in file order.
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<std::string> Sections() const;

  private:
    struct Line {
        std::string text; // without its line end
        std::string end;  // "\r\n", "\n", "\r" or "" for a last line without one
    };
    // Index range [begin, end) of the lines of the first section with that name (begin = header line).
    bool FindSection(std::string_view section, size_t* begin, size_t* end) const;
    std::vector<Line> lines_;
};

// The integer value of a profile text: leading blanks skipped, an optional sign, then decimal digits up to
// the first other character (no digits give 0; "0x" is not honoured). An empty text gives def, and so does
// a number outside -2^31..2^31-1 (the key's default: the caller's def), for which *fits becomes false.
int32_t ParseInt(std::string_view text, int32_t def, bool* fits = nullptr);

// Record encoding: 2*size upper-case hex digits and the checksum byte.
std::string EncodeStruct(const void* data, size_t size);
// Decodes into out (size bytes) only when the text has exactly the right length, hex digits only and the
// right checksum; otherwise out is untouched and false is returned.
bool DecodeStruct(std::string_view text, void* out, size_t size);

// ---- file operations (file as the program writes it, e.g. ".\\CONFIG.ini") ----

// Reads and parses the file (false, and an empty text, when it cannot be read).
bool LoadText(const std::string& file, IniText* ini);
// Writes the text whole or not at all.
bool SaveText(const std::string& file, const IniText& ini);
// True when the file exists and can be read.
bool CanRead(const std::string& file);
// The value text, or nothing when the file, section or key is missing.
std::optional<std::string> ReadString(const std::string& file, std::string_view section,
                                      std::string_view key);
// The key's number (ParseInt); def when the key is missing, or, with a debug line, when its number does not
// fit 32 bits.
int32_t ReadInt(const std::string& file, std::string_view section, std::string_view key, int32_t def);
bool ReadStruct(const std::string& file, std::string_view section, std::string_view key, void* out,
                size_t size);
bool WriteString(const std::string& file, std::string_view section, std::string_view key,
                 std::string_view value);
bool WriteStruct(const std::string& file, std::string_view section, std::string_view key, const void* data,
                 size_t size);
bool DeleteKey(const std::string& file, std::string_view section, std::string_view key);
bool DeleteSection(const std::string& file, std::string_view section);
std::vector<std::string> ListKeys(const std::string& file, std::string_view section);
std::vector<std::string> ListSections(const std::string& file);

} // namespace plat::profile
