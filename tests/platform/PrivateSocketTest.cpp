#include "platform/singlecopy/PrivateSocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/singlecopy/MachineIdentity.h"
#include "platform/singlecopy/OwnFolder.h"
#include "platform/singlecopy/SingleCopyLock.h"
#include "platform/singlecopy/SocketInFolder.h"

namespace {

using namespace platform;

const char kLockName[] = "mirovan-control.lock";

// A fresh folder of this test process, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        char name[] = "/tmp/mirovan-private-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

// Sets XDG_RUNTIME_DIR for one test and puts the old value back.
class RuntimeVariable {
  public:
    explicit RuntimeVariable(const char* value) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            saved = old;
            hadValue = true;
        }
        value ? ::setenv("XDG_RUNTIME_DIR", value, 1) : ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeVariable() {
        hadValue ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    }

  private:
    std::string saved;
    bool hadValue = false;
};

int BoundSocket(const std::string& path, bool listening) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd, 1), 0);
    }
    return fd;
}

TEST(PrivateRuntimeFolder, OnlyAFolderThatNobodyElseCanEnterIsUsed) {
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path.c_str(), 0700), 0);
    {
        RuntimeVariable runtime((scratch.path + "/").c_str());
        EXPECT_EQ(PrivateRuntimeFolder(), scratch.path);
    }
    {
        // A runtime folder that the group may enter is not trusted, nor is a link to one.
        ASSERT_EQ(::chmod(scratch.path.c_str(), 0750), 0);
        RuntimeVariable runtime(scratch.path.c_str());
        EXPECT_EQ(PrivateRuntimeFolder(), "");
        ASSERT_EQ(::chmod(scratch.path.c_str(), 0700), 0);
        const std::string link = scratch.path + "-link";
        ASSERT_EQ(::symlink(scratch.path.c_str(), link.c_str()), 0);
        EXPECT_FALSE(IsPrivateFolder(link));
        ::unlink(link.c_str());
    }
    EXPECT_FALSE(IsPrivateFolder(scratch.path + "/missing"));
    EXPECT_FALSE(IsPrivateFolder(""));
}

TEST(PrivateRuntimeFolder, WithoutARuntimeFolderThePrivateOneInTmpIsUsed) {
    const std::string tmp = "/tmp/mirovan-control-" + std::to_string(::getuid());
    ::mkdir(tmp.c_str(), 0700);
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/run"}) {
        RuntimeVariable runtime(unusable);
        EXPECT_EQ(PrivateRuntimeFolder(), tmp);
    }
}

TEST(ProbeSocket, TellsALiveServerFromACrashedOneAndFromStrangers) {
    ScratchFolder scratch;
    const std::string path = scratch.path + "/s.sock";
    EXPECT_EQ(ProbeSocket(path), SocketProbe::Missing);

    int listening = BoundSocket(path, true);
    // A server that takes no clients (stopped or hung) fills its queue and still answers.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ProbeSocket(path), SocketProbe::Answers) << i;
    ::close(listening);  // the file stays behind, as after a crash
    EXPECT_EQ(ProbeSocket(path), SocketProbe::Stale);
    EXPECT_TRUE(SocketCanBeServed(path));  // a new server replaces it
    ::unlink(path.c_str());

    int bound = BoundSocket(path, false);  // bound but never listening
    EXPECT_EQ(ProbeSocket(path), SocketProbe::Stale);
    ::close(bound);
    ::unlink(path.c_str());

    std::ofstream(path) << "not a socket";
    EXPECT_EQ(ProbeSocket(path), SocketProbe::Foreign);
    EXPECT_EQ(ProbeSocket(""), SocketProbe::Foreign);
    EXPECT_EQ(ProbeSocket("/" + std::string(200, 'x')), SocketProbe::Foreign);
    EXPECT_FALSE(SocketCanBeServed(path));
    EXPECT_FALSE(SocketCanBeServed(scratch.path + "/" + std::string(120, 'x')));
}

