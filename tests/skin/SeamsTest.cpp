/*
 * Checks the layers between the program and real dialogs. MessageBoxes answers boxes from a static
 * queue or an answer handler and records each box it would have shown. FileDialogs answers from a
 * queue of file names and remembers the last request. PromptSeam's strict mode decides whether a
 * box with no answer may open for real. The queues, handler and logs are process-wide, so init and
 * cleanup reset them around every test. One test reruns this binary as a child process, marked by
 * an environment variable, to watch a strict failure end that process.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <map>

#include "skin/FileDialogs.h"
#include "skin/MessageBoxes.h"
#include "skin/PromptSeam.h"

using keyvane::skin::FileDialogs;
using keyvane::skin::MessageBoxes;
using keyvane::skin::PromptSeam;

namespace {

// A TextSource backed by a map whose missing keys yield kMissingText; a box built from such a key
// shows "#Error", as textsAreFilledFromTheLanguageFile expects.
class Texts : public keyvane::i18n::TextSource {
public:
    std::map<std::string, std::string, std::less<>> texts;
    std::string Lookup(keyvane::i18n::TextSection, std::string_view key) const override
    {
        auto found = texts.find(key);
        return found == texts.end() ? std::string(keyvane::i18n::kMissingText) : found->second;
    }
};

// Set only in the child process started by unansweredBoxEndsATestLoudly. Its presence switches
// that test to its failing branch and makes init skip the resets.
constexpr const char* kChildVariable = "KEYVANE_SEAMS_CHILD";

// Answers the real box that is about to open with `key` and reports what it looked like.
struct BoxAnswerer {
    // True only when the timer found a QMessageBox as the active modal widget. It stays false if
    // no box opened.
    bool sawBox = false;
    bool noWasDefault = false;
    QString text;

    // A zero-delay timer fires only once an event loop runs, which is inside the modal box's own
    // loop, so the box is already showing when it fires. Arm must therefore be called before the
    // call that opens the box.
    void Arm(int key)
    {
        QTimer::singleShot(0, [this, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            sawBox = true;
            text = box->text();
            // defaultButton returns a QPushButton, so it is cast to QAbstractButton to compare it
            // with button(No).
            noWasDefault = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
            if (key == Qt::Key_Escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (box->defaultButton()) {
                box->defaultButton()->click(); // what Return does
            } else {
                // With no default button the box is rejected, as Escape would do.
                box->reject();
            }
        });
    }
};

} // namespace

class SeamsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void queuedAnswersAreTakenInOrder();
    void textsAreFilledFromTheLanguageFile();
    void handlerActsWhileABoxIsOpen();
    void realQuestionHasNoAsDefault_data();
    void realQuestionHasNoAsDefault();
    void workerThreadGetsItsAnswer();
    void unansweredBoxEndsATestLoudly();
    void fileDialogsAnswerFromTheQueue();
    void filtersFromPipes_data();
    void filtersFromPipes();
};

void SeamsTest::init()
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return;
    // Answer queues, handler and logs are static, so anything left over from the previous test
    // would be taken as this test's answers.
    MessageBoxes::ResetForTests();
    FileDialogs::ResetForTests();
}

void SeamsTest::cleanup()
{
    // realQuestionHasNoAsDefault turns strict mode off. Restoring it here keeps an unexpected box
    // in a later test failing rather than opening.
    PromptSeam::SetStrict(true);
    MessageBoxes::ResetForTests();
}

void SeamsTest::queuedAnswersAreTakenInOrder()
{
    Texts texts;
    texts.texts = {{"APPLY_PROMPT", "Apply?"}, {"MAIN_NO_DEVICE_PROMPT", "No keyboard"}};
    MessageBoxes boxes(texts, nullptr, "Keyvane");
    // Four answers for four boxes, taken first in, first out: Yes, No, and Ok go to the three
    // questions, and the last Ok goes to the plain message.
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Yes);
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::No);
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Ok);
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Ok);
    QVERIFY(boxes.Ask("APPLY_PROMPT"));
    QVERIFY(!boxes.Ask("APPLY_PROMPT"));
    QVERIFY(!boxes.Ask("APPLY_PROMPT")); // OK is no Yes
    boxes.Show("MAIN_NO_DEVICE_PROMPT");
    // Zero pending answers shows that Show consumed an answer as well.
    QCOMPARE(MessageBoxes::PendingAnswers(), std::size_t(0));

    // TakeLog empties the log, so the second call at the end returns nothing.
    const auto log = MessageBoxes::TakeLog();
    QCOMPARE(log.size(), std::size_t(4));
    QCOMPARE(log[0].textKey, std::string("APPLY_PROMPT"));
    QVERIFY(log[0].question);
    QCOMPARE(log[3].textKey, std::string("MAIN_NO_DEVICE_PROMPT"));
    QCOMPARE(log[3].text, QString("No keyboard"));
    QCOMPARE(log[3].title, QString("Keyvane"));
    QVERIFY(!log[3].question);
    QVERIFY(MessageBoxes::TakeLog().empty());
}

void SeamsTest::textsAreFilledFromTheLanguageFile()
{
    Texts texts;
    texts.texts = {{"PROFILE_FORMAT_ERROR", "File %s is not a profile (%d%%)"}, {"PLAIN", "100%"}};
    MessageBoxes boxes(texts);
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Ok);
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Ok);
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Ok);
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Ok);
    // The arguments fill %s and %d in order, and %% becomes %. The %n inside the path stays as
    // written, so substituted values are not read as more directives.
    boxes.Show("PROFILE_FORMAT_ERROR", {"/tmp/a %n.prf", "50"});
    boxes.Show("PROFILE_FORMAT_ERROR"); // no arguments: shown as it stands
    // With no arguments, a lone % stays as written.
    boxes.Show("PLAIN");
    boxes.Show("MISSING_KEY");
    const auto log = MessageBoxes::TakeLog();
    QCOMPARE(log[0].text, QString("File /tmp/a %n.prf is not a profile (50%)"));
    QCOMPARE(log[1].text, QString("File %s is not a profile (%d%%)"));
    QCOMPARE(log[2].text, QString("100%"));
    QCOMPARE(log[3].text, QString("#Error"));
}

void SeamsTest::handlerActsWhileABoxIsOpen()
{
    Texts texts;
    MessageBoxes boxes(texts);
    int depth = 0;
    // The handler answers any box that has no queued answer. depth counts its calls, and the
    // static Info box reaches it as well as Ask.
    MessageBoxes::SetAnswerHandler([&](const MessageBoxes::Record& record) {
        ++depth;
        return record.question ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::Ok;
    });
    QVERIFY(boxes.Ask("X"));
    MessageBoxes::Info(nullptr, "About", "Version 1", "OK");
    QCOMPARE(depth, 2);
    // A queued answer still comes first.
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::No);
    QVERIFY(!boxes.Ask("X"));
    // depth is still 2, so the handler was not asked while a queued answer was waiting.
    QCOMPARE(depth, 2);
    const auto log = MessageBoxes::TakeLog();
    QCOMPARE(log[1].title, QString("About"));
    QCOMPARE(log[1].text, QString("Version 1"));
}

void SeamsTest::realQuestionHasNoAsDefault_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("return takes the default") << int(Qt::Key_Return);
    QTest::newRow("escape") << int(Qt::Key_Escape);
}

void SeamsTest::realQuestionHasNoAsDefault()
{
    QFETCH(int, key);
    // With strict mode off, a real QMessageBox opens. Both Return, which takes the default, and
    // Escape must leave Ask false, and the answerer confirms that No was the default.
    PromptSeam::SetStrict(false);
    Texts texts;
    texts.texts = {{"APPLY_PROMPT", "Apply now?"}};
    MessageBoxes boxes(texts);
    BoxAnswerer answerer;
    answerer.Arm(key);
    QVERIFY(!boxes.Ask("APPLY_PROMPT"));
    QVERIFY(answerer.sawBox);
    QVERIFY(answerer.noWasDefault);
    QCOMPARE(answerer.text, QString("Apply now?"));
}

void SeamsTest::workerThreadGetsItsAnswer()
{
    Texts texts;
    MessageBoxes boxes(texts);
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Yes);
    bool answer = false;
    // Ask runs on another thread and must still take the queued Yes. wait bounds the run to five
    // seconds, and the thread finishes before the unique_ptr destroys it.
    std::unique_ptr<QThread> worker(QThread::create([&] { answer = boxes.Ask("APPLY_PROMPT"); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    QVERIFY(answer);
}

void SeamsTest::unansweredBoxEndsATestLoudly()
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        Texts texts;
        // In strict mode, with no queued answer and no handler, Show ends the process, so the
        // return below is never reached.
        MessageBoxes(texts).Show("MAIN_NO_DEVICE_PROMPT");
        return; // not reached
    }
    // The parent reruns only this test function in a child, with the variable set and the
    // offscreen platform so no display is needed. It then expects a crash or a non-zero exit whose
    // output names the unanswered key.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"unansweredBoxEndsATestLoudly"});
    QVERIFY(child.waitForFinished(120000)); // a bound against a hang only: sanitizer builds start slowly
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(output.contains("MAIN_NO_DEVICE_PROMPT"), output.constData());
}

void SeamsTest::fileDialogsAnswerFromTheQueue()
{
    // File names queue like answers: the first dialog gets the path, and the second gets an empty
    // string, which reads as cancelled.
    FileDialogs::SetNextFileName("/tmp/a.prf");
    FileDialogs::SetNextFileName(QString()); // cancelled
    QCOMPARE(FileDialogs::GetOpenFileName(nullptr, "Import", "/home", "Profiles (*.prf)"), QString("/tmp/a.prf"));
    // LastRequest keeps the caption, folder and filter, and whether the dialog was for saving.
    const auto request = FileDialogs::LastRequest();
    QCOMPARE(request.caption, QString("Import"));
    QCOMPARE(request.folder, QString("/home"));
    QCOMPARE(request.filter, QString("Profiles (*.prf)"));
    QVERIFY(!request.save);
    QCOMPARE(FileDialogs::GetSaveFileName(nullptr, "Export", "/home", "Profiles (*.prf)", "prf"), QString());
    QVERIFY(FileDialogs::LastRequest().save);
}

// Each row turns pipe-separated description|pattern pairs into Qt's filter syntax. Entries are
// joined with ;;, semicolons within patterns become spaces, and a bracketed pattern already in the
// description is replaced by the real ones.
void SeamsTest::filtersFromPipes_data()
{
    QTest::addColumn<QString>("pipes");
    QTest::addColumn<QString>("filter");
    QTest::newRow("one entry") << "Profile Files|*.prf||"
                               << "Profile Files (*.prf)";
    QTest::newRow("two entries") << "Profiles|*.prf|All Files|*.*||"
                                 << "Profiles (*.prf);;All Files (*.*)";
    QTest::newRow("patterns joined") << "Pictures|*.bmp;*.jpg||"
                                     << "Pictures (*.bmp *.jpg)";
    QTest::newRow("shown patterns replaced") << "Profiles (*.prf)|*.prf;*.ini||"
                                             << "Profiles (*.prf *.ini)";
    QTest::newRow("without the closing bars") << "Profiles|*.prf"
                                              << "Profiles (*.prf)";
    // A description with no pattern after it is dropped, and the closing bars are optional.
    QTest::newRow("a text without pattern is dropped") << "Profiles|*.prf|Dangling"
                                                       << "Profiles (*.prf)";
    QTest::newRow("empty") << ""
                           << "";
}

void SeamsTest::filtersFromPipes()
{
    QFETCH(QString, pipes);
    QFETCH(QString, filter);
    QCOMPARE(FileDialogs::FilterFromPipes(pipes.toStdString()), filter);
}

QTEST_MAIN(SeamsTest)
#include "SeamsTest.moc"
