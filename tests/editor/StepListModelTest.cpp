// The step list's model and in-place editors over a real editor list: what the cells show, what an edit stores,
// how the selection follows the list, and that recording thousands of steps never resets the view.

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QValidator>
#include <QtTest>

#include <linux/input-event-codes.h>

#include <memory>

#include "editor/StepDelegate.h"
#include "editor/StepListModel.h"
#include "macros/MacroEditorList.h"
#include "macros/MacroFakes.h"
#include "macros/MacroRecorder.h"
#include "model/MacroRecord.h"
#include "model/WorkingConfig.h"

// Registers MacroAction with the meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(keyvane::model::MacroAction)

using namespace keyvane;
using editor::StepDelegate;
using editor::StepListModel;
using model::MacroAction;

namespace {

// kA and kB are selectable keys 0 and 1, so in the key column the setData values and combo indexes
// 0 and 1 stand for them.
constexpr model::KeyCode kA = 0x01E;        // KeyId 0
constexpr model::KeyCode kB = 0x030;        // KeyId 1
constexpr model::KeyCode kVolumeUp = 0x130; // a catalogued key that is not selectable

// The list refers to config, texts and prompts, and the model refers to the list; members are
// destroyed in reverse order, so the model goes first.
struct Fixture {
    model::WorkingConfig config;
    macros::testing::TableTexts texts;
    macros::testing::ScriptedPrompts prompts;
    std::unique_ptr<macros::MacroEditorList> list;
    std::unique_ptr<StepListModel> model;

    // A library of one macro with `steps`, made current.
    explicit Fixture(std::vector<MacroAction> steps = {})
    {
        texts.texts.insert({{"IDS_KEYBOARD_A", "A"},
                            {"IDS_KEYBOARD_B", "B"},
                            {"UNKNOWN_KEY", "Key %d"},
                            {"MACRO_ACTION_PRESS", "down"},
                            {"MACRO_ACTION_RELEASE", "  up"},
                            {"MACRO_KEYS_TISHI", "Key"},
                            {"MACRO_ACTION_TISHI", "Action"},
                            {"MACRO_DELAY_MS", "Delay (ms)"},
                            {"MACRO_ACTION_ERR_DELAY_MAX", "At most %d"}});
        // Precondition: steps must fit in macro.actions, because std::copy writes into that array
        // without checking its size.
        config.InstallEmptyConfig();
        model::MacroRecord macro = model::NewMacroRecord(u"M", 1);
        macro.fresh = 0;
        macro.actionCount = static_cast<std::uint16_t>(steps.size());
        std::copy(steps.begin(), steps.end(), macro.actions.begin());
        config.InstallMacros({macro});
        // The list is given a no-op for its milliseconds callback. It loads the installed macro
        // and selects it before the model is built, so the model sees the steps from the start.
        list = std::make_unique<macros::MacroEditorList>(config, texts, prompts, [](std::chrono::milliseconds) {});
        list->LoadEditorList();
        list->SelectMacro(0);
        model = std::make_unique<StepListModel>(*list, texts);
    }

    // Reads the display text of a cell through the model.
    QString Cell(int row, int column) const { return model->index(row, column).data().toString(); }
};

} // namespace

