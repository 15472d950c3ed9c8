// Random mixes of starts, /Start, /Kill, stopped, continued, terminated and killed instances, round after round:
// whatever happens, at most one instance is left, holding the lock, and every other start ended with code 0.
// The seed is printed; KEYVANE_SOAK_SEED replays a round that failed.
#include <csignal>
#include <memory>
#include <random>

#include <QTemporaryDir>
#include <QTest>

#include "InstanceRun.h"

using namespace instance_test;

class InstanceSoakTest : public QObject {
    Q_OBJECT
private slots:
    void randomMixesLeaveOneInstanceAtMost_data();
    void randomMixesLeaveOneInstanceAtMost();
};

void InstanceSoakTest::randomMixesLeaveOneInstanceAtMost_data()
{
    QTest::addColumn<unsigned>("seed");
    const QByteArray chosen = qgetenv("KEYVANE_SOAK_SEED");
    const unsigned base = chosen.isEmpty() ? std::random_device{}() : chosen.toUInt();
    const int rounds = chosen.isEmpty() ? 12 : 1;
    for (int round = 0; round < rounds; ++round) {
        const unsigned seed = base + static_cast<unsigned>(round);
        QTest::addRow("seed %u", seed) << seed;
    }
}

void InstanceSoakTest::randomMixesLeaveOneInstanceAtMost()
{
    QFETCH(unsigned, seed);
    std::mt19937 random(seed);
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const std::string prefix = "KvSoak" + std::to_string(::getpid()) + "_";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("KEYVANE_EVENT_PREFIX", QString::fromStdString(prefix));
    InstanceRun run(helperProgram(), environment,
                    std::filesystem::path(runtime.path().toStdString()) / "keyvane", prefix);

    const QList<QStringList> lines{{}, {}, {}, {"/Start"}, {"/Kill"}, {"/Kill", "/Start"}};
    std::vector<int> stopped;
    int stoppedFor = 0;
    const auto continueAll = [&] {
        for (const int index : stopped) {
            run.Signal(index, SIGCONT);
        }
        stopped.clear();
        stoppedFor = 0;
    };
    const int actions = 10 + pick(10);
    for (int action = 0; action < actions; ++action) {
        const int holder = run.Holder();
        const int what = pick(100);
        if (what < 45 || holder < 0) {
            const int count = chance(30) ? 2 + pick(4) : 1;
            for (int i = 0; i < count; ++i) {
                run.Launch(lines.at(pick(static_cast<int>(lines.size()))));
            }
        } else if (what < 60) {
            run.Signal(holder, SIGSTOP);
            stopped.push_back(holder);
        } else if (what < 75) {
            run.Signal(holder, SIGTERM); // stopped or not: a stopped one ends once continued
        } else if (what < 82) {
            run.Signal(holder, SIGKILL);
        } else {
            continueAll();
        }
        QTest::qWait(pick(150));
        // Nothing stays stopped for long: the starts waiting for it would only wait out their time-out.
        if (!stopped.empty() && ++stoppedFor > 4) {
            continueAll();
        }
    }
    continueAll();
    run.Settle();
    if (run.Holder() < 0) {
        // One killed outright may have left its socket and events; the next instance takes them over.
        QVERIFY(run.WaitUntilInstance(run.Launch()));
        run.Settle();
    }
    run.VerifyOneInstanceAtMost();
    QVERIFY(!QTest::currentTestFailed());
    run.EndAndVerifyNothingLeft();
}

QTEST_MAIN(InstanceSoakTest)
#include "InstanceSoakTest.moc"
