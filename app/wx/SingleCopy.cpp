#include "app/wx/SingleCopy.h"

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/singlecopy/MachineIdentity.h"
#include "platform/singlecopy/OwnFolder.h"
#include "platform/singlecopy/PrivateSocket.h"
#include "platform/singlecopy/wx/DocumentHandOver.h"
#include "platform/wx/Paths.h"

namespace {

// Whether something of another user's is at path: what they put into a folder while it was
// open to them, which this user may neither replace nor remove.
bool IsAnotherUsers(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

// The socket named after the settings folder's path (see SingleCopy::SettingsPathSocket):
// name and a hash of path, in the first private folder that every copy finds.
std::string SocketForPath(const std::string& path, const std::string& name) {
    const std::vector<std::string> folders = platform::MachineWideFolders();
    if (folders.empty()) return std::string();
    return folders.front() + "/" + name + "-" + platform::ShortHash(path) + ".sock";
}

}  // namespace

struct SingleCopy::Place {
    State state = State::Unavailable;
    // The folder of the lock that this copy holds already.
    bool current = false;
    std::unique_ptr<platform::SingleCopyLock> lock;
    std::unique_ptr<platform::SocketInFolder> socket;
};

SingleCopy::SingleCopy()
    : name("mirovan-control-" + platform::MachineIdentity()),
      settingsPathSocket(SocketForPath(platform::SettingsFolder(), name)) {}

SingleCopy::~SingleCopy() = default;

const std::string& SingleCopy::HandOverSocket() const {
    static const std::string none;
    return socket ? socket->path() : none;
}

SingleCopy::Place SingleCopy::FindPlace() {
    const std::vector<std::string> settingsFolders = platform::SingleCopyFolders();
    folders = settingsFolders;
    const std::vector<std::string> machineWide = platform::MachineWideFolders();
    folders.insert(folders.end(), machineWide.begin(), machineWide.end());
    settingsFolderTrouble.clear();
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        Place place;
        if (lock && lock->HeldIn(folder)) {
            place.state = State::Held;
            place.current = true;
            return place;
        }
        if (i < settingsFolders.size() && platform::CloseOwnFolder(folder))
            std::fprintf(stderr,
                         "mirovan-control: %s could be written into by others; it is closed to "
                         "them now, as the single-copy lock is kept there\n",
                         folder.c_str());
        place.lock = std::make_unique<platform::SingleCopyLock>(folder, name + ".lock");
        place.state = place.lock->Take();
        std::string trouble = place.lock->why();
        if (place.state != State::Unavailable) {
            place.socket = std::make_unique<platform::SocketInFolder>(folder, name + ".sock");
            if (IsAnotherUsers(place.socket->path())) {
                place.state = State::Unavailable;
                trouble = "holds another user's socket";
            }
        }
        if (place.state != State::Unavailable) return place;
        if (i == 0) settingsFolderTrouble = trouble;
    }
    return Place();
}

SingleCopy::Start SingleCopy::Decide(const std::optional<std::string>& fileNamed) {
    const auto deadline = std::chrono::steady_clock::now() + platform::kHandOverTime;
    for (;;) {
        Place place = FindPlace();
        socket = std::move(place.socket);
        lock = std::move(place.lock);
        // Asked even by a process that took the lock: a copy of an earlier version keeps no
        // lock here, a copy whose lock file was removed holds its lock on a file that is gone,
        // and a copy that keeps the lock elsewhere for want of a settings folder that could
        // hold it may not have come back to it yet.
        if (RunningCopyAnswered(fileNamed))
            return handOverStatus ? Start::HandedOver : Start::Refused;
        if (!lock) {
            std::fprintf(stderr,
                         "mirovan-control: not starting, as nothing would keep a second copy "
                         "from running: the settings folder %s %s, and no private folder of "
                         "this user's in /tmp or /run/user can hold the single-copy lock\n",
                         folders.front().c_str(), settingsFolderTrouble.c_str());
            return Start::Refused;
        }
        if (place.state == State::Held) {
            platform::RemoveEarlierLockFile(platform::EarlierLockFilePath());
            SayWhereKept();
            return Start::Run;
        }
        // The holder does not answer yet; where no copy could ever answer, it is not waited for.
        if (!platform::SocketCanBeServed(socket->path()) ||
            std::chrono::steady_clock::now() >= deadline)
            return Start::Refused;
        std::this_thread::sleep_for(platform::kHandOverRetry);
    }
}

bool SingleCopy::Follow(const std::function<void()>& leaving) {
    if (!lock || lock->HeldIn(folders.front())) return false;
    Place place = FindPlace();
    if (place.current || place.state != State::Held) return false;
    leaving();
    socket = std::move(place.socket);
    lock = std::move(place.lock);
    SayWhereKept();
    return true;
}

void SingleCopy::SayWhereKept() const {
    if (lock->folderPath() == folders.front()) return;
    std::fprintf(stderr,
                 "mirovan-control: the single-copy lock and the hand-over socket are kept in %s, "
                 "as the settings folder %s %s\n",
                 lock->folderPath().c_str(), folders.front().c_str(),
                 settingsFolderTrouble.c_str());
}

bool SingleCopy::RunningCopyAnswered(const std::optional<std::string>& fileNamed) {
    std::vector<std::string> sockets;
    if (socket) sockets.push_back(socket->path());
    sockets.push_back(settingsPathSocket);
    for (const std::string& folder : platform::MachineWideFolders())
        if (!lock || folder != lock->folderPath()) sockets.push_back(folder + "/" + name + ".sock");
    sockets.push_back(platform::EarlierHandOverSocket());
    for (const std::string& at : sockets) {
        if (!fileNamed) {
            if (platform::RunningCopyListens(at)) return true;
        } else if (const platform::HandOver handOver =
                       platform::HandDocumentToRunningCopy(at, *fileNamed);
                   handOver != platform::HandOver::NoCopy) {
            handOverStatus = handOver == platform::HandOver::Taken ? 0 : 1;
            return true;
        }
    }
    return false;
}
