// Ready-made compiled scripts built with SdtBuilder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A small script with Shift-JIS message lines: SetMessage2, a Goto over the next records, SetSelectMes
// twice, AddMessage2, SetMessage and End; block 0 at the start, block 1 at the AddMessage2.
std::vector<uint8_t> SjisSampleScript();
// Its lines, in the order the editor lists them (Shift-JIS bytes).
std::vector<std::string> SjisSampleLines();

} // namespace testkit
