// The profile manager: its rows, Add (and a failed Add), Load, Delete, which rows can be made active, Apply, OK
// and Cancel. File dialogs are answered through their seam; the skin is the generated one of the build.

#include <QDir>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "TestPaths.h"
#include "editor/ProfileManagerDialog.h"
#include "macros/MacroFakes.h"
#include "model/ConfigBlock.h"
#include "model/SkinControls.h"
#include "skin/FileDialogs.h"
#include "skin/ImageButton.h"
#include "storage/IniFile.h"
#include "storage/PathTable.h"
#include "storage/SettingsStore.h"
#include "transfer/ProfileFile.h"

using namespace keyvane;
using editor::ProfileManagerDialog;
using skin::FileDialogs;
namespace ids = model::profile_manager;

namespace {

// Builds a std::filesystem::path from the text through toStdString, so the tests can compare a
// folder or file the dialog reports with the paths PathTable gives out as paths rather than as
// strings.
std::filesystem::path ToPath(const QString& text)
{
    return std::filesystem::path(text.toStdString());
}

// A home of its own: per-user data and settings in a temporary folder, skins from the build.
struct Environment {
    // Removed along with the Environment, so each test begins with no settings file and no user
    // data left by an earlier test.
    QTemporaryDir home;
    // Created in the constructor body, only once the PathEnvironment is filled; settings takes
    // *paths, so paths is declared first and destroyed after settings.
    std::unique_ptr<storage::PathTable> paths;
    std::unique_ptr<storage::SettingsStore> settings;
    macros::testing::TableTexts texts;
    // Records each message the dialog shows; the tests read back its key and arguments.
    macros::testing::ScriptedPrompts prompts;

    Environment()
    {
        storage::PathEnvironment environment;
        // The executable and dataFolderOverride both point into the build's bin folder, while home
        // and both XDG folders lie under the temporary home.
        environment.executable = std::filesystem::path(keyvane::TestBinDir()) / "keyvane";
        environment.home = home.path().toStdString();
        environment.xdgDataHome = home.filePath(QStringLiteral("data")).toStdString();
        environment.xdgConfigHome = home.filePath(QStringLiteral("config")).toStdString();
        environment.dataFolderOverride = keyvane::TestBinDir();
        paths = std::make_unique<storage::PathTable>(environment);
        settings = std::make_unique<storage::SettingsStore>(*paths);
        // The Add test saves Mine.kvp straight into this folder, and the default rows show it, so
        // it has to exist before any dialog opens.
        std::filesystem::create_directories(paths->UserDataFolder());
        // PROFILE_NEW becomes the name suggested by Add (UserDataFolder / "New profile"), and
        // PROFILE_ADD labels the Add button, which firstRowsShowTheProfileFile checks for "New".
        texts.texts.insert({{"PROFILE_NEW", "New profile"}, {"PROFILE_ADD", "New"}, {"PROFILE_OK", "OK"}});
    }

    // currentProfile -1 means no profile is known. The dialog gets the Environment's objects by
    // reference, so each test declares env before the dialog, and the dialog is destroyed first.
    std::unique_ptr<ProfileManagerDialog> Open(int currentProfile = -1)
    {
        return std::make_unique<ProfileManagerDialog>(ProfileManagerDialog::Services{*paths, texts, prompts, *settings},
                                                      currentProfile);
    }

    std::string Setting(const std::string& key) const
    {
        return storage::IniFile(paths->ApplicationSettingsFile()).GetString("PROFILES", key, "<none>");
    }
};

QString Cell(const ProfileManagerDialog& dialog, int row, int column)
{
    const QTableWidgetItem* item = dialog.List()->item(row, column);
    // A cell without an item reads as an empty string.
    return item ? item->text() : QString();
}

bool Ticked(const ProfileManagerDialog& dialog, int row)
{
    const QTableWidgetItem* item = dialog.List()->item(row, ProfileManagerDialog::kActiveColumn);
    // A cell that was never given a check state counts as unticked, just like one holding
    // Qt::Unchecked.
    return item && item->data(Qt::CheckStateRole).isValid() && item->checkState() == Qt::Checked;
}

} // namespace

class ProfileManagerDialogTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init before every test function; resetting the FileDialogs seam keeps a queued
    // file name or a recorded request from carrying into the next test.
    void init() { FileDialogs::ResetForTests(); }

    void firstRowsShowTheProfileFile_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("ticked");
        // Profile 1 ticks row 1. Both -1 and 3 (past the three rows) tick no row, so TickedRow is
        // -1 and row == ticked is false for every row.
        QTest::newRow("profile 1 active") << 1 << 1;
        QTest::newRow("profile not known") << -1 << -1;
        QTest::newRow("profile out of range") << 3 << -1;
    }

    void firstRowsShowTheProfileFile()
    {
        QFETCH(int, current);
        QFETCH(int, ticked);
        Environment env;
        {
            auto dialog = env.Open(current);
            QCOMPARE(ProfileManagerDialog::OpenCount(), 1);
            QCOMPARE(dialog->RowCount(), 3);
            QCOMPARE(dialog->List()->rowCount(), 3);
            const QString folder = QString::fromStdString(env.paths->UserDataFolder().string()) + QLatin1Char('/');
            for (int row = 0; row < 3; ++row) {
                // The three default rows all point at the same ProfileFile and show the same name,
                // "$Profile0"; the folder column ends with a separator.
                QCOMPARE(dialog->RowFiles()[std::size_t(row)], env.paths->ProfileFile());
                QCOMPARE(Cell(*dialog, row, ProfileManagerDialog::kNameColumn), QStringLiteral("$Profile0"));
                QCOMPARE(Cell(*dialog, row, ProfileManagerDialog::kFolderColumn), folder);
                QCOMPARE(Ticked(*dialog, row), row == ticked);
            }
            QCOMPARE(dialog->TickedRow(), ticked);
            // Nothing has changed yet, so Apply starts disabled.
            QVERIFY(!dialog->IsApplyEnabled());
            QCOMPARE(dialog->Control(ids::kAdd)->text(), QStringLiteral("New"));
        }
        QCOMPARE(ProfileManagerDialog::OpenCount(), 0);
    }

    void addWritesAnEmptyProfileFile()
    {
        Environment env;
        auto dialog = env.Open(0);
        const QString target = QString::fromStdString((env.paths->UserDataFolder() / "Mine.kvp").string());
        FileDialogs::SetNextFileName(target);
        // The click reaches FileDialogs, which returns the queued target instead of opening a real
        // dialog, and keeps the request for LastRequest.
        dialog->Control(ids::kAdd)->click();

        const FileDialogs::Request request = FileDialogs::LastRequest();
        QVERIFY(request.save);
        // The suggested save location is the user data folder joined with the PROFILE_NEW text.
        QCOMPARE(ToPath(request.folder), env.paths->UserDataFolder() / "New profile");
        QCOMPARE(dialog->RowCount(), 4);
        // The name column drops the .kvp extension: Mine.kvp shows as "Mine".
        QCOMPARE(Cell(*dialog, 3, ProfileManagerDialog::kNameColumn), QStringLiteral("Mine"));
        QVERIFY(dialog->IsApplyEnabled());
        QVERIFY(env.prompts.messages.empty());
        // A sound file of one empty block, which the program itself accepts.
        QCOMPARE(std::filesystem::file_size(ToPath(target)), std::uintmax_t{model::kConfigBlockSize});
        QCOMPARE(transfer::CheckProfileFile(ToPath(target), env.prompts), 1);
    }

    // A file that cannot be written is reported with its path and why, and no row stands for it.
    void addThatCannotWriteAddsNothing_data()
    {
        QTest::addColumn<QString>("name");
        // Two ways the write fails: the parent folder does not exist, or the target is a folder
        // (made at the next step).
        QTest::newRow("missing folder") << QStringLiteral("no-such-folder/x.kvp");
        QTest::newRow("a folder of that name") << QStringLiteral("taken.kvp");
    }

    void addThatCannotWriteAddsNothing()
    {
        QFETCH(QString, name);
        Environment env;
        // Made before the dialog opens, so the "taken.kvp" row tries to write over a folder.
        QVERIFY(QDir(env.home.path()).mkdir(QStringLiteral("taken.kvp")));
        auto dialog = env.Open(0);
        const QString target = env.home.filePath(name);
        FileDialogs::SetNextFileName(target);
        // AddProfile returns false when the file cannot be written, and no row is added.
        QVERIFY(!dialog->AddProfile());
        QCOMPARE(dialog->RowCount(), 3);
        QVERIFY(!dialog->IsApplyEnabled());
        QCOMPARE(env.prompts.messages.size(), std::size_t{1});
        const auto& message = env.prompts.messages[0];
        QCOMPARE(message.key, std::string("PROFILE_NEW_WRITE_ERROR"));
        QCOMPARE(message.args.size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(message.args[0]), target);
        // The reason text is only checked for being non-empty.
        QVERIFY(!message.args[1].empty());
    }

    void cancelledDialogsChangeNothing()
    {
        Environment env;
        auto dialog = env.Open(0);
        // An empty file name stands for a dialog the user cancelled; it is queued again for Load,
        // because each request uses up the name.
        FileDialogs::SetNextFileName(QString());
        QVERIFY(!dialog->AddProfile());
        FileDialogs::SetNextFileName(QString());
        QVERIFY(!dialog->LoadProfile());
        QCOMPARE(dialog->RowCount(), 3);
        QVERIFY(!dialog->IsApplyEnabled());
        QVERIFY(env.prompts.messages.empty());
    }

    void loadAddsARowWithoutReadingTheFile()
    {
        Environment env;
        auto dialog = env.Open(0);
        // The file does not exist, yet Load still adds a row for it.
        const QString chosen = env.home.filePath(QStringLiteral("elsewhere/Old.kvp")); // does not exist
        FileDialogs::SetNextFileName(chosen);
        dialog->Control(ids::kLoad)->click();
        const FileDialogs::Request request = FileDialogs::LastRequest();
        QVERIFY(!request.save);
        // For Load, the folder given is the user data folder joined with the "*.kvp" pattern.
        QCOMPARE(ToPath(request.folder), env.paths->UserDataFolder() / "*.kvp");
        QVERIFY(request.filter.contains(QStringLiteral("*.kvp")));
        QCOMPARE(dialog->RowCount(), 4);
        QCOMPARE(Cell(*dialog, 3, ProfileManagerDialog::kNameColumn), QStringLiteral("Old"));
        // The folder column is the chosen file's folder, ending with a separator.
        QCOMPARE(Cell(*dialog, 3, ProfileManagerDialog::kFolderColumn),
                 env.home.filePath(QStringLiteral("elsewhere/")));
        QVERIFY(dialog->IsApplyEnabled());
    }

    // The keyboard has three profiles: a row the user added can never be the one made active.
    void onlyTheKeyboardsProfilesCanBeActivated()
    {
        Environment env;
        auto dialog = env.Open(0);
        FileDialogs::SetNextFileName(env.home.filePath(QStringLiteral("a.kvp")));
        QVERIFY(dialog->LoadProfile());
        // Applying first turns Apply off, so the checks below show that the refused tick does not
        // turn it back on.
        dialog->ApplyProfiles();
        QVERIFY(!dialog->IsApplyEnabled());

        // SetRowTicked returns false for row 3, and row 0 stays ticked.
        QVERIFY(!dialog->SetRowTicked(3, true));
        QCOMPARE(dialog->TickedRow(), 0);
        QVERIFY(!dialog->IsApplyEnabled());
        // Nor by giving the row's cell a tick directly: the tick is taken away again.
        QTableWidgetItem* added = dialog->List()->item(3, ProfileManagerDialog::kActiveColumn);
        QVERIFY(!(added->flags() & Qt::ItemIsUserCheckable));
        // Setting the check state from outside still goes through the dialog, which removes the
        // tick again.
        added->setCheckState(Qt::Checked);
        QVERIFY(!Ticked(*dialog, 3));
        QCOMPARE(dialog->TickedRow(), 0);

        QSignalSpy requested(dialog.get(), &ProfileManagerDialog::ApplyRequested);
        // Apply is forced on only to check what it sends: the single ApplyRequested carries the
        // ticked row 0 as its first argument.
        dialog->Control(ids::kApply)->setEnabled(true);
        dialog->Control(ids::kApply)->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.front().front().toInt(), 0);
    }

    // Ticking is a single choice among rows 0-2; a click on the cell ticks as SetRowTicked does.
    void tickingRowTwoAndApplying()
    {
        Environment env;
        auto dialog = env.Open(0);
        FileDialogs::SetNextFileName(env.home.filePath(QStringLiteral("b.kvp")));
        QVERIFY(dialog->LoadProfile());
        // Ticking row 2 through its cell clears row 0, because only one row can be ticked.
        dialog->List()->item(2, ProfileManagerDialog::kActiveColumn)->setCheckState(Qt::Checked);
        QCOMPARE(dialog->TickedRow(), 2);
        QVERIFY(!Ticked(*dialog, 0));
        QVERIFY(Ticked(*dialog, 2));
        QVERIFY(dialog->IsApplyEnabled());

        QSignalSpy requested(dialog.get(), &ProfileManagerDialog::ApplyRequested);
        dialog->Control(ids::kApply)->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.front().front().toInt(), 2);
        QVERIFY(!dialog->IsApplyEnabled());
        // The list of rows is kept in the settings.
        QCOMPARE(env.Setting("PROFILE00"), std::string("4"));
        QCOMPARE(env.Setting("PROFILE01"), env.paths->ProfileFile().string() + ".kvp");
        QCOMPARE(env.Setting("PROFILE04"), env.home.filePath(QStringLiteral("b.kvp")).toStdString());

        // Unticking leaves no profile to activate.
        QVERIFY(dialog->SetRowTicked(2, false));
        QCOMPARE(dialog->TickedRow(), -1);
        dialog->ApplyProfiles();
        QCOMPARE(requested.last().front().toInt(), -1);
    }

    void deleteRemovesOnlyAddedRows()
    {
        Environment env;
        auto dialog = env.Open(0);
        // x, y and z become rows 3, 4 and 5; applying afterwards turns Apply off, so the refused
        // deletes below can be seen leaving it off.
        for (const char* name : {"x.kvp", "y.kvp", "z.kvp"}) {
            FileDialogs::SetNextFileName(env.home.filePath(QString::fromLatin1(name)));
            QVERIFY(dialog->LoadProfile());
        }
        dialog->ApplyProfiles();

        dialog->SelectRow(1);
        QVERIFY(!dialog->DeleteProfile()); // a profile of the keyboard
        QVERIFY(!dialog->IsApplyEnabled());
        // With no row selected, DeleteProfile also returns false.
        dialog->SelectRow(-1);
        QVERIFY(!dialog->DeleteProfile());

        // Deleting row 4 moves z up into row 4, and the selection stays on that row.
        dialog->SelectRow(4); // y: the selection moves on to z
        dialog->Control(ids::kDelete)->click();
        QCOMPARE(dialog->RowCount(), 5);
        QCOMPARE(Cell(*dialog, 4, ProfileManagerDialog::kNameColumn), QStringLiteral("z"));
        QCOMPARE(dialog->SelectedRow(), 4);
        QVERIFY(dialog->IsApplyEnabled());

        // Deleting the last row moves the selection back one row, to x at row 3.
        QVERIFY(dialog->DeleteProfile()); // z, the last: the selection moves back to x
        QCOMPARE(dialog->RowCount(), 4);
        QCOMPARE(dialog->SelectedRow(), 3);
        QCOMPARE(dialog->RowFiles().back(), ToPath(env.home.filePath(QStringLiteral("x.kvp"))));
    }

    void okAppliesAndCloses()
    {
        Environment env;
        auto dialog = env.Open(1);
        QSignalSpy requested(dialog.get(), &ProfileManagerDialog::ApplyRequested);
        dialog->show();
        dialog->Control(ids::kOk)->click();
        QCOMPARE(requested.count(), 1);
        // OK with no change still sends ApplyRequested with the current profile 1, and writes the
        // row count 3.
        QCOMPARE(requested.front().front().toInt(), 1);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The dialog object still exists here, so OpenCount falls when the dialog closes, not when
        // it is destroyed.
        QCOMPARE(ProfileManagerDialog::OpenCount(), 0);
        QCOMPARE(env.Setting("PROFILE00"), std::string("3"));
    }

    void cancelClosesWithoutApplying()
    {
        Environment env;
        auto dialog = env.Open(1);
        // The pending tick on row 2 is dropped: Cancel sends nothing and writes no PROFILES keys.
        dialog->SetRowTicked(2, true);
        QSignalSpy requested(dialog.get(), &ProfileManagerDialog::ApplyRequested);
        dialog->show();
        dialog->Control(ids::kCancel)->click();
        QCOMPARE(requested.count(), 0);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(ProfileManagerDialog::OpenCount(), 0);
        QCOMPARE(env.Setting("PROFILE00"), std::string("<none>"));
    }

    // A switch made elsewhere while the manager is open shows the new profile and takes back Apply.
    void switchElsewhereShowsTheProfile()
    {
        Environment env;
        auto dialog = env.Open(0);
        dialog->SetRowTicked(1, true);
        QVERIFY(dialog->IsApplyEnabled());
        // ShowProfile replaces the pending tick on row 1 with profile 2 and turns Apply off.
        dialog->ShowProfile(2);
        QCOMPARE(dialog->TickedRow(), 2);
        QVERIFY(Ticked(*dialog, 2));
        QVERIFY(!Ticked(*dialog, 1));
        QVERIFY(!dialog->IsApplyEnabled());
    }

    void helpKeyAsksForHelp()
    {
        Environment env;
        auto dialog = env.Open(0);
        QSignalSpy help(dialog.get(), &ProfileManagerDialog::HelpRequested);
        // F1 sent to the dialog emits HelpRequested once.
        QTest::keyClick(dialog.get(), Qt::Key_F1);
        QCOMPARE(help.count(), 1);
    }
};

QTEST_MAIN(ProfileManagerDialogTest)
#include "ProfileManagerDialogTest.moc"
