/*
 * Checks when starting a session bus is judged futile, and what skipping the launch leaves in the
 * environment. The first test passes address, folders and search path as arguments and builds them
 * in a temporary folder, so the machine's own setup plays no part. The second goes through the
 * process's real environment variables, so it saves them first, points them at an empty folder,
 * and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "platform/system/env.h"
#include "testkit/platform/tempdir.h"

namespace {

// Each case lays out a runtime folder and two program folders, then asks whether starting a bus is futile.
TEST(SessionBus, LaunchIsFutileOnlyWithoutAddressSocketAndLauncher) {
    struct Case {
        const char* what;
        const char* address;
        bool busSocket;           // runtime/bus exists
        bool launcherInFixed;     // fixed/dbus-launch, executable
        const char* pathLauncher; // "" none, "x" executable in path2, "r" present but not executable
        bool futile;
    };
    const Case cases[] = {
        {"nothing to reach or start", nullptr, false, false, "", true},
        {"an empty address is none", "", false, false, "", true},
        {"an address is given", "unix:path=/somewhere", false, false, "", false},
        {"the runtime folder has a bus", nullptr, true, false, "", false},
        {"the fixed folder has the launcher", nullptr, false, true, "", false},
        {"a later search folder has it", nullptr, false, false, "x", false},
        {"a launcher that cannot run", nullptr, false, false, "r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so files laid out for one cannot change the answer of the
        // next.
        tk::TempDir dir;
        ASSERT_TRUE(dir.MakeDir("runtime"));
        ASSERT_TRUE(dir.MakeDir("fixed"));
        ASSERT_TRUE(dir.MakeDir("path1"));
        ASSERT_TRUE(dir.MakeDir("path2"));
        if (c.busSocket) {
            // An ordinary empty file takes the place of the socket: its presence alone has to
            // count as a bus.
            ASSERT_TRUE(dir.WriteFile("runtime/bus", ""));
        }
        if (c.launcherInFixed) {
            ASSERT_TRUE(dir.WriteFile("fixed/dbus-launch", "#!/bin/sh\n"));
            ASSERT_EQ(chmod(dir.Join("fixed/dbus-launch").c_str(), 0755), 0);
        }
        if (*c.pathLauncher) {
            ASSERT_TRUE(dir.WriteFile("path2/dbus-launch", "#!/bin/sh\n"));
            // "x" gives 0755 and "r" gives 0644. Without an execute bit the launcher must count as
            // absent, so that case stays futile.
            ASSERT_EQ(chmod(dir.Join("path2/dbus-launch").c_str(), *c.pathLauncher == 'x' ? 0755 : 0644), 0);
        }
        // path1 stays empty, so a launcher in path2 is found only if the search goes past the
        // first folder.
        const std::string path = dir.Join("path1") + ":" + dir.Join("path2");
        EXPECT_EQ(
            plat::SessionBusLaunchIsFutile(c.address, dir.Join("runtime"), path.c_str(), dir.Join("fixed")),
            c.futile);
    }
}

TEST(SessionBus, SkippingNamesAnAddressThatFailsAtOnce) {
    tk::TempDir dir;
    // Kept as optionals, so a variable that was unset before the test is unset again afterwards.
    const auto saved = plat::GetEnvironment("DBUS_SESSION_BUS_ADDRESS");
    const auto savedPath = plat::GetEnvironment("PATH");
    const auto savedRuntime = plat::GetEnvironment("XDG_RUNTIME_DIR");
    ASSERT_TRUE(plat::SetEnvironment("DBUS_SESSION_BUS_ADDRESS", std::nullopt));
    ASSERT_TRUE(plat::SetEnvironment("XDG_RUNTIME_DIR", dir.Path()));
    ASSERT_TRUE(plat::SetEnvironment("PATH", dir.Path()));
    // Whether the machine has a launcher in its fixed folder decides; with one, nothing is set.
    const bool futile = plat::SessionBusLaunchIsFutile(nullptr, dir.Path(), dir.Path().c_str());
    EXPECT_EQ(plat::SkipFutileSessionBusLaunch(), futile);
    const auto address = plat::GetEnvironment("DBUS_SESSION_BUS_ADDRESS");
    if (futile) {
        ASSERT_TRUE(address.has_value());
        // rfind with position 0 can match only at the start, so this is a prefix check.
        EXPECT_EQ(address->rfind("unix:path=/nonexistent/", 0), 0u);
        // A second call finds the address and leaves it.
        EXPECT_FALSE(plat::SkipFutileSessionBusLaunch());
    } else {
        EXPECT_FALSE(address.has_value());
    }
    plat::SetEnvironment("DBUS_SESSION_BUS_ADDRESS", saved);
    plat::SetEnvironment("PATH", savedPath);
    plat::SetEnvironment("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace
