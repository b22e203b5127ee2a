// Writer of resource archives ("KCAP") for tests, fuzz seeds and the demo folder.
// Members are stored as given or packed by the engine's own LZSS encoder; the raw forms and the header
// overrides make broken archives on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/shell/datafiles/lzss.h"
#include "testkit/platform/tempdir.h"

namespace tk {

class KcapBuilder {
  public:
    // A member stored as it is.
    KcapBuilder& Add(const std::string& name, const std::vector<uint8_t>& data) {
        return AddRaw(0, name, data);
    }
    // A member packed by the engine's encoder (header words, then the stream).
    KcapBuilder& AddPacked(const std::string& name, const std::vector<uint8_t>& data) {
        return AddRaw(1, name, Pack(data));
    }
    // A member whose flag and stored bytes are taken as they stand. The name fills the 24-byte field
    // (cut at 24 bytes, zero-padded; a 24-byte name has no terminator).
    KcapBuilder& AddRaw(uint32_t flag, const std::string& name, const std::vector<uint8_t>& stored);
    // Writes this entry count into the header in place of the real one.
    KcapBuilder& SetCount(uint32_t n) {
        countOverride_ = n;
        hasCount_ = true;
        return *this;
    }
    // Makes entry i point elsewhere (offset and size as stored), after the layout is made.
    KcapBuilder& SetEntryPlace(size_t i, uint32_t offset, uint32_t size);
    KcapBuilder& SetMagic(const std::string& magic4) {
        magic_ = magic4;
        return *this;
    }

    // The whole archive: header, directory, then the members' data in the order they were added.
    std::vector<uint8_t> Build() const;
    // Writes Build() to path (folders are not created); true on success.
    bool WriteTo(const std::string& path) const;

    // The packed-member form of data as the engine's encoder writes it.
    static std::vector<uint8_t> Pack(const std::vector<uint8_t>& data) {
        std::vector<uint8_t> out(FIL_LzssBound(data.size()));
        const int n = FIL_LzssEncode(out.data(), data.data(), int(data.size()));
        out.resize(size_t(n));
        return out;
    }

  private:
    struct Member {
        uint32_t flag;
        std::string name;
        std::vector<uint8_t> stored;
        bool placed = false;
        uint32_t offset = 0, size = 0;
    };
    std::vector<Member> members_;
    std::string magic_ = "KCAP";
    uint32_t countOverride_ = 0;
    bool hasCount_ = false;
};

} // namespace tk