class StepListModelTest : public QObject {
    Q_OBJECT

private slots:
    void cellsShowTheSteps()
    {
        // The third step's key 0x7F has no text entry, so the cell falls back to UNKNOWN_KEY, "Key
        // %d", filled with 127.
        Fixture f({{120, kA, model::kStepPress}, {0, kA, model::kStepRelease}, {5, 0x7F, model::kStepPress}});
        QCOMPARE(f.model->rowCount(), 3);
        QCOMPARE(f.model->columnCount(), 3);
        QCOMPARE(f.Cell(0, StepListModel::KeyColumn), QStringLiteral("A"));
        QCOMPARE(f.Cell(0, StepListModel::StateColumn), QStringLiteral("down"));
        QCOMPARE(f.Cell(1, StepListModel::StateColumn), QStringLiteral("  up"));
        QCOMPARE(f.Cell(0, StepListModel::DelayColumn), QStringLiteral("120"));
        QCOMPARE(f.Cell(2, StepListModel::KeyColumn), QStringLiteral("Key 127")); // a key without a name
        QCOMPARE(f.model->headerData(StepListModel::DelayColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Delay (ms)"));
        // The key and state cells carry a background, the delay cell does not.
        QVERIFY(f.model->index(0, StepListModel::KeyColumn).data(Qt::BackgroundRole).isValid());
        // Only the key and state cells return a value for BackgroundRole.
        QVERIFY(!f.model->index(0, StepListModel::DelayColumn).data(Qt::BackgroundRole).isValid());
    }

    // Every edit goes through the editor list, and the cell shows what the list stored.
    void editsStoreThroughTheList_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<MacroAction>("stored");
        QTest::addColumn<QString>("message");
        // The value that a refused edit must leave in place.
        const MacroAction start{100, kA, model::kStepPress};
        QTest::newRow("another key") << int(StepListModel::KeyColumn) << QVariant(1) << true << "B"
                                     << MacroAction{100, kB, model::kStepPress} << "";
        // An edit that changes nothing, or an index past the selectable keys (111), returns false,
        // emits no StepEdited and leaves the list unchanged.
        QTest::newRow("the same key changes nothing")
            << int(StepListModel::KeyColumn) << QVariant(0) << false << "A" << start << "";
        QTest::newRow("key beyond the selectable ones")
            << int(StepListModel::KeyColumn) << QVariant(111) << false << "A" << start << "";
        QTest::newRow("release") << int(StepListModel::StateColumn) << QVariant(1) << true << "  up"
                                 << MacroAction{100, kA, model::kStepRelease} << "";
        QTest::newRow("state 2 refused") << int(StepListModel::StateColumn) << QVariant(2) << false << "down" << start
                                         << "";
        // Delays are rounded down to a multiple of 10 (125 gives 120). Anything above 40000, even
        // a number too big for 32 bits, is stored as 40000 and prompts MACRO_ACTION_ERR_DELAY_MAX
        // with "40000". An empty text is 0, and text with letters or a minus sign is refused.
        QTest::newRow("delay rounded down") << int(StepListModel::DelayColumn) << QVariant(QStringLiteral("125"))
                                            << true << "120" << MacroAction{120, kA, model::kStepPress} << "";
        QTest::newRow("delay above the limit")
            << int(StepListModel::DelayColumn) << QVariant(QStringLiteral("40005")) << true << "40000"
            << MacroAction{40000, kA, model::kStepPress} << "MACRO_ACTION_ERR_DELAY_MAX";
        QTest::newRow("huge delay") << int(StepListModel::DelayColumn) << QVariant(QStringLiteral("99999999999999999"))
                                    << true << "40000" << MacroAction{40000, kA, model::kStepPress}
                                    << "MACRO_ACTION_ERR_DELAY_MAX";
        QTest::newRow("empty delay is 0") << int(StepListModel::DelayColumn) << QVariant(QString()) << true << "0"
                                          << MacroAction{0, kA, model::kStepPress} << "";
        QTest::newRow("delay with a letter refused")
            << int(StepListModel::DelayColumn) << QVariant(QStringLiteral("12a")) << false << "100" << start << "";
        QTest::newRow("negative delay refused")
            << int(StepListModel::DelayColumn) << QVariant(QStringLiteral("-10")) << false << "100" << start << "";
    }

    void editsStoreThroughTheList()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        QFETCH(MacroAction, stored);
        QFETCH(QString, message);
        Fixture f({{100, kA, model::kStepPress}});
        // Clears the changed flag first, so IsChanged reflects only this edit.
        f.list->SetChanged(false);
        QSignalSpy edited(f.model.get(), &StepListModel::StepEdited);
        QCOMPARE(f.model->setData(f.model->index(0, column), value), accepted);
        QCOMPARE(f.Cell(0, column), shown);
        QCOMPARE(f.list->Steps()[0], stored);
        QCOMPARE(edited.count(), accepted ? 1 : 0);
        QCOMPARE(f.list->IsChanged(), accepted);
        if (message.isEmpty()) {
            QVERIFY(f.prompts.messages.empty());
        } else {
            QCOMPARE(f.prompts.messages.size(), std::size_t{1});
            QCOMPARE(QString::fromStdString(f.prompts.messages[0].key), message);
            QCOMPARE(f.prompts.messages[0].args, std::vector<std::string>{"40000"});
        }
    }