TEST(SocketInFolder, ReachesItsSocketWhateverTheLengthOfTheFolderPath) {
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path.c_str(), 0700), 0);
    const std::string folder =
        scratch.path + "/" + std::string(100, 'a') + "/" + std::string(100, 'b');
    const std::string other = scratch.path + "/other";
    RuntimeVariable runtime(scratch.path.c_str());
    // Through /proc the socket lies in the folder; without /proc, in the runtime folder, where
    // the copies that share the folder meet and those of another folder do not.
    for (const char* descriptors : {"/proc/self/fd", "/nonexistent"}) {
        SocketInFolder server(folder, "s.sock", descriptors), client(folder, "s.sock", descriptors);
        ASSERT_FALSE(server.path().empty()) << descriptors;
        const int fd = BoundSocket(server.path(), true);
        EXPECT_EQ(ProbeSocket(client.path()), SocketProbe::Answers) << descriptors;
        EXPECT_EQ(ProbeSocket(SocketInFolder(other, "s.sock", descriptors).path()),
                  SocketProbe::Missing);
        ::close(fd);
    }
    struct stat st;
    EXPECT_EQ(::lstat((folder + "/s.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST(SingleCopyLock, OneHolderAtATimeWhateverALeftoverFileHolds) {
    using State = SingleCopyLock::State;
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path.c_str(), 0700), 0);
    // A file left behind, made read-only: only a live holder counts.
    const std::string file = scratch.path + "/mirovan-control.lock";
    std::ofstream(file) << "rubbish";
    ASSERT_EQ(::chmod(file.c_str(), 0400), 0);

    // A holder killed without a chance to clean up frees the lock at once.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        SingleCopyLock lock(scratch.path, kLockName);
        const char taken = lock.Take() == State::Held;
        (void)!::write(ready[1], &taken, 1);
        ::pause();
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    EXPECT_TRUE(taken);
    SingleCopyLock second(scratch.path, kLockName);
    EXPECT_EQ(second.Take(), State::HeldByAnother);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    {
        SingleCopyLock first(scratch.path, kLockName);
        ASSERT_EQ(first.Take(), State::Held);
        EXPECT_EQ(second.Take(), State::HeldByAnother);
    }
    EXPECT_EQ(second.Take(), State::Held);
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);  // never removed
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(SingleCopyLock, NoLockIsTakenWhereAnotherUserCouldHaveMadeOrReplacedIt) {
    using State = SingleCopyLock::State;
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path.c_str(), 0700), 0);
    // A folder that is missing is made inside a folder of this user's.
    EXPECT_EQ(SingleCopyLock(scratch.path + "/config/settings", kLockName).Take(), State::Held);
    // A folder that the group may write into, something else in place of the folder, or a
    // link in place of the lock file.
    const std::string shared = scratch.path + "/config", linked = shared + "/settings";
    const std::string lockFile = linked + "/mirovan-control.lock";
    ASSERT_EQ(::chmod(shared.c_str(), 0770), 0);
    ASSERT_EQ(::unlink(lockFile.c_str()), 0);
    ASSERT_EQ(::symlink((shared + "/lock").c_str(), lockFile.c_str()), 0);
    for (const std::string& unusable :
         {shared, linked, lockFile, std::string("relative"), std::string()})
        EXPECT_EQ(SingleCopyLock(unusable, kLockName).Take(), State::Unavailable) << unusable;
    EXPECT_EQ(::access((shared + "/lock").c_str(), F_OK), -1);
    if (::geteuid() != 0) return;
    // Another user's folder is neither used nor written into, to make a folder inside it.
    const std::string theirs = scratch.path + "/theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(SingleCopyLock(theirs, kLockName).Take(), State::Unavailable);
    EXPECT_EQ(SingleCopyLock(theirs + "/settings", kLockName).Take(), State::Unavailable);
    EXPECT_EQ(::rmdir(theirs.c_str()), 0);  // still empty
}

