// Shared helpers of the editor's tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tools/scripteditor/messages.h"

namespace penlode::test {

// Records every message instead of showing it.
class RecordingSink : public MessageSink {
  public:
    void Message(const std::string& text, const std::string& caption) override {
        shown.emplace_back(text, caption);
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

inline std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

} // namespace penlode::test
