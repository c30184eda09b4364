#pragma once

#include "tools/common/KVNFileSequence.h"
#include "tools/common/KVNHashList.h"

#include <memory>
#include <optional>
#include <string>

using KVNFileSequence = KVNBasicFileSequence<uint32_t>;

// One mode of kvnverify; performVerify runs it and ends the process on failure.
class KVNVerifyController {
public:
    explicit KVNVerifyController(std::string inPath) : mInPath(std::move(inPath)) {}
    virtual ~KVNVerifyController() = default;
    virtual void performVerify() = 0;
    const std::string& inPath() const { return mInPath; }

protected:
    std::string mInPath;
};

// Verifies a file, or every frame file of a sequence, against a hash string.
class KVNVerifyFilesController : public KVNVerifyController {
public:
    KVNVerifyFilesController(std::string inPath, bool isSequence)
        : KVNVerifyController(std::move(inPath)), mIsSequence(isSequence)
    {
    }

    void performVerify() override;
    virtual void prepareVerification() {}
    virtual void performVerification();
    void performVerificationWithFileSequence(const KVNFileSequence& sequence);
    virtual bool performVerificationForFile(const std::string& path);
    bool fileExistsAtPath(const std::string& path);

    const std::optional<KVNHashList>& hashList() const { return mHashList; }
    const std::optional<std::string>& hashString() const { return mHashString; }
    bool isSequence() const { return mIsSequence; }

protected:
    std::optional<KVNHashList> mHashList;
    std::optional<std::string> mHashString;
    bool mIsSequence;
};

class KVNVerifyFileWithHashStringController : public KVNVerifyFilesController {
public:
    KVNVerifyFileWithHashStringController(std::string inPath, std::string hashString, bool isSequence)
        : KVNVerifyFilesController(std::move(inPath), isSequence)
    {
        mHashString = std::move(hashString);
    }
};

// "-h": every file the given hash list names, relative to the list's folder.
class KVNVerifyFilesFromHashFileController : public KVNVerifyFilesController {
public:
    using KVNVerifyFilesController::KVNVerifyFilesController;
    void prepareVerification() override;
    void performVerification() override;
    bool performVerificationForFile(const std::string& name) override;
};

// The hash list beside the file, in its "md5" or "sha1" folder.
class KVNVerifyBySearchingHashFilesController : public KVNVerifyFilesController {
public:
    using KVNVerifyFilesController::KVNVerifyFilesController;
    std::string hashFileNameFromHashFolder();
    void prepareVerification() override;
    bool performVerificationForFile(const std::string& path) override;
};

// "-c": prints the SHA-1 and MD5 of each file.
class KVNCreateHashValueController : public KVNVerifyFilesController {
public:
    using KVNVerifyFilesController::KVNVerifyFilesController;
    bool performVerificationForFile(const std::string& path) override;
};

// "-e": every file the hash lists of a hash folder name must exist.
class KVNCheckHashFilesController : public KVNVerifyController {
public:
    using KVNVerifyController::KVNVerifyController;
    void performVerify() override;
};

class KVNVerifyControllerFactory {
public:
    static std::unique_ptr<KVNVerifyController> controller(const std::string& inPath,
                                                           const std::optional<std::string>& hashString,
                                                           bool isSequence, bool checkForExistence,
                                                           bool hashFileGiven, bool createHashValue);
};
