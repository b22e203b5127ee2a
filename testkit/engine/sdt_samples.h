// Ready-made compiled scripts built with SdtBuilder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/engine/sdt_builder.h"

namespace tk {

// A small script with Shift-JIS message lines: SetMessage2, a Goto over the next records, SetSelectMes
// twice, AddMessage2, SetMessage and End; block 0 at the start, block 1 at the AddMessage2.
std::vector<uint8_t> SjisSampleScript();
// Its lines, in the order the editor lists them (Shift-JIS bytes).
std::vector<std::string> SjisSampleLines();

// Two small event scripts the script and scene tests run (the demo game writes its own start script, with
// the same next script). The start script ("EV_0301MORNING.sdt") sets script flag 5, opens the window and
// shows three message lines, with register 1 counting up in between, then loads "EV_0301NOON". That one
// sets script flag 6, shows a line, offers two choices, answers the choice in a line, shows a last line and
// then counts register 1 up every 30 frames for ever.
SdtBuilder DemoStartScript();
SdtBuilder DemoNextScript();

// A script whose block 0 waits 30 frames again and again, for ever: a scene that stays as it is.
SdtBuilder WaitingScript();

} // namespace tk
