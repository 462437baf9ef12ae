#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/singlecopy/wx/MachineIdentity.h"
#include "platform/wx/Launcher.h"
#include "platform/wx/Paths.h"
#include "platform/wx/SleepNotifier.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) saved = old, hadValue = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadValue)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }

  private:
    const char* name;
    std::string saved;
    bool hadValue = false;
};

}  // namespace

TEST(Paths, DefaultSettingsFollowTheXdgRule) {
    const std::string tail = "/example.kestrovel.MirovanControlLE/Settings.mvle";
    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/config/");
        EXPECT_EQ(platform::DefaultSettingsPath(), "/srv/config" + tail);
    }
    for (const char* ignored : {"", "relative/config"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(platform::DefaultSettingsPath(), "/home/someone/.config" + tail) << ignored;
    }
    ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::DefaultSettingsPath(), "/home/someone/.config" + tail);
}

TEST(Paths, RootTakesItsOwnFoldersWhereTheEnvironmentNamesAnotherUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "only root could write into another user's folder";
    char scratch[] = "/tmp/mirovan-root-test-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    // As sudo -E leaves them: another user's folders, where folders are still to be made, and
    // one that root made there, which root may go on using.
    const std::string theirs = std::string(scratch) + "/theirs", byRoot = theirs + "/by-root";
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(byRoot.c_str(), 0755), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ScopedEnv home("HOME", theirs.c_str()), xauthority("XAUTHORITY", nullptr),
        config("XDG_CONFIG_HOME", nullptr), data("XDG_DATA_HOME", (theirs + "/data").c_str()),
        cache("XDG_CACHE_HOME", (byRoot + "/cache").c_str()), state("XDG_STATE_HOME", nullptr),
        runtime("XDG_RUNTIME_DIR", theirs.c_str());
    const std::string name = "/.config/example.kestrovel.MirovanControlLE";
    const std::string own = getpwuid(0)->pw_dir;
    EXPECT_EQ(platform::TakeRootsOwnFolders(), theirs + name);
    EXPECT_EQ(platform::SettingsFolder(), own + name);
    EXPECT_EQ(getenv("XAUTHORITY"), theirs + "/.Xauthority");
    EXPECT_EQ(getenv("XDG_DATA_HOME"), nullptr);
    EXPECT_EQ(getenv("XDG_RUNTIME_DIR"), nullptr);
    EXPECT_EQ(getenv("XDG_CACHE_HOME"), byRoot + "/cache");
    EXPECT_EQ(platform::TakeRootsOwnFolders(), "");  // root's own already
    std::system(("rm -rf " + std::string(scratch)).c_str());
}

TEST(Paths, UpdaterLiesBesideTheExecutable) {
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    EXPECT_EQ(access((folder + "/app_tests").c_str(), X_OK), 0);
    EXPECT_EQ(platform::FirmwareUpdaterPath(), folder + "/FirmwareUpdate.app");
}

TEST(Paths, WithoutProcTheExecutableIsFoundAsTheShellFoundIt) {
    const std::string folder = platform::ExecutableFolder();
    const std::string self = folder + "/app_tests";
    EXPECT_EQ(platform::ExecutableNamedBy("app_tests", "/", "/nonexistent::" + folder), self);
    EXPECT_EQ(platform::ExecutableNamedBy("app_tests", folder, "/nonexistent::/bin"), self);
    EXPECT_EQ(platform::ExecutableNamedBy("../app/app_tests", folder, ""), self);
    EXPECT_EQ(platform::ExecutableNamedBy("app_tests", "/", "/nonexistent"), "");
    EXPECT_EQ(platform::ExecutableNamedBy("./no_such_program", folder, folder), "");
}

TEST(MachineIdentity, EachMachineIdHasItsOwnHashAndTheHostNameStandsInWhereThereIsNone) {
    char folder[] = "/tmp/mirovan-machine-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const auto identity = [&](const std::string& content) {
        std::ofstream(std::string(folder) + "/id") << content;
        return platform::MachineIdentity(std::string(folder) + "/id");
    };
    const std::string one = identity("0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(one.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(one, "0123456789abcdef0123456789abcdef");  // the id itself is never shown
    EXPECT_NE(identity("fedcba9876543210fedcba9876543210"), one);
    const std::string host = platform::MachineIdentity(std::string(folder) + "/missing");
    EXPECT_NE(host, one);
    for (const char* none : {"", "uninitialized\n", "00000000000000000000000000000000\n"})
        EXPECT_EQ(identity(none), host) << none;
    std::system(("rm -rf " + std::string(folder)).c_str());
}

TEST(Launcher, OpensNothingWithoutAnAbsoluteExistingUpdater) {
    EXPECT_FALSE(platform::LaunchUpdater(""));
    EXPECT_FALSE(platform::LaunchUpdater("FirmwareUpdate.app"));
    EXPECT_FALSE(platform::LaunchUpdater("/nonexistent/folder/FirmwareUpdate.app"));
}

TEST(SleepNotifier, SleepClosesFirstAndWakingDoesNothing) {
    // Without a system bus (as here) nothing is watched, but the hook still works.
    ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    int sleeps = 0;
    platform::SleepNotifier notifier([&] { ++sleeps; });
    EXPECT_FALSE(notifier.Watching());
    EXPECT_FALSE(notifier.HoldsInhibitor());
    notifier.PrepareForSleep(true);
    EXPECT_EQ(sleeps, 1);
    notifier.PrepareForSleep(false);
    EXPECT_EQ(sleeps, 1);
}
