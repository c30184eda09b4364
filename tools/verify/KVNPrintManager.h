/*
 * Gives the verify controllers one shared object for their messages, so a single print type
 * governs them all. The type should be set before a run starts, because messages read it at the
 * moment they print. The object does not remember whether a start line is open, so pairing start
 * and status calls is left to the caller.
 */
#pragma once

#include <string>

// Every message of kvnverify. Print type 0 is quiet, 1 follows "-v", 2 follows "-vv".
class KVNPrintManager {
public:
    static KVNPrintManager& shared();

    int printType() const { return mPrintType; }
    // Takes the value unchecked. A 3, for instance, would print start lines but no success text.
    void setPrintType(int type) { mPrintType = type; }

    void printToolHeader();
    void printUsage();
    void printTooManyArguments();
    void printWrongArguments();
    void printErrorCantParseSequenceIdentifier();
    void errorHashStringWrongFormat(const std::string& hashString);
    void errorHashStringHasUnknownAlgorithm(const std::string& hashString, const std::string& algorithm);
    void errorHashStringHasWrongLength(const std::string& hashString);
    void printErrorFileDoesNotExistAtPath(const std::string& path);
    void printErrorFileIsFolderAtPath(const std::string& path);
    void printErrorNoHashesNotFoundInFolder(const std::string& folder);
    void printErrorHashFolderDoesNotExist(const std::string& folder);
    void printErrorHashFileListsNoFiles(const std::string& path);
    void startedVerifyingFile(const std::string& path);
    void startedGeneratingChecksumForFile(const std::string& path);
    void verifySucceededForFile(const std::string& path);
    void errorVerifyFailedForFile(const std::string& path);
    void printVerifyStatus(bool succeeded, const std::string& path);
    void printGenerateChecksumStatus(bool succeeded, const std::string& path, const std::string& sha1,
                                     const std::string& md5);
    void printFullPath(const std::string& path);
    void successfullyCheckedForExistenceOfHashFilesInFolder(const std::string& folder);

private:
    void printWithUsage(const std::string& message);
    // Ends a start line left open at type 1; at type 0 no such line was printed.
    std::string leadingBreak() const { return mPrintType != 0 ? "\n" : ""; }

    int mPrintType = 0;
};
