// The digests a run computes beside the MD5 of one file (SHA-256 when asked for, and the
// digest a listed file is checked by), fed from the same pass as the MD5, on the one-file path
// and in the lanes alike. Internal to the run.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChecksumFile.h"
#include "FileList.h"
#include "RunOptions.h"
#include "ShaDigest.h"
#include "Texts.h"

namespace Run::detail {

class OtherDigests final : public Engine::ByteSink {
public:
    using Algorithm = ChecksumFile::Algorithm;

    // What the run wants beside the MD5 of entry.
    OtherDigests(const TListEntry& entry, const RunOptions& options) {
        if (options.sha256) want(Algorithm::Sha256);
        if (!entry.Expected.empty()) want(entry.Algorithm);
    }
    // Whether a run with these options over these entries wants any digest beside the MD5.
    template <class Entries>
    static bool AnyWanted(const Entries& entries, const RunOptions& options) {
        if (options.sha256) return true;
        for (const auto& e : entries)
            if (!e.second->Expected.empty() && e.second->Algorithm != Algorithm::Md5) return true;
        return false;
    }

    bool Empty() const { return contexts_.empty(); }
    void Take(const std::uint8_t* bytes, std::size_t length) override {
        for (auto& c : contexts_) c.second->Take(bytes, length);
    }
    // (algorithm, hex) in the order the log shows them, once result is Ok. Where the system's
    // library could not give a digest, result becomes a failure that says so: no verdict
    // without it.
    std::vector<std::pair<Algorithm, std::string>> Finish(Engine::DigestResult& result) {
        std::vector<std::pair<Algorithm, std::string>> out;
        if (result.status != Engine::DigestStatus::Ok) return out;
        for (Algorithm a : {Algorithm::Sha1, Algorithm::Sha256, Algorithm::Sha512})
            for (auto& c : contexts_)
                if (c.first == a) out.emplace_back(a, c.second->FinishHex());
        for (const auto& sha : out)
            if (sha.second.empty()) {
                result.status = Engine::DigestStatus::Failed;
                result.error = OsFile::MakeError(OsFile::ErrorKind::Other, 0);
                result.error.text = Texts::DigestUnavailableReason(ChecksumFile::AlgorithmName(sha.first));
            }
        return out;
    }

private:
    void want(Algorithm algorithm) {
        if (algorithm == Algorithm::Md5) return;
        for (const auto& c : contexts_)
            if (c.first == algorithm) return;
        contexts_.emplace_back(algorithm, std::make_unique<Engine::ShaContext>(kindOf(algorithm)));
    }
    static Engine::ShaKind kindOf(Algorithm a) {
        return a == Algorithm::Sha1 ? Engine::ShaKind::Sha1
               : a == Algorithm::Sha512 ? Engine::ShaKind::Sha512
                                        : Engine::ShaKind::Sha256;
    }
    std::vector<std::pair<Algorithm, std::unique_ptr<Engine::ShaContext>>> contexts_;
};

}  // namespace Run::detail
