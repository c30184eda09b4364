// Test entry point: every test program runs with a private home, so that no test touches the
// real XDG folders, and with a Qt application object for event-loop tests.
#include <QCoreApplication>
#include <QDir>
#include <cstdlib>
#include <gtest/gtest.h>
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

} // namespace

int main(int argc, char** argv)
{
    makePrivateHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef KORVANE_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    if (!gHome.empty() && !std::getenv("KORVANE_KEEP_TEST_HOME"))
        removeTree(gHome);
    return result;
}
