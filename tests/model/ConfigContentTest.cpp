/*
 * Tests snapshots of a WorkingConfig taken with CopyConfigContent and put back with
 * RestoreConfigContent. A restore returns the block, macros and texts, and sets the changed flag
 * with a new revision. A copy taken against an earlier copy shares the parts that did not change.
 * Restoring an empty content leaves no block. The fixture holds one macro and a "notepad" text on
 * record (0,4), marked unchanged.
 */
#include "model/ConfigContent.h"

#include "model/KeyAssignment.h"
#include "model/WorkingConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace keyvane::model {
namespace {

struct Fixture {
    WorkingConfig config;
    Fixture()
    {
        config.InstallEmptyConfig();
        config.InstallMacros({NewMacroRecord(u"First", 1)});
        (void)config.SetAssignment(0, 4, KeyAssignment{3, 0, 0, 0, 0}, u"notepad");
        config.MarkUnchanged();
    }
};

TEST(ConfigContentTest, PutsBackBlockMacrosAndTextsAndMarksTheConfigurationChanged)
{
    Fixture f;
    const ConfigContent before = CopyConfigContent(f.config);
    const std::uint64_t revision = f.config.Revision();

    (void)f.config.SetAssignment(0, 4, KeyAssignment{3, 0, 0, 0, 0}, u"calc");
    (void)f.config.SetAssignment(1, 9, KeyAssignment{2, 0, 5, 0, 0});
    f.config.InstallMacros({});
    f.config.MarkUnchanged(); // as after an Apply
    // The edits must make the content differ from the snapshot, or the restore below would prove
    // nothing.
    EXPECT_FALSE(CopyConfigContent(f.config) == before);

    RestoreConfigContent(f.config, before);
    EXPECT_TRUE(CopyConfigContent(f.config) == before);
    EXPECT_EQ(f.config.Texts().At(RecordIndex(0, 4)).text, u"notepad");
    EXPECT_EQ(f.config.MacroCount(), 1u);
    EXPECT_TRUE(f.config.IsChanged());
    // The restore gives a new revision, so a save that recorded the old revision cannot clear the
    // changed flag afterwards.
    EXPECT_NE(f.config.Revision(), revision);
    // An Apply that took its snapshot before the restore does not clear the flag.
    EXPECT_FALSE(f.config.MarkUnchangedIfRevision(revision));
}

TEST(ConfigContentTest, ACopySharesThePartsThatDidNotChange)
{
    Fixture f;
    const ConfigContent first = CopyConfigContent(f.config);
    (void)f.config.SetAssignment(0, 5, KeyAssignment{2, 0, 7, 0, 0});
    // Only the block was edited, so only it differs from `first`'s; macros and texts are taken
    // over from `first`.
    const ConfigContent second = CopyConfigContent(f.config, &first);
    EXPECT_NE(second.block, first.block);
    EXPECT_EQ(second.macros, first.macros);
    EXPECT_EQ(second.texts, first.texts);
    EXPECT_FALSE(second == first);

    // Nothing changed: every part shared.
    const ConfigContent third = CopyConfigContent(f.config, &second);
    EXPECT_EQ(third.block, second.block);
    EXPECT_TRUE(third == second);
}

TEST(ConfigContentTest, RestoringAContentWithoutABlockLeavesNone)
{
    Fixture f;
    // A default ConfigContent has no block, no macros and no texts, and restoring it removes all
    // three.
    RestoreConfigContent(f.config, ConfigContent{});
    EXPECT_FALSE(f.config.HasBlock());
    EXPECT_EQ(f.config.MacroCount(), 0u);
    EXPECT_EQ(f.config.Texts().Total(), 0u);
}

} // namespace
} // namespace keyvane::model