TEST(SingleCopyLock, AFolderOpenToOthersIsClosedAndAnyOtherTroubleIsNamed) {
    using State = SingleCopyLock::State;
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path.c_str(), 0711), 0);
    // As a umask of 002 or a restored backup leaves the program's folder: closed to the group
    // and others alone, it holds the lock.
    const std::string folder = scratch.path + "/settings";
    for (mode_t open : {0775, 0770, 0757}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), open), 0);
        EXPECT_TRUE(CloseOwnFolder(folder)) << std::oct << open;
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, open & ~022) << std::oct << open;
        EXPECT_EQ(SingleCopyLock(folder, kLockName).Take(), State::Held) << std::oct << open;
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    if (::geteuid() != 0) return;
    // Another user's lock file, put there while the folder was open to them, is never locked;
    // their folder is never closed; a folder that cannot be written says so.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string planted = folder + "/" + kLockName;
    std::ofstream(planted) << "";
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    SingleCopyLock theirs(folder, kLockName);
    EXPECT_EQ(theirs.Take(), State::Unavailable);
    EXPECT_EQ(theirs.why(), "holds another user's lock file");
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string readOnly = scratch.path + "/read-only";
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0500), 0);
    ASSERT_EQ(::chown(readOnly.c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
        SingleCopyLock lock(readOnly, kLockName);
        _exit(lock.Take() == State::Unavailable &&
                      lock.why() == "cannot hold the lock file (Permission denied)" &&
                      !CloseOwnFolder(folder)
                  ? 0
                  : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(SingleCopyLock, KnowsWhetherAPathStillNamesTheFolderItIsHeldIn) {
    using State = SingleCopyLock::State;
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path.c_str(), 0700), 0);
    const std::string folder = scratch.path + "/settings", moved = folder + ".old";
    SingleCopyLock lock(folder, kLockName);
    ASSERT_EQ(lock.Take(), State::Held);
    EXPECT_TRUE(lock.HeldIn(folder));
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    EXPECT_FALSE(lock.HeldIn(folder));
    EXPECT_TRUE(lock.HeldIn(moved));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(lock.HeldIn(folder));
    std::system(("rm -rf '" + moved + "'").c_str());
    EXPECT_FALSE(lock.HeldIn(moved));
}

TEST(SingleCopyLock, TheEarlierLockFileGoesOnceNoCopyOfAnEarlierVersionHoldsIt) {
    ScratchFolder scratch;
    const std::string file = scratch.path + "/MirovanControlLE-user.lock";
    const auto write = [&](const std::string& bytes) { std::ofstream(file) << bytes; };
    // As earlier versions left it, naming a live process but locked by none.
    write(std::to_string(::getppid()) + '\0');
    RemoveEarlierLockFile(file);
    EXPECT_EQ(::access(file.c_str(), F_OK), -1);

    // Locked, as by a copy that runs: kept.
    write(std::to_string(::getpid()) + '\0');
    const int held = ::open(file.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    RemoveEarlierLockFile(file);
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);
    ::close(held);

    // Not the program's own: another content, or a link.
    write("notes");
    RemoveEarlierLockFile(file);
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);
    const std::string link = scratch.path + "/link.lock";
    write("1234");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    RemoveEarlierLockFile(link);
    EXPECT_EQ(::access(link.c_str(), F_OK), 0);
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    RemoveEarlierLockFile(file);
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);
}

TEST(MachineIdentity, EachMachineHasItsOwnHashWhichStaysWhileItRuns) {
    ScratchFolder scratch;
    const std::string boot = scratch.path + "/boot_id", otherBoot = scratch.path + "/other";
    std::ofstream(boot) << "6fd5a44b-35f4-4ad4-a9b9-6b9be13e1fe9\n";
    std::ofstream(otherBoot) << "0c1e2d3f-35f4-4ad4-a9b9-6b9be13e1fe9\n";
    const auto identity = [&](const std::string& content, const std::string& bootId) {
        std::ofstream(scratch.path + "/id") << content;
        return MachineIdentity(scratch.path + "/id", bootId);
    };
    const std::string one = identity("0123456789abcdef0123456789abcdef\n", boot);
    EXPECT_EQ(one.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(one, "0123456789abcdef0123456789abcdef");  // the id itself is never shown
    EXPECT_NE(identity("fedcba9876543210fedcba9876543210", boot), one);
    EXPECT_EQ(identity("0123456789abcdef0123456789abcdef\n", otherBoot), one);
    // Without a machine id the boot's id stands in, whatever the host is called meanwhile.
    const std::string booted = identity("", boot);
    EXPECT_NE(booted, one);
    EXPECT_NE(identity("", otherBoot), booted);
    for (const char* none : {"uninitialized\n", "00000000000000000000000000000000\n"})
        EXPECT_EQ(identity(none, boot), booted) << none;
    if (::geteuid() != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWUTS) != 0) _exit(2);
        for (const char* host : {"first-name", "second-name"})
            if (::sethostname(host, std::strlen(host)) != 0 ||
                MachineIdentity(scratch.path + "/missing", boot) != booted)
                _exit(1);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
