/*
 * Tests of the platform paths, the updater launcher and the sleep notifier. The path functions
 * read HOME, XDG_CONFIG_HOME and PATH on each call, so ScopedEnv and ScratchFolder undo what a
 * test changes in the environment and in /tmp. The root test is skipped unless the tests run as
 * root. The executable tests expect the test program to be app_tests, in a folder named app.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

#include "platform/wx/Launcher.h"
#include "platform/wx/Paths.h"
#include "platform/wx/SleepNotifier.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
  public:
    // The old value is copied into saved because setenv may invalidate the pointer that getenv
    // gave; a null value unsets the variable for the test.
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
    // Only the pointer is kept, so name must outlive the object, as the string literals passed
    // here do.
    const char* name;
    std::string saved;
    bool hadValue = false;
};

// A fresh folder in /tmp, removed with everything in it however the test ends.
struct ScratchFolder {
    // 30 characters plus the terminating NUL, filled in by mkdtemp; path is initialised after
    // name, in declaration order, and is /nonexistent when mkdtemp fails.
    char name[31] = "/tmp/mirovan-paths-test-XXXXXX";
    const std::string path = mkdtemp(name) ? name : "/nonexistent";
    ~ScratchFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// The value of an environment variable, "(unset)" when it has none.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

}  // namespace

TEST(Paths, DefaultSettingsFollowTheXdgRule) {
    const std::string tail = "/example.kestrovel.MirovanControlLE/Settings.mvle";
    ScopedEnv home("HOME", "/home/someone");
    {
        // The trailing "/" is dropped before the settings folder's name is appended.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/config/");
        EXPECT_EQ(platform::DefaultSettingsPath(), "/srv/config" + tail);
    }
    // An empty and a relative XDG_CONFIG_HOME are both passed over for HOME's .config.
    for (const char* ignored : {"", "relative/config"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(platform::DefaultSettingsPath(), "/home/someone/.config" + tail) << ignored;
    }
    ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::DefaultSettingsPath(), "/home/someone/.config" + tail);
}

TEST(Paths, RootTakesItsOwnFoldersWhereTheEnvironmentNamesAnotherUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "only root could write into another user's folder";
    ScratchFolder scratch;
    // As sudo -E leaves them: another user's folders, where folders are still to be made, one
    // that root made there, which is still in their home, and one of root's in root's folders.
    const std::string theirs = scratch.path + "/theirs", byRoot = theirs + "/by-root";
    const std::string rootsOwn = scratch.path + "/roots-own";
    for (const std::string& folder : {theirs, byRoot, rootsOwn})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    // XAUTHORITY starts unset, so it is set to the old HOME's .Xauthority; XDG_STATE_HOME stays
    // unset throughout.
    ScopedEnv home("HOME", theirs.c_str()), xauthority("XAUTHORITY", nullptr),
        config("XDG_CONFIG_HOME", (byRoot + "/config").c_str()),
        data("XDG_DATA_HOME", (theirs + "/data").c_str()),
        cache("XDG_CACHE_HOME", (rootsOwn + "/cache").c_str()), state("XDG_STATE_HOME", nullptr),
        runtime("XDG_RUNTIME_DIR", theirs.c_str());
    const std::string name = "/example.kestrovel.MirovanControlLE";
    const std::string own = getpwuid(0)->pw_dir;
    // The settings folder that the environment named before, under byRoot, is returned as the one
    // passed over.
    EXPECT_EQ(platform::TakeRootsOwnFolders(), byRoot + "/config" + name);
    EXPECT_EQ(platform::SettingsFolder(), own + "/.config" + name);
    EXPECT_EQ(Variable("XAUTHORITY"), theirs + "/.Xauthority");
    for (const char* unset : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        EXPECT_EQ(Variable(unset), "(unset)") << unset;
    // The cache lies under rootsOwn, which is root's all the way up, so it is kept.
    EXPECT_EQ(Variable("XDG_CACHE_HOME"), rootsOwn + "/cache");
    EXPECT_EQ(platform::TakeRootsOwnFolders(), "");  // root's own already
}

TEST(Paths, UpdaterLiesBesideTheExecutable) {
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    // The test executable must be app_tests in that folder.
    EXPECT_EQ(access((folder + "/app_tests").c_str(), X_OK), 0);
    EXPECT_EQ(platform::FirmwareUpdaterPath(), folder + "/FirmwareUpdate.app");
}

TEST(Paths, WithoutProcTheExecutableIsFoundAsTheShellFoundIt) {
    const std::string folder = platform::ExecutableFolder();
    const std::string self = folder + "/app_tests";
    // The empty entry between the colons stands for the start folder, "/", which lacks app_tests,
    // so the last entry finds it.
    EXPECT_EQ(platform::ExecutableNamedBy("app_tests", "/", "/nonexistent::" + folder), self);
    EXPECT_EQ(platform::ExecutableNamedBy("app_tests", folder, "/nonexistent::/bin"), self);
    // A name holding "/" is taken against the start folder, not the search path; the ".." leads
    // back only because the folder's own name is app.
    EXPECT_EQ(platform::ExecutableNamedBy("../app/app_tests", folder, ""), self);
    EXPECT_EQ(platform::ExecutableNamedBy("app_tests", "/", "/nonexistent"), "");
    // "./" holds a "/", so the search path is not used even though it names the folder.
    EXPECT_EQ(platform::ExecutableNamedBy("./no_such_program", folder, folder), "");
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
    // true, a sleep about to begin, runs the hook; false, a wake, leaves the count at 1.
    notifier.PrepareForSleep(true);
    EXPECT_EQ(sleeps, 1);
    notifier.PrepareForSleep(false);
    EXPECT_EQ(sleeps, 1);
}
