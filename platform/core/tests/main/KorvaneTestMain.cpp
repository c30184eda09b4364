// Test entry point: every test program runs with a private home, so that no test touches the
// real XDG folders, and with a Qt application object for event-loop tests.
#include "platform/core/tests/main/KorvaneTestChild.h"

#include "platform/core/KPUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifdef KORVANE_TEST_GUI
#include <QApplication>
#endif

namespace {

std::string gHome;

void removeTree(const std::string& path)
{
    QDir(QString::fromStdString(path)).removeRecursively();
}

void makePrivateHome()
{
    // A child process started by a test inherits its parent's home.
    if (const char* inherited = std::getenv("KORVANE_TEST_HOME")) {
        (void)inherited;
        return;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        std::exit(2);
    }
    gHome = pattern;
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "/home"},          {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"},
        {"XDG_STATE_HOME", "/state"}, {"XDG_CACHE_HOME", "/cache"},   {"XDG_RUNTIME_DIR", "/runtime"},
    };
    for (const auto& [name, sub] : folders) {
        const std::string path = gHome + sub;
        mkdir(path.c_str(), 0700);
        setenv(name, path.c_str(), 1);
    }
    setenv("KORVANE_TEST_HOME", gHome.c_str(), 1);
}

std::map<std::string, KorvaneTestChildFunction>& children()
{
    static std::map<std::string, KorvaneTestChildFunction> table;
    return table;
}

constexpr int kChildLimitMs = 120000;

} // namespace

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: a queued invocation hands its slot object to the
// receiving thread through Qt's event queue, and Qt's reference counts free shared values,
// with synchronisation the checker cannot see. Built in, so that children need no options. The
// slot object's calls are inlined from qobjectdefs_impl.h (their frames are named "call" and
// "impl"), and the event that carries a queued call is deleted on the receiving thread.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QtPrivate::QFunctorSlotObject\n"
           "race:qobjectdefs_impl.h\n"
           "race:QMetaObject::invokeMethod\n"
           "race:QMetaCallEvent::~QMetaCallEvent\n"
           "called_from_lib:libQt6Core.so.6\n"
           // Qt's painting scales images on threads of its own; its threads' event loops run on
           // GLib's allocator.
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
#endif

KorvaneTestChildRegistration::KorvaneTestChildRegistration(const char* name, KorvaneTestChildFunction function)
{
    children()[name] = function;
}

QProcess* korvaneStartTestChild(const QString& name, const QStringList& arguments,
                                const QProcessEnvironment& extraEnvironment)
{
    // The child reads the defaults file: this process's pending changes go there first.
    KPUserDefaults::writeAllPendingChanges();
    auto* child = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_TEST_CHILD"), name);
    for (const QString& key : extraEnvironment.keys())
        environment.insert(key, extraEnvironment.value(key));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(QCoreApplication::applicationFilePath(), arguments);
    return child;
}

KorvaneChildResult korvaneWaitForTestChild(QProcess* child)
{
    KorvaneChildResult result;
    if (child->waitForStarted(kChildLimitMs)) {
        if (!child->waitForFinished(kChildLimitMs)) {
            child->kill();
            child->waitForFinished();
        } else if (child->exitStatus() == QProcess::NormalExit) {
            result.exitCode = child->exitCode();
        }
    }
    result.output = child->readAll();
    delete child;
    return result;
}

KorvaneChildResult korvaneRunTestChild(const QString& name, const QStringList& arguments,
                                       const QProcessEnvironment& extraEnvironment)
{
    return korvaneWaitForTestChild(korvaneStartTestChild(name, arguments, extraEnvironment));
}

bool korvaneLocaleAvailable(const char* name)
{
    const locale_t probe = newlocale(LC_ALL_MASK, name, locale_t(nullptr));
    if (!probe)
        return false;
    freelocale(probe);
    return true;
}

int main(int argc, char** argv)
{
    makePrivateHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef KORVANE_TEST_GUI
    auto app = std::make_unique<QApplication>(argc, argv);
#else
    auto app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    if (const char* childName = std::getenv("KORVANE_TEST_CHILD")) {
        auto it = children().find(childName);
        if (it == children().end()) {
            std::fprintf(stderr, "no test child named %s\n", childName);
            return 2;
        }
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        return it->second(arguments);
    }
    int result = RUN_ALL_TESTS();
    // Pending defaults are written as the application object ends, into the home still there.
    app.reset();
    if (!gHome.empty() && !std::getenv("KORVANE_KEEP_TEST_HOME"))
        removeTree(gHome);
    // CTest runs a suite per process and counts it as skipped only when every case it ran was.
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (const char* skipExit = std::getenv("KORVANE_TEST_SKIP_EXIT");
        skipExit && result == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
        result = std::atoi(skipExit);
    return result;
}