    void selectionFollowsTheListBothWays()
    {
        // Steps in order: A state 0, A state 1, B state 0, B state 1; state 1 shows as "  up".
        Fixture f({{0, kA, 0}, {0, kA, 1}, {0, kB, 0}, {0, kB, 1}});
        QItemSelectionModel selection(f.model.get());
        // Once bound, selecting a row in the selection model sets the list's selected step, and
        // clearing the selection sets it to -1.
        f.model->BindSelection(&selection);
        QCOMPARE(f.list->SelectedStep(), -1);

        selection.setCurrentIndex(f.model->index(2, 1),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(f.list->SelectedStep(), 2);
        selection.clearSelection();
        QCOMPARE(f.list->SelectedStep(), -1);

        // A move in the list: the moved row stays selected and is announced for scrolling.
        f.list->SelectStep(1);
        QVERIFY(f.list->MoveStep(macros::MacroEditorList::StepMove::Bottom));
        QSignalSpy shown(f.model.get(), &StepListModel::ShowRow);
        f.model->Refresh();
        QCOMPARE(f.list->SelectedStep(), 3);
        QCOMPARE(selection.selectedRows().size(), 1);
        QCOMPARE(selection.selectedRows().front().row(), 3);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.front().front().toModelIndex().row(), 3);
        QCOMPARE(f.Cell(3, StepListModel::StateColumn), QStringLiteral("  up"));
        QCOMPARE(f.Cell(3, StepListModel::KeyColumn), QStringLiteral("A"));
    }

