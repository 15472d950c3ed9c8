#include <QTest>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/NamedEvents.h"

using namespace keyvane::app;

namespace {

// A prefix of this test run's own, so that a running program of the same user is never touched.
std::string testPrefix()
{
    return "KeyvaneTest_" + std::to_string(::getpid()) + "_";
}

std::optional<mode_t> modeOf(const std::string& name)
{
    struct stat info {};
    if (::lstat(NamedEvents::BackingFile(name).c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mode & 07777;
}

// A semaphore as a run that crashed leaves it: created, never unlinked, with a count and a mode of its own.
void leaveBehind(const std::string& name, mode_t mode, unsigned count)
{
    sem_t* event = ::sem_open(name.c_str(), O_CREAT | O_EXCL, mode, count);
    QVERIFY(event != SEM_FAILED);
    ::sem_close(event);
}

int countOf(const std::string& name)
{
    sem_t* event = ::sem_open(name.c_str(), 0);
    if (event == SEM_FAILED) {
        return -1;
    }
    int value = -1;
    ::sem_getvalue(event, &value);
    ::sem_close(event);
    return value;
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

class NamedEventsTest : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void defaultPrefixBelongsToTheUser();
    void createdPrivateAndRemovedAtClose();
    void leftoversOfACrashedRunAreReplaced();
    void aStrangersSemaphoreIsNotUsed();
    void destructorRemovesThem();
    void closeLeavesTheEventsOfANewerInstance();
    void restoreMakesAgainWhatWent();
    void cleanup();
};

void NamedEventsTest::cleanup()
{
    for (int number = 1; number <= NamedEvents::kCount; ++number) {
        ::sem_unlink(NamedEvents::Name(testPrefix(), number).c_str());
    }
}

void NamedEventsTest::names_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << 1 << "/Keyvane_Event_Main_01";
    QTest::newRow("single digit padded") << 9 << "/Keyvane_Event_Main_09";
    QTest::newRow("two digits") << 10 << "/Keyvane_Event_Main_10";
    QTest::newRow("three digits not cut") << 100 << "/Keyvane_Event_Main_100";
    QTest::newRow("last") << 210 << "/Keyvane_Event_Main_210";
}

void NamedEventsTest::names()
{
    QFETCH(int, number);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(NamedEvents::Name("Keyvane_Event_", number)), expected);
}

void NamedEventsTest::defaultPrefixBelongsToTheUser()
{
    QCOMPARE(QString::fromStdString(NamedEvents::DefaultPrefix()),
             QStringLiteral("Keyvane_Event_%1_").arg(::geteuid()));
}

void NamedEventsTest::createdPrivateAndRemovedAtClose()
{
    // Even a umask that lets everything through must not open them to others.
    const UmaskScope permissive(0);
    NamedEvents events(testPrefix());
    QCOMPARE(events.Create(), NamedEvents::kCount);
    for (int number = 1; number <= NamedEvents::kCount; ++number) {
        const std::string name = NamedEvents::Name(testPrefix(), number);
        QVERIFY2(events.IsOpen(number), name.c_str());
        QCOMPARE(modeOf(name), std::optional<mode_t>(0600));
        QCOMPARE(countOf(name), 0); // an auto-reset event that starts unsignalled
    }
    events.Close();
    QCOMPARE(events.OpenCount(), 0);
    for (int number = 1; number <= NamedEvents::kCount; ++number) {
        QVERIFY(!modeOf(NamedEvents::Name(testPrefix(), number)));
    }
}

void NamedEventsTest::leftoversOfACrashedRunAreReplaced()
{
    const std::string first = NamedEvents::Name(testPrefix(), 1);
    const std::string middle = NamedEvents::Name(testPrefix(), 105);
    {
        const UmaskScope permissive(0);
        leaveBehind(first, 0644, 3);
        leaveBehind(middle, 0600, 1);
    }

    NamedEvents events(testPrefix());
    QCOMPARE(events.Create(), NamedEvents::kCount);
    // Fresh ones, not the old ones reopened: private again and unsignalled.
    QCOMPARE(modeOf(first), std::optional<mode_t>(0600));
    QCOMPARE(countOf(first), 0);
    QCOMPARE(countOf(middle), 0);
}

void NamedEventsTest::aStrangersSemaphoreIsNotUsed()
{
    const std::string name = NamedEvents::Name(testPrefix(), 7);
    leaveBehind(name, 0666, 5);

    // Told that the semaphores must belong to another user, the one found here is a stranger's.
    NamedEvents events(testPrefix(), ::geteuid() + 1);
    QCOMPARE(events.Create(), NamedEvents::kCount - 1);
    QVERIFY(!events.IsOpen(7));
    QVERIFY(events.IsOpen(6));
    events.Close();
    // Neither removed nor touched.
    QCOMPARE(countOf(name), 5);
}

void NamedEventsTest::destructorRemovesThem()
{
    {
        NamedEvents events(testPrefix());
        QCOMPARE(events.Create(), NamedEvents::kCount);
    }
    QVERIFY(!modeOf(NamedEvents::Name(testPrefix(), 1)));
    QVERIFY(!modeOf(NamedEvents::Name(testPrefix(), NamedEvents::kCount)));
}

void NamedEventsTest::closeLeavesTheEventsOfANewerInstance()
{
    // An instance whose runtime folder went is followed by a newer one, which makes the names again as its own
    // (a leftover of this user's is replaced); the older one's end leaves them.
    NamedEvents older(testPrefix());
    QCOMPARE(older.Create(), NamedEvents::kCount);
    NamedEvents newer(testPrefix());
    QCOMPARE(newer.Create(), NamedEvents::kCount);
    older.Close();
    QCOMPARE(older.OpenCount(), 0);
    for (int number = 1; number <= NamedEvents::kCount; ++number) {
        QVERIFY2(modeOf(NamedEvents::Name(testPrefix(), number)), NamedEvents::Name(testPrefix(), number).c_str());
    }
    newer.Close();
    QVERIFY(!modeOf(NamedEvents::Name(testPrefix(), 1)));
}

void NamedEventsTest::restoreMakesAgainWhatWent()
{
    NamedEvents events(testPrefix());
    QCOMPARE(events.Create(), NamedEvents::kCount);
    const std::string removed = NamedEvents::Name(testPrefix(), 3);
    const std::string replaced = NamedEvents::Name(testPrefix(), 200);
    QCOMPARE(::sem_unlink(removed.c_str()), 0);
    QCOMPARE(::sem_unlink(replaced.c_str()), 0);
    leaveBehind(replaced, 0600, 4);

    QCOMPARE(events.Restore(), NamedEvents::kCount);
    QCOMPARE(countOf(removed), 0);
    QCOMPARE(countOf(replaced), 0); // its own again, not the one found there
    events.Close();
    QVERIFY(!modeOf(removed));
    QVERIFY(!modeOf(replaced));
}

QTEST_MAIN(NamedEventsTest)
#include "NamedEventsTest.moc"
