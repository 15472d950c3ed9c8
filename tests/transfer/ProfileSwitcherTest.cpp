/*
 * Tests ProfileSwitcher against a fake keyboard link, a fake host and scripted prompts that all
 * append to one shared log, so each test checks the exact order of device commands, questions and
 * redraws. The fixture writes a profile file holding one single-key assignment in profile 0, then
 * marks the configuration unchanged and empties the log. The cases cover plain switches, refusal
 * while the editor is open, applying or discarding pending edits, a second switch made during the
 * question, failed switches and following the profile chosen on the keyboard.
 */
#include "transfer/ProfileSwitcher.h"

#include "device/CommandLink.h"
#include "i18n/Prompts.h"
#include "model/KeyAssignment.h"
#include "model/WorkingConfig.h"
#include "storage/TempFolder.h"
#include "transfer/ProfileFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace keyvane::transfer {

using namespace keyvane::model;
namespace {

using Log = std::vector<std::string>;

// A keyboard that keeps a device information block and logs every command into a log it shares with the host.
class FakeLink : public device::CommandLink {
public:
    // The log is held by reference, so it must outlive the link; the fixture declares it first for
    // that reason.
    explicit FakeLink(Log& log) : m_log(log) {}
    // Byte 10 carries the profile number: WriteDeviceInfo logs it, and the tests set it to put the
    // keyboard on a profile.
    std::array<uint8_t, 44> info{};
    // 1 means success; any other value is returned unchanged, for example -103 in the
    // failed-switch case.
    int readResult = 1;
    int writeResult = 1;

    bool IsConnected() const override { return true; }
    int KeyCount() const override { return 128; }
    int KeyTableSize() const override { return 512; }
    // These calls only log and succeed. No expected log below contains them, so the tests also
    // show that a switch sends no tables, lighting or macros itself.
    int Begin() override { return note("begin"); }
    int End() override { return note("end"); }
    int ReadDeviceInfo(std::array<uint8_t, 44>& block) override
    {
        m_log.push_back("read-info");
        // The block is copied only on success, so a failed read leaves the caller's block as it
        // was.
        if (readResult == 1) {
            block = info;
        }
        return readResult;
    }
    int WriteDeviceInfo(const std::array<uint8_t, 44>& block) override
    {
        m_log.push_back("write-info:" + std::to_string(block[10]));
        // A refused write leaves `info` untouched, which is how the failed-switch test checks that
        // the keyboard stays on profile 1.
        if (writeResult == 1) {
            info = block;
        }
        return writeResult;
    }
    int ReadLightingBytes(std::span<uint8_t, 56>, int, int) override { return note("read-lighting"); }
    int WriteLightingBytes(std::span<const uint8_t>, int) override { return note("write-lighting"); }
    int ReadKeyTable(std::span<uint8_t>, int) override { return note("read-table"); }
    int WriteKeyTable(std::span<const uint8_t>, int) override { return note("write-table"); }
    int ReadMacroArea(std::span<uint8_t>) override { return note("read-macros"); }
    int WriteMacroArea(std::span<const uint8_t>) override { return note("write-macros"); }
    int ReadDefaultKeyTable(std::span<uint8_t>) override { return note("read-default"); }
    int WriteKeyColours(std::span<const uint8_t>, int) override { return note("write-colours"); }

private:
    int note(const char* what)
    {
        m_log.push_back(what);
        return 1;
    }
    Log& m_log;
};

// Each call becomes a log entry; the public flags decide which windows count as open and whether
// the manager has unsent changes.
class FakeHost : public ProfileSwitchHost {
public:
    FakeHost(Log& log, model::WorkingConfig& config) : m_log(log), m_config(config) {}
    bool editorOpen = false;
    bool managerOpen = false;
    bool managerApplyEnabled = false;
    bool refreshedUnderModelLock = false;

