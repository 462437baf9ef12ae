/*
 * Tests of MixFiles, the mix file format and MixSavePath, run against the device fixture. Each
 * test sets parameters through the wrapper, saves or loads files in a fresh temporary folder, and
 * checks three things: parameter values, the user messages that RecordingMessages keeps, and the
 * register writes the fixture collects. Tests call TakeWrites before a step so that what they
 * check afterwards is that step's writes alone. Some steps run in a child process, as an
 * unprivileged user or behind a read-only mount, and their outcome comes back as the child's exit
 * status.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "app/DevicePanels.h"
#include "app/FileStore.h"
#include "app/MixFile.h"
#include "app/MixFiles.h"
#include "app/ParameterActions.h"
#include "app/ParameterIndex.h"
#include "app/ProjectPlug.h"
#include "app/UserMessages.h"
#include "tests/app/DeviceFixture.h"
#include "tests/app/UnprivilegedChild.h"

namespace {

// Keeps every error text in order instead of showing it, so tests can compare the exact messages
// and count them.
class RecordingMessages : public UserMessages {
  public:
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

class MixFilesTest : public DeviceFixture {
  protected:
    // The device is opened before ParameterActions and MixFiles are built on its wrapper; the
    // callback given to MixFiles has actions resend the device settings.
    void SetUp() override {
        DeviceFixture::SetUp();
        OpenDevice();
        // mkdtemp fills in the X's in place, so pattern must be a writable array; a failed ASSERT
        // here ends SetUp, and gtest then skips the test body.
        char pattern[] = "/tmp/mirovan-mixfiles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        actions = std::make_unique<ParameterActions>(wrapper.get(), nullptr);
        files = std::make_unique<MixFiles>(wrapper.get(), &messages,
                                           [this] { actions->ResendDeviceSettings(); });
    }
    void TearDown() override {
        // Removes the scratch folder and all it holds, links and files made by the child processes
        // included.
        std::system(("rm -rf '" + folder + "'").c_str());
        DeviceFixture::TearDown();
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // Puts raw, possibly damaged bytes on disk through ReplaceFile, without MixFiles, so Load sees
    // exactly what a test built.
    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(ReplaceFile(path, bytes), WriteResult::Ok);
    }

    // A snapshot of every parameter's value in index order, for comparing before and after a step.
    std::vector<float> AllValues() {
        std::vector<float> v;
        for (int i = 0; i < kMirovanParameterCount; ++i) v.push_back(Value(i));
        return v;
    }

    std::string folder;
    RecordingMessages messages;
    std::unique_ptr<ParameterActions> actions;
    std::unique_ptr<MixFiles> files;
};

}  // namespace

TEST_F(MixFilesTest, SavedMixComesBackExceptTheDeviceState) {
    // Values cycle through 0, 0.25, 0.5, 0.75 and 1 over the indices, so a parameter loaded from
    // the wrong slot shows a different value.
    for (int i = 0; i < kMirovanParameterCount; ++i)
        wrapper->HostHasChangedParameter(i, float(i % 5) / 4.0f);
    // The rate is set by its unnormalised position, 2, so a load that took the rate from the file
    // would leave it nonzero.
    wrapper->HostHasChangedParameterUnnormalised(param::kSampleRate, 2.0f);
    const std::vector<float> saved = AllValues();

    ASSERT_TRUE(files->Save(Path("mix.mvle"), kMixFileId));
    // The device is asked to store its own settings too.
    EXPECT_EQ(LastWrite(TakeWrites(), 110), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(Path("mix.mvle"), &bytes), ReadResult::Ok);
    // A full mix file is 324 bytes long; the later tests expect the same length.
    EXPECT_EQ(bytes.size(), 324u);

    // Every parameter is zeroed first, so after the load each value either comes from the file or
    // stays 0.
    for (int i = 0; i < kMirovanParameterCount; ++i) wrapper->HostHasChangedParameter(i, 0.0f);
    ASSERT_TRUE(files->Load(Path("mix.mvle"), kMixFileId, false));
    EXPECT_TRUE(messages.errors.empty());
    for (int i = 0; i < kMirovanParameterCount; ++i) {
        if (i >= param::kSampleRate && i <= param::kSyncLocked)
            EXPECT_EQ(Value(i), 0.0f) << i;  // these follow the device, never a file
        else
            EXPECT_EQ(Value(i), saved[i]) << i;
    }

    // The settings no mixer register carries reach the device, changed or not.
    const auto writes = TakeWrites();
    // LastWrite gives -1 for a register that was not written, so each of these must be written at
    // least once by the load.
    for (uint32_t reg : {85u, 86u, 112u, 111u, 64u, 84u})
        EXPECT_NE(LastWrite(writes, reg), -1) << reg;
}

TEST_F(MixFilesTest, TheRateTheFileHoldsIsReadWithoutLoadingIt) {
    // Each rate position from 1 to 4 is saved and read back as kSampleRates[position - 1];
    // position 2, for example, gives kSampleRates[1].
    for (int position = 1; position <= 4; ++position) {
        wrapper->HostHasChangedParameterUnnormalised(param::kSampleRate, float(position));
        ASSERT_TRUE(files->Save(Path("rate.mvle"), kMixFileId));
        EXPECT_EQ(SampleRateInMixFile(Path("rate.mvle"), kMixFileId), kSampleRates[position - 1]);
    }
    // No file, a damaged one, and a value that names no rate.
    EXPECT_EQ(SampleRateInMixFile(Path("none.mvle"), kMixFileId), 0);
    std::vector<float> values(kMirovanParameterCount, 0.0f);
    // Built from zero values, then one bit of byte 12 is flipped so the file no longer passes its
    // check.
    std::vector<uint8_t> bytes = BuildMixFile(kMixFileId, kMixFileVersion, values);
    bytes[12] ^= 1;
    WriteBytes(Path("damaged.mvle"), bytes);
    EXPECT_EQ(SampleRateInMixFile(Path("damaged.mvle"), kMixFileId), 0);
    values[param::kSampleRate] = 1.0f;
    WriteBytes(Path("beyond.mvle"), BuildMixFile(kMixFileId, kMixFileVersion, values));
    EXPECT_EQ(SampleRateInMixFile(Path("beyond.mvle"), kMixFileId), 0);
}

TEST_F(MixFilesTest, FailedChecksShowTheirMessageUnlessSilencedAndChangeNothing) {
    // Three files, each failing a different check: a valid file with one bit of byte 100 flipped,
    // a 3-byte file, and 324 bytes of 'x', which have the right length but not the identity.
    std::vector<uint8_t> corrupt =
        BuildMixFile(kMixFileId, kMixFileVersion, std::vector<float>(73, 1.0f));
    corrupt[100] ^= 0x10;
    WriteBytes(Path("corrupt.mvle"), corrupt);
    WriteBytes(Path("short.mvle"), {102, 0, 0});
    WriteBytes(Path("foreign.mvle"), std::vector<uint8_t>(324, 'x'));
    const std::vector<float> before = AllValues();

    // Load returns true for a file that was read but failed its check; only the message tells the
    // user.
    EXPECT_TRUE(files->Load(Path("corrupt.mvle"), kMixFileId, false));
    EXPECT_TRUE(files->Load(Path("short.mvle"), kMixFileId, false));
    EXPECT_TRUE(files->Load(Path("foreign.mvle"), kMixFileId, false));
    // One message for each failed check, in the order of the loads.
    EXPECT_EQ(messages.errors,
              (std::vector<std::string>{MixCheckMessage(MixCheck::Corrupt),
                                        MixCheckMessage(MixCheck::WrongLength),
                                        MixCheckMessage(MixCheck::WrongIdentity)}));
    EXPECT_EQ(AllValues(), before);
    // A failed check also writes nothing to the device.
    EXPECT_TRUE(TakeWrites().empty());

    messages.errors.clear();
    // The third argument silences the message; the load is still reported as read.
    EXPECT_TRUE(files->Load(Path("corrupt.mvle"), kMixFileId, true));
    EXPECT_TRUE(messages.errors.empty());

    // A file that cannot be read at all is passed over without a word.
    EXPECT_FALSE(files->Load(Path("absent.mvle"), kMixFileId, false));
    // The folder itself cannot be read as a file, so it counts as unreadable, as a missing file
    // does.
    EXPECT_FALSE(files->Load(folder, kMixFileId, false));
    EXPECT_TRUE(messages.errors.empty());
}

TEST_F(MixFilesTest, LoadedValuesAreKeptWithinRange) {
    // 73 values at 0.5, with out-of-range and non-finite ones in chosen slots.
    std::vector<float> values(73, 0.5f);
    values[6] = 1.5f;
    values[7] = -0.25f;
    values[8] = std::numeric_limits<float>::quiet_NaN();
    values[9] = std::numeric_limits<float>::infinity();
    values[23] = -std::numeric_limits<float>::infinity();
    WriteBytes(Path("odd.mvle"), BuildMixFile(kMixFileId, kMixFileVersion, values));
    ASSERT_TRUE(files->Load(Path("odd.mvle"), kMixFileId, false));
    // Finite values outside 0 to 1 are clamped, so 1.5 gives 1.0 and -0.25 gives 0.0; NaN and both
    // infinities take the parameter's default instead, so +infinity in slot 9 gives 0.5, not 1.
    EXPECT_EQ(Value(6), 1.0f);
    EXPECT_EQ(Value(7), 0.0f);
    EXPECT_EQ(Value(8), 1.0f);   // "Output Level for 5&6" defaults to 1
    EXPECT_EQ(Value(9), 0.5f);   // "Playback 1&2 to Monitor Mix" defaults to 0.5
    EXPECT_EQ(Value(23), 0.5f);  // a centred pan
}

TEST_F(MixFilesTest, ShorterBlocksLoadWhatTheyHold) {
    // Parameter 40 lies beyond the 10 values the file holds, so its 0.75 must survive the load
    // while slots 0 to 9 take the file's zeros.
    wrapper->HostHasChangedParameter(40, 0.75f);
    WriteBytes(Path("few.mvle"),
               BuildMixFile(kMixFileId, kMixFileVersion, std::vector<float>(10, 0.0f)));
    ASSERT_TRUE(files->Load(Path("few.mvle"), kMixFileId, false));
    EXPECT_EQ(Value(9), 0.0f);
    EXPECT_EQ(Value(40), 0.75f);
}

TEST_F(MixFilesTest, ALoadedMixIsTheFileWhateverThePanelsLinksHeldBefore) {
    RegisterViewTypes();
    MirovanNormalGUI panel(&plugin);  // its pan knobs are locked by the stereo links
    const int link34 = param::kStereoLink + 1, pan3 = param::kInputMonitorPan + 2;
    // Saved with link34 off and the pans at 0.5, the values the load is expected to bring back.
    ASSERT_TRUE(files->Save(Path("centred.mvle"), kMixFileId));
    // Setting pan3 and then turning the link on moves pan3 to 0.0, as the ASSERT checks, so the
    // load must undo both.
    wrapper->HostHasChangedParameter(pan3, 1.0f);
    wrapper->HostHasChangedParameter(link34, 1.0f);
    ASSERT_EQ(Value(pan3), 0.0f);

    ASSERT_TRUE(files->Load(Path("centred.mvle"), kMixFileId, false));
    EXPECT_EQ(Value(link34), 0.0f);
    EXPECT_EQ(Value(pan3), 0.5f);
    EXPECT_EQ(Value(pan3 + 1), 0.5f);
    // By hand, the link still gives back the pans from before it.
    wrapper->HostHasChangedParameter(link34, 1.0f);
    wrapper->HostHasChangedParameter(link34, 0.0f);
    EXPECT_EQ(Value(pan3), 0.5f);
}

TEST_F(MixFilesTest, SaveThroughALinkWritesTheFileItNames) {
    // The link is relative, so it resolves inside the scratch folder to dotfiles/Settings.mvle.
    ASSERT_TRUE(MakeParentFolder(Path("dotfiles/Settings.mvle")));
    ASSERT_EQ(symlink("dotfiles/Settings.mvle", Path("Settings.mvle").c_str()), 0);
    ASSERT_TRUE(files->Save(Path("Settings.mvle"), kMixFileId));
    EXPECT_NE(LastWrite(TakeWrites(), 110), -1);
    EXPECT_TRUE(messages.errors.empty());

    struct stat st;
    // lstat looks at the link itself rather than its target: the save must leave the link in
    // place, not a plain file.
    ASSERT_EQ(lstat(Path("Settings.mvle").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(Path("dotfiles/Settings.mvle"), &bytes), ReadResult::Ok);
    EXPECT_EQ(bytes.size(), 324u);
}

TEST_F(MixFilesTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    ASSERT_TRUE(files->Save(Path("keep.mvle"), kMixFileId));
    std::vector<uint8_t> old;
    ASSERT_EQ(ReadWholeFile(Path("keep.mvle"), &old), ReadResult::Ok);
    TakeWrites();

    // The path names folders that do not exist, and the one message must name that path.
    EXPECT_FALSE(files->Save(Path("no/such/folder/mix.mvle"), kMixFileId));
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_NE(messages.errors[0].find("no/such/folder/mix.mvle"), std::string::npos);
    // Nothing could be written, so the device was not asked to store either.
    EXPECT_EQ(LastWrite(TakeWrites(), 110), -1);

    // A folder in the way of the rename: reported, and the folder's file survives.
    ASSERT_TRUE(MakeParentFolder(Path("taken/keep.mvle")));
    // taken becomes a folder holding a saved file; saving to taken itself must then fail.
    ASSERT_TRUE(files->Save(Path("taken/keep.mvle"), kMixFileId));
    TakeWrites();
    EXPECT_FALSE(files->Save(Path("taken"), kMixFileId));
    EXPECT_EQ(messages.errors.size(), 2u);
    // Nothing was saved, so the device was not asked to store its settings.
    EXPECT_EQ(LastWrite(TakeWrites(), 110), -1);
    std::vector<uint8_t> still;
    EXPECT_EQ(ReadWholeFile(Path("taken/keep.mvle"), &still), ReadResult::Ok);
    EXPECT_EQ(still.size(), 324u);
}

TEST_F(MixFilesTest, ProtectedSettingsAreKeptAtExitWithoutABox) {
    // Opened to every user so that the unprivileged child can make Settings.mvle there, as its own
    // file, before it is made read-only.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string settings = Path("Settings.mvle");
    ASSERT_EQ(InUnprivilegedChild([&] { return int(ReplaceFile(settings, {1})); }), 0);
    ASSERT_EQ(chmod(settings.c_str(), 0444), 0);
    // Saved as its owner, who protected it: the save through the dialog says it failed.
    EXPECT_EQ(InUnprivilegedChild([&] {
                  if (files->SaveSettings(settings, kMixFileId) || !messages.errors.empty())
                      return 1;
                  return files->Save(settings, kMixFileId) ? 2 : int(messages.errors.size());
              }),
              1);
    // Neither save replaced the one byte that the child first wrote.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(settings, &bytes), ReadResult::Ok);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1}));
}

TEST_F(MixFilesTest, SettingsOnAReadOnlyFileSystemAreAFailedSaveWithItsBox) {
    const std::string settings = Path("Settings.mvle");
    ASSERT_TRUE(files->Save(settings, kMixFileId));
    // In a child that sees the folder as a read-only mount, as after a disk error.
    const pid_t child = fork();
    if (child == 0) {
        const char* at = folder.c_str();
        // A private mount namespace keeps the read-only bind mount of the folder out of the
        // parent's view; any failure while making it exits with 255.
        if (unshare(CLONE_NEWNS) || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
            mount(at, at, nullptr, MS_BIND, nullptr) ||
            mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr))
            _exit(255);
        // Status 11 means SaveSettings failed and showed exactly one message (10 + 1); 1 means it
        // saved.
        _exit(files->SaveSettings(settings, kMixFileId) ? 1 : int(messages.errors.size()) + 10);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 255 comes only from the mount setup, which needs privileges that this run may lack.
    if (WEXITSTATUS(status) == 255) GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 11);
}

TEST(MixSavePath, AddsTheExtensionThatTheLoadDialogListsUnlessTheNameEndsWithIt) {
    // ".mvle" is appended unless the name already ends with it in lower case; dots elsewhere in
    // the name or in its folder, a leading dot, and an upper-case ending do not count.
    for (const auto& [chosen, saved] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/m/Evening set", "/m/Evening set.mvle"},
             {"/m/Live 1.5", "/m/Live 1.5.mvle"},
             {"/m/J.S. Bach", "/m/J.S. Bach.mvle"},
             {"/m/live.set", "/m/live.set.mvle"},
             {"/m/.hidden", "/m/.hidden.mvle"},
             {"/m/LIVE.MVLE", "/m/LIVE.MVLE.mvle"},  // the load dialog's filter minds the case
             {"/m/mix.mvle", "/m/mix.mvle"},
             {"/v1.2/mix", "/v1.2/mix.mvle"},
         }) {
        EXPECT_EQ(MixSavePath(chosen), saved);
    }
}
