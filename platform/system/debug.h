// Debug output: one line of text at a time, to stderr unless a sink has been installed (tests capture it).
// Also the last error of the platform's file and system calls, as a number and a text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace plat {

using DebugSink = std::function<void(std::string_view text)>;

// Writes the text as it stands (no newline is added) to the sink, else to stderr while the echo is on.
void DebugOutput(std::string_view text);

// Whether debug output without a sink reaches stderr (on at start; a program turns it off when the person
// running it has not asked for debug lines, as a debugger's output window would stay unseen).
void SetDebugEcho(bool on);
bool DebugEcho();

// Installs a sink (an empty one restores stderr); returns the sink installed before.
DebugSink SetDebugSink(DebugSink sink);

// Collects debug output for a scope, then restores the previous sink.
class ScopedDebugCapture {
  public:
    ScopedDebugCapture();
    ~ScopedDebugCapture();
    ScopedDebugCapture(const ScopedDebugCapture&) = delete;
    ScopedDebugCapture& operator=(const ScopedDebugCapture&) = delete;
    const std::string& Text() const { return text_; }
    void Clear() { text_.clear(); }

  private:
    std::string text_;
    DebugSink previous_;
};

// The error number of the last failing platform call on this thread (0 when none), and its text.
int LastErrorCode();
void SetLastErrorCode(int code);
std::string ErrorText(int code);

} // namespace plat