    bool EditorOpen() const override { return editorOpen; }
    bool ManagerOpen() const override { return managerOpen; }
    bool ManagerApplyEnabled() const override { return managerApplyEnabled; }
    void ApplyChanges() override { m_log.push_back("apply"); }
    void ShowManagerProfile(int profile) override { m_log.push_back("manager:" + std::to_string(profile)); }
    // The probe runs on a thread of its own through std::async, and get() waits for its answer. If
    // the lock was free, it is released at once so the probe leaves it as it found it. True
    // therefore means some thread held the model lock while the buttons were redrawn.
    void RefreshKeyButtons(int profile) override
    {
        // Another thread cannot take the model lock while the buttons are redrawn.
        refreshedUnderModelLock = std::async(std::launch::async, [this] {
                                      const bool free = m_config.ModelLock().try_lock();
                                      if (free) {
                                          m_config.ModelLock().unlock();
                                      }
                                      return !free;
                                  }).get();
        m_log.push_back("refresh:" + std::to_string(profile));
    }
    void RefreshProfileList() override { m_log.push_back("list"); }
    void ReloadLighting() override { m_log.push_back("lighting"); }

private:
    Log& m_log;
    model::WorkingConfig& m_config;
};

// Answers questions from a queue (No when empty); `duringAsk` runs while the question is on screen.
class QueuePrompts : public i18n::Prompts {
public:
    explicit QueuePrompts(Log& log) : m_log(log) {}
    std::vector<bool> answers;
    std::function<void()> duringAsk;

    void Show(std::string_view key, const std::vector<std::string>&) override
    {
        m_log.push_back("show:" + std::string(key));
    }
    bool Ask(std::string_view key, const std::vector<std::string>&) override
    {
        m_log.push_back("ask:" + std::string(key));
        // The callback runs while the question counts as on screen, after the question is logged
        // and before an answer is returned.
        if (duringAsk) {
            auto nested = std::move(duringAsk);
            nested();
        }
        // An empty queue answers No, so a test that sets no answers discards pending edits.
        if (answers.empty()) {
            return false;
        }
        // Answers are used front first, one per question.
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

private:
    Log& m_log;
};

// The one key slot every assignment check in these tests reads and writes.
constexpr int kSlot = 30;

class ProfileSwitcherTest : public ::testing::Test {
protected:
    ProfileSwitcherTest()
    {
        // Order matters: the configuration needs a block before assignments, and the file must be
        // written before MarkUnchanged so it holds the assignment while nothing counts as pending.
        config.InstallEmptyConfig();
        link.info[10] = 0;
        // The profile file holds what was last applied: a single-key assignment in profile 0.
        config.SetAssignment(0, kSlot, model::KeyAssignment{model::kKindSingleKey, 0, 0x1E, 0, 0});
        // This file is what the discard path reloads.
        EXPECT_TRUE(WriteProfileFile(config, profileFile, true));
        config.MarkUnchanged();
        // Setup entries are dropped so each test sees only its own log.
        log.clear();
    }

    uint16_t KindAt(int profile) const { return config.AssignmentAt(profile, kSlot).kind; }

