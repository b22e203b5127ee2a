// The demo's event scripts, assembled into "sdt": the message script as the start script, the second
// script of testkit/sdt_samples.h that it loads, and a copy of the start script cut in half, which shows
// how a damaged script is refused.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "platform/system/files.h"
#include "testkit/sdt_builder.h"
#include "testkit/sdt_samples.h"

bool DEMO_WriteScripts(const std::string& root) {
    try {
        const std::string dir = root + "/sdt/";
        const testkit::SdtBuilder start = DEMO_MessageScript();
        if (!start.WriteFile(dir + "EV_0301MORNING.sdt") ||
            !testkit::DemoNextScript().WriteFile(dir + "EV_0301NOON.sdt")) {
            std::fprintf(stderr, "make_demo: cannot write the scripts into %s\n", dir.c_str());
            return false;
        }
        std::vector<uint8_t> cut = start.Build();
        cut.resize(cut.size() / 2);
        if (!plat::WriteWholeFile(dir + "EV_0301BROKEN.sdt", cut.data(), cut.size())) {
            std::fprintf(stderr, "make_demo: cannot write %sEV_0301BROKEN.sdt\n", dir.c_str());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return false;
    }
}
