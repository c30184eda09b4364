/*
 * Turns the command line into one query and runs it against a tape library. kvnArchiveMain parses
 * the arguments, opens the virtual or the real library and passes both to kvnArchiveRun, which
 * picks the function for the query. Parsing is complete before a library is opened, so a malformed
 * command line reaches no device. Failures travel up as KVNArchiveFailure, and archiveFail turns
 * them into an output line and an exit status.
 */
#include "tools/archive/KVNArchiveTool.h"

#include "tools/archive/KVNArchiveDiagnostics.h"
#include "tools/archive/KVNArchiveReader.h"
#include "tools/archive/KVNArchiveWriter.h"
#include "tools/archive/KVNRealTapeLibrary.h"
#include "tools/archive/KVNVirtualTapeLibrary.h"
#include "tools/common/KVNOutput.h"

#include <QFile>
#include <cstdlib>

namespace {

// A static inside the function is built on first use, so the opener can be replaced at any time
// before the library is opened.
KVNRealLibraryOpener& archiveRealOpener()
{
    static KVNRealLibraryOpener opener = [](std::unique_ptr<KVNTapeLibrary>& library) {
        return kvnOpenConfiguredTapeLibrary(library);
    };
    return opener;
}

// Keeps empty parts, so the caller can reject them: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty part.
std::vector<std::string> archiveSplit(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

int archiveList(KVNTapeLibrary& library)
{
    for (const KVNChangerInfo& changer : library.changers())
        KVNOutput::write(changer.identifier + ":" + KVNOutput::printable(changer.name) + "\n");
    return KVNArchiveSuccess;
}

// Collects lines such as "Drive1:Ready:LABEL" and writes them in one go; the label is left out
// where it is empty.
int archiveStatus(const std::string& changer, KVNTapeLibrary& library)
{
    std::vector<KVNSlotInfo> slotList;
    if (KVNArchiveFailure failure = library.slotsOfChanger(changer, slotList))
        return archiveFail(failure);
    std::string text;
    for (const KVNSlotInfo& slot : slotList)
        text += slot.name + (slot.full ? ":Ready" : ":Empty") + (slot.label.empty() ? "" : ":" + slot.label) + "\n";
    KVNOutput::write(text);
    return KVNArchiveSuccess;
}

// Works from a slot list taken before the first unload. The first failure ends it, leaving the
// later drives as they are and the closing "Reset:" line unwritten.
int archiveReset(const std::string& changer, KVNTapeLibrary& library)
{
    std::vector<KVNSlotInfo> slotList;
    if (KVNArchiveFailure failure = library.slotsOfChanger(changer, slotList))
        return archiveFail(failure);
    for (const KVNSlotInfo& slot : slotList) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        if (slot.name.rfind("Drive", 0) != 0 || !slot.full)
            continue;
        KVNOutput::write("Unloading:" + slot.name + ":" + slot.label + "\n");
        if (KVNArchiveFailure failure = library.unload(changer, slot.name))
            return archiveFail(failure);
    }
    KVNOutput::write("Reset:" + changer + "\n");
    return KVNArchiveSuccess;
}

} // namespace