    Log log;
    TempFolder folder;
    std::filesystem::path profileFile = folder / "$Profile0";
    // Members are built in declaration order: the log before everything that logs, and the config
    // before the host and the switcher that keep references to it.
    FakeLink link{log};
    model::WorkingConfig config{&link};
    FakeHost host{log, config};
    QueuePrompts prompts{log};
    ProfileSwitcher switcher{config, prompts, profileFile, host};
};

TEST_F(ProfileSwitcherTest, WithoutPendingChangesOnlyTheProfileNumberIsSent)
{
    struct Case {
        int requested;
        int profile;
    };
    // Numbers outside 0 to 2 fall back to profile 0: 3, 200 and -1 all expect 0.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{0, 0}, Case{3, 0}, Case{200, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.requested);
        log.clear();
        EXPECT_EQ(switcher.SwitchProfile(c.requested), 1);
        const std::string p = std::to_string(c.profile);
        // With nothing pending no question is asked: read the block, write the new number, redraw
        // the buttons, then the list.
        EXPECT_EQ(log, (Log{"read-info", "write-info:" + p, "refresh:" + p, "list"}));
        EXPECT_EQ(config.CachedProfile(), c.profile);
        EXPECT_TRUE(host.refreshedUnderModelLock);
    }
    host.managerOpen = true;
    log.clear();
    switcher.SwitchProfile(2);
    // The manager row is ticked before the buttons are redrawn.
    EXPECT_EQ(log, (Log{"read-info", "write-info:2", "manager:2", "refresh:2", "list"}))
        << "an open profile manager ticks the new row";
}

TEST_F(ProfileSwitcherTest, RefusedWhileTheEditorIsOpen)
{
    // With the editor open the switch returns 0 after a message, keeps the pending flag and reads
    // nothing, so the cached profile stays kNoProfile.
    host.editorOpen = true;
    config.MarkChanged();
    EXPECT_EQ(switcher.SwitchProfile(2), 0);
    EXPECT_EQ(log, (Log{"show:PROFILE_SEELCT_PROMPT2"})) << "nothing is asked, sent or redrawn";
    EXPECT_TRUE(config.IsChanged());
    EXPECT_EQ(config.CachedProfile(), model::kNoProfile);
}

TEST_F(ProfileSwitcherTest, PendingChangesAreAppliedOrDiscardedFirst)
{
    struct Case {
        const char* why;
        bool configChanged;
        bool managerApply;
        bool yes;
        Log expected;
    };
    // The third case has an unchanged configuration but a manager with unsent changes, and the
    // question is still asked.
    const Case cases[] = {
        {"Yes sends the edits to the old profile before switching",
         true,
         false,
         true,
         {"ask:PROFILE_SELECT_PROMPT", "apply", "read-info", "write-info:1", "refresh:1", "list"}},
        {"No discards them",
         true,
         false,
         false,
         {"ask:PROFILE_SELECT_PROMPT", "read-info", "write-info:1", "refresh:1", "list"}},
        {"the profile manager's unsent changes count too",
         false,
         true,
         true,
         {"ask:PROFILE_SELECT_PROMPT", "apply", "read-info", "write-info:1", "refresh:1", "list"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Edits of two profiles since the profile file was written.
        config.SetAssignment(0, kSlot, model::KeyAssignment{model::kKindDisabled, 0, 0, 0, 0});
        config.SetAssignment(2, kSlot, model::KeyAssignment{model::kKindDisabled, 0, 0, 0, 0});
        if (!c.configChanged) {
            config.MarkUnchanged();
        }
        host.managerApplyEnabled = c.managerApply;
        prompts.answers = {c.yes};
        log.clear();

        EXPECT_EQ(switcher.SwitchProfile(1), 1);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(config.CachedProfile(), 1);
        if (c.yes) {
            // After Yes, ApplyChanges has run, so the edit of profile 0 stays.
            EXPECT_EQ(KindAt(0), model::kKindDisabled) << "applied edits stay";
        } else {
            // After No, the profile file is reloaded: profile 0 is back to the single key, and
            // profile 2, which the file never set, is at its default.
            EXPECT_EQ(KindAt(0), model::kKindSingleKey) << "the profile file's configuration is back";
            EXPECT_EQ(KindAt(2), model::kKindDefault) << "the edits of every profile are lost, not only the active one";
            EXPECT_FALSE(config.IsChanged());
        }
    }
}

TEST_F(ProfileSwitcherTest, DiscardingWithoutAProfileFileLeavesAnEmptyConfiguration)
{
    // Without the file, a discard still leaves a configuration with a block: the edit is gone and
    // assignments can still be made.
    std::filesystem::remove(profileFile);
    config.SetAssignment(0, kSlot, model::KeyAssignment{model::kKindDisabled, 0, 0, 0, 0});
    prompts.answers = {false};
    EXPECT_EQ(switcher.SwitchProfile(1), 1);
    EXPECT_TRUE(config.HasBlock());
    EXPECT_EQ(KindAt(0), model::kKindDefault);
    EXPECT_TRUE(config.SetAssignment(0, kSlot, model::KeyAssignment{model::kKindDisabled, 0, 0, 0, 0}))
        << "the configuration can still be edited";
}

TEST_F(ProfileSwitcherTest, SecondSwitchWhileThePromptIsOnScreenDoesNotAskAgain)
{
    config.MarkChanged();
    prompts.answers = {false};
    // The inner switch to 2 runs while the first question is on screen. It asks nothing and
    // finishes first, so 2's sequence is logged before 1's and profile 1 is left cached.
    prompts.duringAsk = [&] {
        EXPECT_TRUE(switcher.PromptOnScreen());
        EXPECT_EQ(switcher.SwitchProfile(2), 1);
    };
    EXPECT_EQ(switcher.SwitchProfile(1), 1);
    EXPECT_FALSE(switcher.PromptOnScreen());
    EXPECT_EQ(log, (Log{"ask:PROFILE_SELECT_PROMPT", "read-info", "write-info:2", "refresh:2", "list", "read-info",
                        "write-info:1", "refresh:1", "list"}));
    EXPECT_EQ(config.CachedProfile(), 1);

    config.MarkChanged();
    prompts.answers = {true};
    log.clear();
    switcher.SwitchProfile(0);
    // A later switch asks again, so PromptOnScreen is false once the first question is answered.
    EXPECT_EQ(log.front(), "ask:PROFILE_SELECT_PROMPT") << "the guard is cleared after the prompt";
}

TEST_F(ProfileSwitcherTest, AFailedSwitchIsReportedAndTheViewFollowsTheKeyboard)
{
    struct Case {
        const char* why;
        int readResult;
        int writeResult;
        Log expected;
        int cached;
    };
    const Case cases[] = {
        {"the keyboard refuses the new profile: the view shows the one it reports",
         1,
         -103,
         {"read-info", "write-info:2", "show:PROFILE_SWITCH_FAILED", "read-info", "refresh:1", "list"},
         1},
        {"the keyboard does not answer: the view stays on the profile it showed",
         0,
         1,
         {"read-info", "show:PROFILE_SWITCH_FAILED", "refresh:1", "list"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each round first puts both the keyboard and the cache on profile 1 through a working
        // link, and only then sets up the failure.
        link.readResult = 1;
        link.writeResult = 1;
        link.info[10] = 1;
        ASSERT_EQ(config.SetCurrentProfile(1), 1);
        // A refused write (-103) gives a message, a second read, and a view on the profile the
        // keyboard reports. A failed read (0) skips the write and the second read, and the view
        // stays on cached profile 1.
        link.readResult = c.readResult;
        link.writeResult = c.writeResult;
        log.clear();
        EXPECT_EQ(switcher.SwitchProfile(2), 0);
        EXPECT_EQ(log, c.expected);
        // Byte 10 is still 1 because the fake never stores a refused block.
        EXPECT_EQ(link.info[10], 1) << "the keyboard stays on its profile";
        EXPECT_EQ(config.CachedProfile(), c.cached);
    }
}

TEST_F(ProfileSwitcherTest, FollowingTheKeyboard)
{
    struct Case {
        const char* why;
        uint8_t keyboardProfile;
        int readResult;
        Log expected;
        int result;
    };
    const Case cases[] = {
        {"profile key pressed on the keyboard",
         2,
         1,
         {"read-info", "read-info", "write-info:2", "refresh:2", "list", "lighting"},
         1},
        {"a profile number the program does not know",
         9,
         1,
         {"read-info", "read-info", "write-info:0", "refresh:0", "list", "lighting"},
         1},
        {"the block cannot be read", 1, 0, {"read-info"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // FollowKeyboardProfile reads the block, then switches to what it found; the second
        // read-info belongs to the switch, and lighting is reloaded last. Profile 9 is unknown and
        // maps to 0. A failed read stops after one read and returns 0.
        link.info[10] = c.keyboardProfile;
        link.readResult = c.readResult;
        log.clear();
        EXPECT_EQ(switcher.FollowKeyboardProfile(link), c.result);
        EXPECT_EQ(log, c.expected);
    }

    link.readResult = 1;
    link.info[10] = 1;
    config.MarkChanged();
    prompts.answers = {false};
    log.clear();
    EXPECT_EQ(switcher.FollowKeyboardProfile(link), 1);
    // Index 1, because the first entry is the follow's own read of the block, and the question
    // comes before the switch runs.
    EXPECT_EQ(log[1], "ask:PROFILE_SELECT_PROMPT") << "pending edits are settled before the view follows";
}

} // namespace
} // namespace keyvane::transfer
