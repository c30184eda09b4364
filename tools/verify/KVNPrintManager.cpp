/*
 * Turns the steps and failures of a kvnverify run into console text. Argument and hash string
 * errors pass through printWithUsage, which adds the usage text, while the messages about files
 * stand alone. Errors and generated hashes print at every print type; progress and success texts
 * depend on mPrintType. At type 1 a start message leaves its line open and the later status
 * message finishes it, so a start call must come before the status call for the same file.
 */
#include "tools/verify/KVNPrintManager.h"

#include "tools/common/KVNOutput.h"

namespace {

// The compiler joins these literals into one string, so a line ends only where "\n" is written;
// the literal ending in "hash-files in " runs on into the next one. The "16|20 * 2" characters are
// the 32 for MD5 and 40 for SHA1 that KVNVerifyFilesController checks.
const char* const kUsage =
    "[1] Usage for verifying files:\n"
    "      kvnverify [-v[v]][-s] PATH [MD5|SHA1:HASHVALUE]\n"
    "\n"
    "      PATH         : /path/to/file.mov or seq102-505####.dpx\n"
    "\n"
    "      Options:\n"
    "        HASHVALUE  : hex string of 16|20 * 2 characters (for movies only)\n"
    "        -v         : verbose, prints status and result of verify\n"
    "        -vv        : more verbose, prints progress during verify\n"
    "        -s         : indicates, that PATH is a sequence.\n"
    "\n"
    "    The HASHVALUE is optional. If you don't deliver a HASHVALUE, kvnverify searches for hash-files in "
    "subfolders \"md5\"/\"sha1\" for hash files.\n"
    "\n"
    "    Examples:\n"
    "      Verify single movie file with hash-folder inside : kvnverify /path/to/file.mov\n"
    "      Verify single movie file with given hash value   : kvnverify /path/to/file.mov "
    "SHA1:a79302bfa825e1a57af2695177fe50c57984ec10\n"
    "      Verify all movie files in a folder               : kvnverify /path/to/files/*.mov\n"
    "      Create hash for files of a file sequence         : kvnverify /path/to/sequence102-105###.dpx\n"
    "\n"
    "[2] Usage for verifying files from a given hash file:\n"
    "      kvnverify [-v[v]] -h /path/to/hash_file\n"
    "\n"
    "    Examples:\n"
    "      kvnverify -h /path/to/hash_file.sha1/\n"
    "\n"
    "[3] Usage for creating hash values:\n"
    "      kvnverify [-v[v]]-c /path/to/file.mov\n"
    "\n"
    "    Examples:\n"
    "      kvnverify -c /path/to/file.mov/\n"
    "\n"
    "[4] Usage for parsing hash folder:\n"
    "      kvnverify [-v] -e PATH\n"
    "\n"
    "      PATH               : /path/to/[md5|sha1]/\n"
    "      Options: -v        : verbose, prints each file and status\n"
    "\n"
    "    NOTE: by using this command kvnverify only checks for existence of md5/sha1 hash files!\n"
    "\n"
    "    Examples:\n"
    "      kvnverify -e /path/to/files/sha1/\n";

} // namespace

KVNPrintManager& KVNPrintManager::shared()
{
    // Built on the first call and never deleted, so the object stays usable while exit() runs
    // static destructors.
    static KVNPrintManager* manager = new KVNPrintManager;
    return *manager;
}

void KVNPrintManager::printToolHeader()
{
    KVNOutput::write("kvnverify\nVerify of movies and image sequences\n\n");
}

void KVNPrintManager::printUsage()
{
    KVNOutput::write(kUsage);
}

void KVNPrintManager::printWithUsage(const std::string& message)
{
    // Callers pass messages with or without a final newline; both end up with one blank line
    // before the usage. "ERROR: Too many arguments." gets two newlines, a message already ending
    // in "\n" gets one more. The message must not be empty, because back() needs a last character.
    KVNOutput::write(message + (message.back() == '\n' ? "" : "\n") + "\n" + kUsage);
}

void KVNPrintManager::printTooManyArguments()
{
    printWithUsage("ERROR: Too many arguments.");
}

void KVNPrintManager::printWrongArguments()
{
    printWithUsage("ERROR: Wrong arguments - missing source movie or sequence.");
}

void KVNPrintManager::printErrorCantParseSequenceIdentifier()
{
    printWithUsage("ERROR: Can't parse sequence identifier.");
}

void KVNPrintManager::errorHashStringWrongFormat(const std::string& hashString)
{
    printWithUsage(KVNOutput::format("ERROR: Hash string \"%s\" has wrong format - can't parse input.\n",
                                     hashString.c_str()));
}

