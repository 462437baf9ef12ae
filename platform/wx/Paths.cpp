#include "platform/wx/Paths.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>


// The names here are taken from the system as bytes. The toolkit's own copies of them are
// decoded with the locale's conversion, which outside UTF-8 locales turns a folder name that
// is not ASCII into another one (or drops it).

namespace platform {

namespace {

// What comes before the last "/" of an absolute path: its folder without a trailing "/", so
// "" for a file at the root. Names are appended to it with their own "/".
std::string BeforeLastSlash(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// How the program was started, for finding it where /proc is missing.
std::string sProgramArgument;
std::string sStartFolder;

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

// path made absolute, with "." and ".." and links resolved; "" when it cannot be.
std::string Resolved(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string absolute(resolved);
    std::free(resolved);
    return absolute;
}

// The home folder that the user's account names, whatever the environment says.
std::string AccountHomeFolder() {
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && home[0] ? home : AccountHomeFolder();
}

const char kSettingsFolderName[] = "/example.kestrovel.MirovanControlLE";

// Variables that name folders of a user's own files besides HOME; unset, they follow HOME.
const char* const kUserFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                            "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};

// Whether path, or where it is missing the nearest folder above it that exists (the folder in
// which a save to path would make what is missing), lies wholly in root's folders: that one and
// every folder above it, with links resolved, are root's. A folder of root's inside another
// user's home is theirs to rename or replace, and is no place for root's files.
bool AllRoots(std::string path) {
    char* resolved = nullptr;
    while (!(resolved = ::realpath(path.c_str(), nullptr))) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/") return false;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    std::string folder(resolved);
    std::free(resolved);
    for (;;) {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || st.st_uid != 0) return false;
        if (folder == "/") return true;
        const size_t slash = folder.find_last_of('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
}

// Whether variable is set to a folder that is not wholly root's (see AllRoots).
bool NamesAnotherUsersFolder(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] && !AllRoots(value);
}

}  // namespace

bool IsNonFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void NoteProgramStart(const char* argument) {
    sProgramArgument = argument ? argument : "";
    char* folder = ::getcwd(nullptr, 0);
    sStartFolder = folder ? folder : "";
    std::free(folder);
}

std::string ExecutableNamedBy(const std::string& argument, const std::string& startFolder,
                              const std::string& searchPath) {
    if (argument.empty()) return std::string();
    if (argument.find('/') != std::string::npos) {
        const std::string path = argument[0] == '/' ? argument : startFolder + "/" + argument;
        return IsExecutableFile(path) ? Resolved(path) : std::string();
    }
    // As the shell searched: each folder in turn, an empty entry standing for the start folder.
    size_t begin = 0;
    for (;;) {
        const size_t end = std::min(searchPath.find(':', begin), searchPath.size());
        const std::string folder = searchPath.substr(begin, end - begin);
        const std::string path = (folder.empty() ? startFolder : folder) + "/" + argument;
        if (IsExecutableFile(path)) return Resolved(path);
        if (end == searchPath.size()) return std::string();
        begin = end + 1;
    }
}

std::string ExecutableFolder() {
    // The kernel's name of the running executable: absolute, with links resolved. A file
    // replaced while it runs gets " (deleted)" after its name, which leaves its folder as it
    // was. Without /proc (a chroot, container or sandbox) the name the program was started
    // by is looked up as the shell did.
    char exe[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe);
    if (length > 0 && static_cast<size_t>(length) < sizeof exe)
        return BeforeLastSlash(std::string(exe, static_cast<size_t>(length)));
    const char* searchPath = std::getenv("PATH");
    return BeforeLastSlash(
        ExecutableNamedBy(sProgramArgument, sStartFolder, searchPath ? searchPath : ""));
}

std::string ResourceArchivePath() {
    const std::string folder = ExecutableFolder();
    const std::string beside = folder + "/ProjectResources.res";
    if (IsRegularFile(beside)) return beside;
    // The folder has no "." or ".." in it, so its parent is its name less the last part.
    const std::string shared =
        BeforeLastSlash(folder) + "/share/mirovan-control/ProjectResources.res";
    return IsRegularFile(shared) ? shared : std::string();
}

std::string SettingsFolder() {
    // The XDG rule: only an absolute XDG_CONFIG_HOME counts.
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        config = HomeFolder() + "/.config";
    }
    while (config.size() > 1 && config.back() == '/') config.pop_back();
    return config + kSettingsFolderName;
}

std::string TakeRootsOwnFolders() {
    if (::geteuid() != 0) return std::string();
    const std::string named = SettingsFolder();
    if (NamesAnotherUsersFolder("HOME")) {
        // The display is still reached with the X authority that it would have found there.
        ::setenv("XAUTHORITY", (HomeFolder() + "/.Xauthority").c_str(), 0);
        ::setenv("HOME", AccountHomeFolder().c_str(), 1);
    }
    for (const char* variable : kUserFolderVariables)
        if (NamesAnotherUsersFolder(variable)) ::unsetenv(variable);
    return named == SettingsFolder() ? std::string() : named;
}

std::string DefaultSettingsPath() {
    return SettingsFolder() + "/Settings.mvle";
}

std::vector<std::string> SingleCopyFolders() {
    std::vector<std::string> folders = {SettingsFolder()};
    const std::string account = AccountHomeFolder() + "/.config" + kSettingsFolderName;
    if (account != folders.front()) folders.push_back(account);
    return folders;
}

std::string EarlierLockFilePath() {
    const passwd* user = ::getpwuid(::getuid());
    if (!user || !user->pw_name) return std::string();
    return HomeFolder() + "/MirovanControlLE-" + user->pw_name + ".lock";
}

std::string FirmwareUpdaterPath() {
    return ExecutableFolder() + "/FirmwareUpdate.app";
}

}  // namespace platform
