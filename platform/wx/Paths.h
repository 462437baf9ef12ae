#pragma once
// Where the program finds its own files and keeps the user's: the resource archive, the
// default settings file, the single-copy lock and the firmware updater.

#include <string>
#include <vector>

namespace platform {

// Whether something that is not a folder is at path, links followed: a file that a save to
// path would replace.
bool IsNonFolder(const std::string& path);

// Keeps how the program was started: argument is argv[0], and the start folder is the
// current one. main calls this first; ExecutableFolder needs it where /proc is missing.
void NoteProgramStart(const char* argument);

// The folder that holds the running executable, without a trailing "/"; "" when it cannot be
// found.
std::string ExecutableFolder();

// The executable file that a program started by argument is, absolute and with links
// resolved: argument taken against startFolder when it holds a "/", else looked up in the
// folders of searchPath (as PATH lists them). "" when there is none.
std::string ExecutableNamedBy(const std::string& argument, const std::string& startFolder,
                              const std::string& searchPath);

// "ProjectResources.res" beside the executable when it is there, else in
// <prefix>/share/mirovan-control/ (the executable lying in <prefix>/bin); "" when neither
// exists.
std::string ResourceArchivePath();

// $XDG_CONFIG_HOME/example.kestrovel.MirovanControlLE, ~/.config standing in for an unset,
// empty or relative XDG_CONFIG_HOME.
std::string SettingsFolder();

// Root may write anywhere, and what it makes in another user's folder, that user can neither
// replace nor, when it is a folder with something in it, remove: a settings folder of root's in
// their .config, or a .local/share of root's where the toolkit lists recent files, locks them
// and their other programs out. Yet root, started by sudo -E, keeps the environment of the user
// who started it. So main calls this first, before the toolkit reads the environment: as root,
// HOME becomes root's own home (from the password database) where it names another user's
// folder, and the XDG folders that are not root's are unset, so that they follow HOME. A
// folder counts as root's only where it and every folder above it are root's. Gives
// the settings folder passed over, for saying so; empty when none was.
std::string TakeRootsOwnFolders();

// "Settings.mvle" in SettingsFolder().
std::string DefaultSettingsPath();

// The settings folders that may hold the single-copy lock and the hand-over socket, best
// first: the settings folder, so that the copies that share a settings file find each other,
// whatever else their environments hold; then the settings folder that the user's account
// gives, whatever HOME and XDG_CONFIG_HOME say (they may name another user's folder, as a
// command run for another user may leave them), where it is another.
std::vector<std::string> SingleCopyFolders();

// The lock file of earlier versions: "MirovanControlLE-<user name>.lock" in the home folder.
std::string EarlierLockFilePath();

// "FirmwareUpdate.app" in the executable's folder, as an absolute path.
std::string FirmwareUpdaterPath();

}  // namespace platform
