/*
 * Checks how CommandLine picks the switches /Start and /Kill out of the arguments. Each switch
 * must match a whole argument, with any mix of ASCII letter case. Order and repeats are kept, and
 * other arguments are skipped. Has() must agree with the switch list. A separate case checks that
 * FromArgv never treats the program's own name as a switch.
 */
#include <QTest>

#include "app/CommandLine.h"

using namespace keyvane::app;

// Needed so a vector of Switch can be a QTest data column.
Q_DECLARE_METATYPE(std::vector<Switch>)

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void switchesInOrder_data();
    void switchesInOrder();
    void programNameIsNotAnArgument();
};

void CommandLineTest::switchesInOrder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::vector<Switch>>("expected");
    using S = std::vector<Switch>;

    QTest::newRow("none") << QStringList{} << S{};
    QTest::newRow("start as written") << QStringList{"/Start"} << S{Switch::Start};
    QTest::newRow("start lower") << QStringList{"/start"} << S{Switch::Start};
    QTest::newRow("start upper") << QStringList{"/START"} << S{Switch::Start};
    QTest::newRow("start mixed") << QStringList{"/sTaRt"} << S{Switch::Start};
    QTest::newRow("kill as written") << QStringList{"/Kill"} << S{Switch::Kill};
    QTest::newRow("kill upper") << QStringList{"/KILL"} << S{Switch::Kill};
    // The result is a list rather than a set, so both orders and repeats must come back as
    // written.
    QTest::newRow("start then kill keeps order") << QStringList{"/Start", "/Kill"} << S{Switch::Start, Switch::Kill};
    QTest::newRow("kill then start keeps order") << QStringList{"/kill", "/START"} << S{Switch::Kill, Switch::Start};
    QTest::newRow("repeated") << QStringList{"/start", "/Start"} << S{Switch::Start, Switch::Start};
    QTest::newRow("others between are ignored") << QStringList{"--verbose", "/Kill", "file.ini"} << S{Switch::Kill};
    // A switch has to be the whole argument: no trimming, no prefix match, no value after it, and
    // no other leading character than "/".
    QTest::newRow("near misses are not switches")
        << QStringList{"Start", "-Start", "/Start=1", "/Starts", " /Start", "/Start ", "/Sta", "/", ""} << S{};
    // Unicode case folding would turn these into "/start" and "/kill"; only ASCII letters fold here.
    QTest::newRow("long s is not s") << QStringList{QString::fromUtf8("/\u017Ftart")} << S{};
    QTest::newRow("dotted capital I is not i") << QStringList{QString::fromUtf8("/K\u0130LL")} << S{};
    QTest::newRow("kelvin sign is not k") << QStringList{QString::fromUtf8("/\u212Aill")} << S{};
}

void CommandLineTest::switchesInOrder()
{
    QFETCH(QStringList, arguments);
    QFETCH(std::vector<Switch>, expected);
    const CommandLine commandLine = CommandLine::Parse(arguments);
    QVERIFY(commandLine.Switches() == expected);
    // Has() is checked against the expected list, so the two can never disagree.
    QCOMPARE(commandLine.Has(Switch::Start),
             std::find(expected.begin(), expected.end(), Switch::Start) != expected.end());
    QCOMPARE(commandLine.Has(Switch::Kill),
             std::find(expected.begin(), expected.end(), Switch::Kill) != expected.end());
}

void CommandLineTest::programNameIsNotAnArgument()
{
    // A program installed under the name "/Kill" must not kill anything by being started.
    const char* argv[] = {"/Kill", "/start", nullptr};
    // With argc 2, argv[0] is the program name and is skipped, which leaves only "/start".
    const CommandLine commandLine = CommandLine::FromArgv(2, argv);
    QVERIFY(commandLine.Switches() == std::vector<Switch>{Switch::Start});
}

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
