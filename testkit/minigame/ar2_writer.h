// Writer of the mini-game's "ar2" archives for tests and fuzz seeds, on the reader's key table: the magic
// "ar20", the count, the directory (names XOR-ed with their length) and the scrambled members. Names are
// stored as the game's packer stores them, in lower case with '\'. The raw forms make broken archives on
// purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

class Ar2Writer {
  public:
    // A member under its stored name (ASCII lower case outside Shift-JIS characters, '/' turned into '\'),
    // scrambled from the key start.
    Ar2Writer& Add(const std::string& name, const std::vector<uint8_t>& data, uint8_t keyStart = 0);
    // A member whose name bytes (up to 255) are stored exactly as given.
    Ar2Writer& AddRaw(const std::string& name, const std::vector<uint8_t>& data, uint8_t keyStart = 0);
    // The count field in place of the number of members.
    Ar2Writer& SetCount(int32_t count) {
        count_ = count;
        hasCount_ = true;
        return *this;
    }
    // Makes the i-th member's record say another offset and size (its bytes stay where they are).
    Ar2Writer& SetRecord(size_t i, uint32_t offset, uint32_t size);

    std::vector<uint8_t> Build() const;
    bool WriteTo(const std::string& path) const;

    // The archive form of a name.
    static std::string StoredName(const std::string& name);

  private:
    struct Member {
        std::string name;
        std::vector<uint8_t> data;
        uint8_t keyStart = 0;
        bool placed = false;
        uint32_t offset = 0, size = 0;
    };
    std::vector<Member> members_;
    int32_t count_ = 0;
    bool hasCount_ = false;
};

} // namespace tk