KVNArchiveFailure kvnArchiveParseOptions(const std::vector<std::string>& arguments, KVNArchiveOptions& options)
{
    // Drops whatever the caller's structure held from an earlier parse.
    options = KVNArchiveOptions();
    bool haveTapes = false;
    std::string tapeList;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next argument whatever it looks like, so "--clip -t" makes "-t" the source. A
        // missing or empty value counts as a failure.
        auto takeValue = [&](std::string& value) -> bool {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return false;
            value = arguments[++i];
            return true;
        };
        KVNArchiveOptions::Query query = KVNArchiveOptions::None;
        if (argument == "--list")
            query = KVNArchiveOptions::List;
        else if (argument == "--status")
            query = KVNArchiveOptions::Status;
        else if (argument == "--reset")
            query = KVNArchiveOptions::Reset;
        else if (argument == "--clip")
            query = KVNArchiveOptions::Clip;
        else if (argument == "--extract")
            query = KVNArchiveOptions::Extract;
        if (query != KVNArchiveOptions::None) {
            if (options.query != KVNArchiveOptions::None)
                return {KVNArchiveBadOptions, "more than one query: " + argument};
            options.query = query;
            if (query != KVNArchiveOptions::List && !takeValue(options.value))
                return {KVNArchiveBadOptions, argument + " needs a value"};
        } else if (argument == "-t") {
            if (haveTapes || !takeValue(tapeList))
                return {KVNArchiveBadOptions, "-t needs one list of tapes"};
            haveTapes = true;
        } else if (argument == "--stub") {
            options.stub = true;
        } else if (argument == "--debug") {
            options.debug = true;
        } else {
            return {KVNArchiveBadOptions, "unknown option " + argument};
        }
    }
    if (options.query == KVNArchiveOptions::None)
        return {KVNArchiveNoQuery, "no query option"};
    const bool needsTapes = options.query == KVNArchiveOptions::Clip || options.query == KVNArchiveOptions::Extract;
    // Catches both cases: a query that lacks its tapes, and tapes given to a query that has no use
    // for them.
    if (needsTapes != haveTapes)
        return {KVNArchiveBadOptions, needsTapes ? "the query needs -t" : "-t does not go with this query"};
    if (!needsTapes)
        return {};
    for (const std::string& item : archiveSplit(tapeList, ',')) {
        if (options.query == KVNArchiveOptions::Clip) {
            if (item.empty() || item.find(':') != std::string::npos)
                return {KVNArchiveBadOptions, "malformed tape list " + tapeList};
            options.tapes.push_back(item);
            continue;
        }
        // The last colon separates the block, so "A:B:120" means tape "A:B" and block 120. Without
        // a colon blockText stays empty and is refused below.
        const size_t colon = item.rfind(':');
        const std::string blockText = colon == std::string::npos ? std::string() : item.substr(colon + 1);
        // Nineteen digits are at most 9999999999999999999, which fits into 64 bits, so strtoull
        // cannot overflow. A colon at position 0 means an empty tape name.
        if (colon == 0 || blockText.empty() || blockText.find_first_not_of("0123456789") != std::string::npos ||
            blockText.size() > 19)
            return {KVNArchiveSlicesInvalid, "malformed slice list " + tapeList};
        options.tapes.push_back(item.substr(0, colon));
        options.blocks.push_back(strtoull(blockText.c_str(), nullptr, 10));
    }
    return {};
}

int kvnArchiveRun(const KVNArchiveOptions& options, KVNTapeLibrary& library)
{
    // Set here as well, for callers that do not come through kvnArchiveMain.
    archiveSetDebug(options.debug);
    switch (options.query) {
    case KVNArchiveOptions::List:
        return archiveList(library);
    case KVNArchiveOptions::Status:
        return archiveStatus(options.value, library);
    case KVNArchiveOptions::Reset:
        return archiveReset(options.value, library);
    case KVNArchiveOptions::Clip:
        return archiveClip(options, library);
    case KVNArchiveOptions::Extract:
        return archiveExtract(options, library);
    case KVNArchiveOptions::None:
        break;
    }
    // Reached only without a query, which the parser refuses but a caller with its own options can
    // pass.
    return archiveFail({KVNArchiveNoQuery, "no query option"});
}

// Has to run before kvnArchiveMain opens the library. Nothing guards the opener against concurrent
// use, and calling an empty std::function throws.
void kvnArchiveSetRealLibraryOpener(KVNRealLibraryOpener opener)
{
    archiveRealOpener() = std::move(opener);
}

int kvnArchiveMain(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    KVNArchiveOptions options;
    if (KVNArchiveFailure failure = kvnArchiveParseOptions(arguments, options))
        return archiveFail(failure);
    // Switched on before the library is opened, so that the opening can already log.
    archiveSetDebug(options.debug);
    std::unique_ptr<KVNTapeLibrary> library;
    KVNArchiveFailure failure;
    if (options.stub) {
        // getenv returns null for an unset variable; an empty name is passed on instead.
        const char* folder = getenv("KORVANE_VIRTUAL_TAPE_LIBRARY");
        failure = KVNVirtualTapeLibrary::open(QFile::decodeName(folder ? folder : ""), library);
    } else {
        failure = archiveRealOpener()(library);
    }
    // The library is dereferenced only after this test.
    if (failure)
        return archiveFail(failure);
    return kvnArchiveRun(options, *library);
}
