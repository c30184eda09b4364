// A small tool on the command-line framework: prints what it parsed, or its usage with -h.
#include "platform/core/KPClassRegistry.h"
#include "utilities/ipc/KUApplication.h"

#include <QTimer>
#include <cstdio>

// Declares what the demo accepts and reacts to the parsed result: usage with exit code 2 for help,
// otherwise a printout whose exit code is the number of plain arguments.
class KUDemoToolDelegate : public KUApplicationDelegate
{
    KP_OBJECT(KUDemoToolDelegate)
public:
    std::shared_ptr<KUApplicationConfiguration> applicationConfiguration() const override
    {
        KUApplicationOptionList list = KUApplication::optionsWithLongIdentifierShortIdentifierAndUsage(
            {"verbose", "v", "print more", "help", "h", "print this text"});
        list += KUApplication::parametersWithLongIdentifierShortIdentifierUsageTypeAndName(
            {"fps", "f", "frame rate", "float", "rate", "start", "d", "start frame", "int", "frame", "reel", "r",
             "reel name", "string", "name"});
        return std::make_shared<KUApplicationConfiguration>("usage: kudemo [options] file", "done.", list);
    }

    void runWithArguments(KUApplication& application, const KUApplicationArguments& arguments) override
    {
        // Help wins over everything else on the command line, and the early return keeps the timer
        // below from replacing the exit code.
        if (arguments.options().contains("help")) {
            application.printUsage();
            application.setExitCode(2);
            application.setFinished(true);
            return;
        }
        const QByteArray text = arguments.description().toUtf8();
        // Printing through "%s" keeps percent signs in the arguments from being read as format
        // codes.
        std::printf("%s\n", text.constData());
        // Finishes from the event loop, as tools with asynchronous work do.
        QTimer::singleShot(10, [&application, n = arguments.arguments().size()] {
            // The count was copied into the lambda because arguments is a reference that may be
            // gone by now; application is held by reference and must outlive the timer.
            application.setExitCode(qint64(n));
            application.setFinished(true);
        });
    }
};
// Makes the class available under the name that main() passes as a string, so the two must stay
// the same.
KP_REGISTER_CLASS(KUDemoToolDelegate, KUApplicationDelegate);

int main(int argc, char** argv)
{
    // Turns buffering off, so text is written at once and appears in order when the output is a
    // pipe.
    setvbuf(stdout, nullptr, _IONBF, 0);
    return KURunApplicationWithDelegateClass("KUDemoToolDelegate", argc, argv);
}