    // The recorder adds one row per key event after the selected row; the view hears of each insertion on its
    // own, with the changed delay of the row before, and is never reset.
    void recordingInsertsRowsWithoutResetting()
    {
        Fixture f;
        std::uint64_t now = 0;
        // The recorder's clock reads `now`, so the test sets the time of every event itself.
        macros::MacroRecorder recorder([&now] { return now; });
        recorder.SetRecordDelay(1);
        QVERIFY(recorder.ToggleRecording(*f.list));

        QTableView view;
        view.setModel(f.model.get());
        // Binding the view's selection model lets each recorded row become current; the last check
        // looks for row 3999.
        f.model->BindSelection(view.selectionModel());
        QSignalSpy resets(f.model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);

        // HandleKey gets the evdev codes raised by 8.
        const unsigned keys[] = {KEY_A + 8, KEY_B + 8};
        for (std::size_t i = 0; i < model::kMaxMacroActions + 10; ++i) {
            now += 7;
            // Each event comes 7 later than the one before. Events go in pairs, first A and then
            // B, and within each pair the second argument is false and then true.
            recorder.HandleKey(keys[(i / 2) % 2], i % 2 == 1, false);
            // Called after every event, so the model turns each new step into its own row
            // insertion.
            f.model->StepsRecorded();
        }
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), int(model::kMaxMacroActions)); // the rows beyond 4000 are not added
        QCOMPARE(f.model->rowCount(), int(model::kMaxMacroActions));
        // Each new row changes the delay of the row before it, so at least one dataChanged is
        // expected for every row after the first.
        QVERIFY(changed.count() >= int(model::kMaxMacroActions) - 1);
        for (int row : {0, 1, 2, 3999}) {
            const MacroAction& step = f.list->Steps()[static_cast<std::size_t>(row)];
            QCOMPARE(f.Cell(row, StepListModel::DelayColumn), QString::number(step.delay));
            QCOMPARE(f.Cell(row, StepListModel::KeyColumn), f.model->KeyName(step.key));
        }
        // Row 0 holds the 7 between the first event and the second; the last row has no event
        // after it, so its delay is 0.
        QCOMPARE(f.Cell(0, StepListModel::DelayColumn), QStringLiteral("7"));
        QCOMPARE(f.Cell(3999, StepListModel::DelayColumn), QStringLiteral("0"));
        QCOMPARE(view.selectionModel()->currentIndex().row(), 3999);
    }

    // Recording after a selected row in the middle: the new rows go after it and the row before takes the pause.
    void recordingAfterASelectedRow()
    {
        Fixture f({{30, kA, 0}, {40, kA, 1}});
        std::uint64_t now = 0;
        macros::MacroRecorder recorder([&now] { return now; });
        recorder.SetRecordDelay(1);
        f.list->SelectStep(0);
        // Recording starts with row 0 selected, so the new row goes in after it.
        QVERIFY(recorder.ToggleRecording(*f.list));
        QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
        now = 500;
        recorder.HandleKey(KEY_B + 8, false, false);
        f.model->StepsRecorded();
        QCOMPARE(inserted.count(), 1);
        // rowsInserted passes (parent, first, last); the first inserted row is 1.
        QCOMPARE(inserted.front().at(1).toInt(), 1);
        QCOMPARE(f.model->rowCount(), 3);
        // The pause of 500 goes to row 0, the new row takes row 0's old delay of 30, and the old
        // row 1 keeps 40 as row 2.
        QCOMPARE(f.Cell(0, StepListModel::DelayColumn), QStringLiteral("500"));
        QCOMPARE(f.Cell(1, StepListModel::KeyColumn), QStringLiteral("B"));
        QCOMPARE(f.Cell(1, StepListModel::DelayColumn), QStringLiteral("30"));
        QCOMPARE(f.Cell(2, StepListModel::DelayColumn), QStringLiteral("40"));
    }

    // A count that does not match the list (a caller that lost track) shows the list as it is.
    void mismatchedInsertionFallsBackToARefresh()
    {
        Fixture f({{0, kA, 0}});
        // Two steps are added to the list, but the model is told of one; it resets once and ends
        // up showing all three rows.
        f.list->InsertStep(1, {0, kB, 0});
        f.list->InsertStep(2, {0, kB, 1});
        QSignalSpy resets(f.model.get(), &QAbstractItemModel::modelReset);
        f.model->StepInserted(1); // two were added
        QCOMPARE(resets.count(), 1);
        QCOMPARE(f.model->rowCount(), 3);
    }

    void keyEditorOffersTheSelectableKeys()
    {
        // Row 0 holds a selectable key and row 1 one that is not selectable.
        Fixture f({{0, kB, 0}, {0, kVolumeUp, 0}});
        StepDelegate delegate(*f.model);
        QWidget parent;
        const QModelIndex cell = f.model->index(0, StepListModel::KeyColumn);
        auto* combo = qobject_cast<QComboBox*>(delegate.createEditor(&parent, {}, cell));
        QVERIFY(combo);
        QVERIFY(delegate.IsEditing());
        // One entry per selectable key, in KeyId order, so A is at 0 and B at 1.
        QCOMPARE(combo->count(), int(model::kSelectableKeyCount));
        QCOMPARE(combo->itemText(0), QStringLiteral("A"));
        delegate.setEditorData(combo, cell);
        QCOMPARE(combo->currentIndex(), 1); // B preselected

        QSignalSpy closed(&delegate, &QAbstractItemDelegate::closeEditor);
        // With no view attached, commitData is connected to setModelData by hand so the change is
        // stored.
        QObject::connect(&delegate, &QAbstractItemDelegate::commitData,
                         [&](QWidget* editor) { delegate.setModelData(editor, f.model.get(), cell); });
        combo->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the test emits it to stand for the user's
        // pick; this commits the key and closes the editor.
        emit combo->activated(0);
        QCOMPARE(f.list->Steps()[0].key, kA);
        QCOMPARE(closed.count(), 1);

        // A key that is not selectable preselects nothing, and leaving it alone stores nothing.
        const QModelIndex other = f.model->index(1, StepListModel::KeyColumn);
        auto* second = qobject_cast<QComboBox*>(delegate.createEditor(&parent, {}, other));
        delegate.setEditorData(second, other);
        // No entry is selected for a key that is not selectable, and setModelData with index -1
        // leaves the key as it was.
        QCOMPARE(second->currentIndex(), -1);
        delegate.setModelData(second, f.model.get(), other);
        QCOMPARE(f.list->Steps()[1].key, kVolumeUp);
    }

    void stateEditorOffersPressAndRelease()
    {
        Fixture f({{0, kA, model::kStepRelease}});
        StepDelegate delegate(*f.model);
        QWidget parent;
        const QModelIndex cell = f.model->index(0, StepListModel::StateColumn);
        auto* combo = qobject_cast<QComboBox*>(delegate.createEditor(&parent, {}, cell));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(1), QStringLiteral("  up"));
        delegate.setEditorData(combo, cell);
        // The stored release state selects entry 1; choosing entry 0 stores kStepPress.
        QCOMPARE(combo->currentIndex(), 1);
        combo->setCurrentIndex(0);
        delegate.setModelData(combo, f.model.get(), cell);
        QCOMPARE(f.list->Steps()[0].state, model::kStepPress);
    }

    void delayEditorTakesDigitsAndStopsTheRecorderFirst()
    {
        Fixture f({{250, kA, 0}});
        StepDelegate delegate(*f.model);
        QSignalSpy starting(&delegate, &StepDelegate::DelayEditStarting);
        QWidget parent;
        const QModelIndex cell = f.model->index(0, StepListModel::DelayColumn);
        auto* line = qobject_cast<QLineEdit*>(delegate.createEditor(&parent, {}, cell));
        QVERIFY(line);
        // DelayEditStarting is emitted as the delay editor is created, before any text is set.
        QCOMPARE(starting.count(), 1);
        delegate.setEditorData(line, cell);
        QCOMPARE(line->text(), QStringLiteral("250"));
        // The validator refuses letters, a minus sign, a leading space and a decimal point.
        for (const char* typed : {"12a", "-1", " 1", "1.5"}) {
            QString text = QString::fromLatin1(typed);
            int position = 0;
            QVERIFY2(line->validator()->validate(text, position) == QValidator::Invalid, typed);
        }

        // The editor's Apply ends an open edit and keeps the typed value.
        QObject::connect(&delegate, &QAbstractItemDelegate::commitData,
                         [&](QWidget* editor) { delegate.setModelData(editor, f.model.get(), cell); });
        line->setText(QStringLiteral("1234"));
        // FinishEditing commits the typed text through the connection above and closes the editor;
        // 1234 is stored rounded down to 1230.
        delegate.FinishEditing();
        QVERIFY(!delegate.IsEditing());
        QCOMPARE(f.list->Steps()[0].delay, 1230u);
        QCOMPARE(f.Cell(0, StepListModel::DelayColumn), QStringLiteral("1230"));
    }

    // The editors also work inside a real view (the view opens, commits and closes them).
    void editingInAView()
    {
        Fixture f({{250, kA, 0}});
        QTableView view;
        view.setModel(f.model.get());
        StepDelegate delegate(*f.model);
        // The view opens the editor and commits from it itself, so no manual commitData connection
        // is needed.
        view.setItemDelegate(&delegate);
        view.show();
        const QModelIndex cell = f.model->index(0, StepListModel::DelayColumn);
        view.edit(cell);
        // The delay editor is found by its object name.
        auto* line = view.findChild<QLineEdit*>(QStringLiteral("stepDelayEditor"));
        QVERIFY(line);
        line->setText(QStringLiteral("77"));
        delegate.FinishEditing();
        // 77 is stored rounded down to 70.
        QCOMPARE(f.list->Steps()[0].delay, 70u);
        // The view deletes a closed editor later, not at once, so the check retries until it is
        // gone.
        QTRY_VERIFY(!view.findChild<QLineEdit*>(QStringLiteral("stepDelayEditor")));
    }
};

QTEST_MAIN(StepListModelTest)
#include "StepListModelTest.moc"
