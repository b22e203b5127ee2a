// How the editor's plain code reports to the user: a message box in the program, a recorder in tests.
#pragma once
#include <string>

namespace penlode {

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // Shows `text` (UTF-8) with an OK button; an empty caption means the program's title.
    virtual void Message(const std::string& text, const std::string& caption) = 0;
};

} // namespace penlode
