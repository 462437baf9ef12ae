#pragma once
// Whether this process is the one copy of the program that runs for this user on this machine.
// A process started while another copy runs hands the file it was given to that copy, as the
// desktop expects, and ends.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/singlecopy/SingleCopyLock.h"
#include "platform/singlecopy/SocketInFolder.h"

class SingleCopy {
  public:
    enum class Start {
        Run,         // this process is the running copy: no copy answers, and it holds the lock
        HandedOver,  // the file named went to the running copy; HandOverStatus says how
        Refused,     // another copy runs: no file was named, or that copy does not answer; or
                     // no folder at all can hold the lock (which standard error says)
    };

    // The lock and the socket are named for this machine, so that each machine that shares
    // the folder runs its own copy.
    SingleCopy();
    ~SingleCopy();

    // Decides at start-up. fileNamed is the file named on the command line, if any. The lock
    // and the socket are kept in the first of the single-copy folders (see
    // platform::SingleCopyFolders) that can hold the lock, else in a private folder of the
    // user's that every copy on this machine finds (see platform::MachineWideFolders); the
    // running copy says on standard error where, when it is not the settings folder. A copy
    // that answers on a hand-over socket there, or where the copy of the version before this
    // one listened, is the running copy, whether or not this process could take the lock. A
    // copy that holds the lock and does not answer is starting, or ending, or it never
    // listened: it is asked again until the hand-over's deadline, and should it end meanwhile,
    // this process takes the lock and runs in its place. Where no copy could ever answer on
    // the socket, it is not waited for.
    Start Decide(const std::optional<std::string>& fileNamed);

    // After Start::HandedOver, the exit status: 0 when the running copy took the file, 1 when
    // it refused it or did not answer (which standard error says). Nothing otherwise.
    std::optional<int> HandOverStatus() const { return handOverStatus; }

    // The hand-over socket that the running copy serves, reached while this object lives;
    // empty when there is none.
    const std::string& HandOverSocket() const;
    // A second one that the running copy serves, named after the settings folder's path in a
    // private folder that every copy on this machine finds, so that a start finds the copy
    // also while the folder at that path is being renamed, removed or replaced, before the
    // lock follows it; empty when there is no such folder.
    const std::string& SettingsPathSocket() const { return settingsPathSocket; }

    // In the running copy, now and then: where the settings folder's path no longer names the
    // folder that holds the lock (it was renamed, removed or replaced) or the lock is kept
    // elsewhere for want of a settings folder that can hold it, the lock and the socket are
    // taken again in the best folder that can hold them now, made anew where it is gone, so
    // that a later start finds this copy. Costs one stat while the settings folder holds the
    // lock. True when
    // they moved: leaving was called before the old socket went, and HandOverSocket is
    // another.
    bool Follow(const std::function<void()>& leaving);

  private:
    using State = platform::SingleCopyLock::State;
    struct Place;

    // Takes the lock in the first folder that can hold it: the lock and its socket there,
    // held by this process or by another copy; no lock where no folder can hold it. Stops at
    // the folder that already holds this copy's lock, if any. Sets folders.
    Place FindPlace();
    // Whether a running copy answered: it took or refused fileNamed, or, without a file, it
    // listens. Asked where this copy's socket lies, at the settings path's socket, in the
    // private folders every copy finds, and where the copy of the version before this one
    // listened.
    bool RunningCopyAnswered(const std::optional<std::string>& fileNamed);
    // For each folder that the running copy comes to keep the lock in: where, when it is not
    // the settings folder, and why.
    void SayWhereKept() const;

    // "mirovan-control-" and the machine's identity: the lock's and the socket's name.
    const std::string name;
    // The folders that may hold the lock, best first; the first is the settings folder.
    std::vector<std::string> folders;
    std::unique_ptr<platform::SingleCopyLock> lock;
    std::unique_ptr<platform::SocketInFolder> socket;
    // Why the settings folder cannot hold the lock, when it cannot.
    std::string settingsFolderTrouble;
    const std::string settingsPathSocket;
    std::optional<int> handOverStatus;
};