void KVNPrintManager::errorHashStringHasUnknownAlgorithm(const std::string& hashString, const std::string& algorithm)
{
    printWithUsage(KVNOutput::format("ERROR: Hash string \"%s\" has wrong format - unknown algorithm %s.\n",
                                     hashString.c_str(), algorithm.c_str()));
}

void KVNPrintManager::errorHashStringHasWrongLength(const std::string& hashString)
{
    printWithUsage(KVNOutput::format("ERROR: Hash string \"%s\" has wrong length.\n", hashString.c_str()));
}

void KVNPrintManager::printErrorFileDoesNotExistAtPath(const std::string& path)
{
    // Can follow startedVerifyingFile, whose line is still open at print type 1, hence the leading
    // break.
    KVNOutput::write(leadingBreak() + KVNOutput::format("ERROR: %s does not exist!\n", path.c_str()));
}

void KVNPrintManager::printErrorFileIsFolderAtPath(const std::string& path)
{
    // Needs no leading break: the controllers call it from checks made while no start line is
    // open.
    KVNOutput::print("ERROR: %s is a folder!\n", path.c_str());
}

void KVNPrintManager::printErrorNoHashesNotFoundInFolder(const std::string& folder)
{
    KVNOutput::print("ERROR: no hash file found in folder %s for verification!\n", folder.c_str());
}

void KVNPrintManager::printErrorHashFolderDoesNotExist(const std::string& folder)
{
    KVNOutput::print("ERROR: Wrong arguments - hash folder %s does not exist.\n", folder.c_str());
}

void KVNPrintManager::printErrorHashFileListsNoFiles(const std::string& path)
{
    KVNOutput::print("ERROR: hash file %s lists no files for verification!\n", path.c_str());
}

void KVNPrintManager::startedVerifyingFile(const std::string& path)
{
    // At type 1 the line stays open, so success reads "INFO: verifying a.mov... ok." on one line.
    // At type 2 it is closed at once, and the result gets a full line of its own.
    if (mPrintType != 0)
        KVNOutput::print("INFO: verifying %s...%s", path.c_str(), mPrintType == 2 ? "\n" : "");
}

void KVNPrintManager::startedGeneratingChecksumForFile(const std::string& path)
{
    if (mPrintType != 0)
        KVNOutput::print("INFO: generating checksum for file %s...%s", path.c_str(), mPrintType == 2 ? "\n" : "");
}

void KVNPrintManager::verifySucceededForFile(const std::string& path)
{
    // Type 2 repeats the path because the start line has already ended; type 1 only completes the
    // open line. Type 0 prints nothing on success.
    if (mPrintType == 2)
        KVNOutput::print("Verify of file (%s) ok.\n", path.c_str());
    else if (mPrintType == 1)
        KVNOutput::write(" ok.\n");
}

void KVNPrintManager::errorVerifyFailedForFile(const std::string& path)
{
    // Printed even at type 0, so a wrong hash is reported in a quiet run too.
    KVNOutput::write(leadingBreak() +
                     KVNOutput::format("ERROR: Verification of file (%s) failed, wrong hash.\n", path.c_str()));
}

void KVNPrintManager::printVerifyStatus(bool succeeded, const std::string& path)
{
    if (succeeded)
        verifySucceededForFile(path);
    else
        errorVerifyFailedForFile(path);
}

void KVNPrintManager::printGenerateChecksumStatus(bool succeeded, const std::string& path, const std::string& sha1,
                                                  const std::string& md5)
{
    // On failure the hash texts are left out, since the caller passes an empty string for a
    // checksum it could not get.
    if (!succeeded) {
        KVNOutput::write(leadingBreak() +
                         KVNOutput::format("ERROR: generating checksum of file (%s) failed.\n", path.c_str()));
        return;
    }
    std::string text;
    if (mPrintType == 2)
        text = KVNOutput::format("Checksum generation of file (%s) ok.\n", path.c_str());
    else if (mPrintType == 1)
        text = " ok.\n";
    // The hashes are the result of this mode, so they are added at every print type. At type 0
    // they are the whole text; at type 1 " ok." first closes the start line.
    text += KVNOutput::format("hash SHA1: %s\nhash MD5:  %s\n\n", sha1.c_str(), md5.c_str());
    // The text is already formatted and holds a path, so it goes to write; print would take a '%'
    // in it as a conversion.
    KVNOutput::write(text);
}

void KVNPrintManager::printFullPath(const std::string& path)
{
    if (mPrintType != 0)
        KVNOutput::print("%s\n", path.c_str());
}

void KVNPrintManager::successfullyCheckedForExistenceOfHashFilesInFolder(const std::string& folder)
{
    if (mPrintType != 0)
        KVNOutput::print("check for existence of files from hash folder (%s) ok.\n", folder.c_str());
}
