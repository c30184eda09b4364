/*
 * Builds a virtual tape library on disk, runs kvnarchive against it and makes parsed mtx output
 * comparable as text. A test first writes the library, then calls archive(), which passes the
 * library's folder to the child process in an environment variable. Each run is a new process, so
 * tapes moved by one run are seen by the next only through the files in that folder.
 */
#include "tools/archive/tests/KVNArchiveTestSupport.h"

#include "tools/archive/KVNRealTapeLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

// Names and labels go into the XML as they are, so they must not contain characters such as & or
// <. An existing library.plist is replaced, but tape folders beside it stay.
void KVNArchiveFixture::writeLibrary(const std::vector<KVNVirtualChangerSpec>& changers,
                                     const std::map<std::string, unsigned long long>& capacities)
{
    std::filesystem::create_directories(libraryPath());
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                       "<key>changers</key><array>\n";
    for (const KVNVirtualChangerSpec& changer : changers) {
        text += "<dict><key>identifier</key><string>" + changer.identifier + "</string><key>name</key><string>" +
                changer.name + "</string><key>slots</key><array>\n";
        for (const KVNVirtualSlotSpec& slot : changer.slotSpecs) {
            text += "<dict><key>name</key><string>" + slot.name + "</string>";
            // An empty string means that the key is left out: a slot without "tape" is an empty
            // one.
            if (!slot.tape.empty())
                text += "<key>tape</key><string>" + slot.tape + "</string>";
            if (!slot.home.empty())
                text += "<key>home</key><string>" + slot.home + "</string>";
            text += "</dict>\n";
        }
        text += "</array></dict>\n";
    }
    text += "</array><key>tapes</key><dict>\n";
    for (const auto& [tape, capacity] : capacities)
        text += "<key>" + tape + "</key><dict><key>capacity</key><integer>" + std::to_string(capacity) +
                "</integer></dict>\n";
    text += "</dict></dict></plist>\n";
    writeFile(path("library/library.plist"), text);
}

void KVNArchiveFixture::writeSimpleLibrary(const std::map<std::string, unsigned long long>& capacities)
{
    KVNVirtualChangerSpec changer{"changer0", "Virtual Library", {{"Drive0", "", ""}, {"MailSlot0", "", ""}}};
    int slot = 1;
    // The map is sorted by label, so A00001L5 gets Slot1 and A00002L5 Slot2 in whatever order the
    // test lists them.
    for (const auto& [tape, capacity] : capacities)
        changer.slotSpecs.push_back({"Slot" + std::to_string(slot++), tape, ""});
    writeLibrary({changer}, capacities);
}

// The limits are a copy, and the library variable is added behind any environment the test has
// set, so both reach the child.
KVNToolResult KVNArchiveFixture::archive(std::vector<std::string> arguments, KVNToolLimits limits) const
{
    arguments.push_back("--debug");
    arguments.push_back("--stub");
    limits.environment.emplace_back("KORVANE_VIRTUAL_TAPE_LIBRARY", libraryPath());
    return kvnRunTool(kvnToolPath("kvnarchive"), arguments, limits);
}

int KVNArchiveFixture::system(const std::string& command)
{
    const int status = std::system(command.c_str());
    // For a pipeline the shell reports the status of the last program; -1 stands for a shell that
    // did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> kvnMtxStatusLines(const std::string& output)
{
    std::vector<std::string> lines;
    for (const KVNMtxElement& element : kvnParseMtxStatus(QString::fromStdString(output)))
        lines.push_back(element.name + (element.full ? ":Ready" : ":Empty") +
                        (element.label.empty() ? "" : ":" + element.label));
    return lines;
}
