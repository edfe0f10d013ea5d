// The digests a run computes beside the MD5 of one file (SHA-256 when asked for, and the
// digest a listed file is checked by), fed from the same pass as the MD5, on the one-file path
// and in the lanes alike. Internal to the run.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "DigestKinds.h"
#include "FileList.h"
#include "RunOptions.h"
#include "ShaDigest.h"
#include "Texts.h"

namespace Run::detail {

class OtherDigests final : public Engine::ByteSink {
public:
    using Kind = DigestKinds::Kind;

    // What the run wants beside the MD5 of entry.
    OtherDigests(const TListEntry& entry, const RunOptions& options) {
        if (options.sha256) want(Kind::Sha256);
        if (!entry.Expected.empty()) want(entry.Algorithm);
    }
    // Whether a run with these options over these entries wants any digest beside the MD5.
    template <class Entries>
    static bool AnyWanted(const Entries& entries, const RunOptions& options) {
        if (options.sha256) return true;
        for (const auto& e : entries)
            if (!e.second->Expected.empty() && !DigestKinds::Of(e.second->Algorithm).platform.empty()) return true;
        return false;
    }

    bool Empty() const { return wanted_ == 0; }
    void Take(const std::uint8_t* bytes, std::size_t length) override {
        for (auto& c : contexts_)
            if (c) c->Take(bytes, length);
    }
    // The hex of each digest computed, by kind (the MD5's stays empty), once result is Ok.
    // Where the system's library could not give a digest, result becomes a failure that says
    // so: no verdict without it.
    DigestKinds::HexByKind Finish(Engine::DigestResult& result) {
        DigestKinds::HexByKind out;
        if (result.status != Engine::DigestStatus::Ok) return out;
        for (const DigestKinds::Row& r : DigestKinds::Rows) {
            std::unique_ptr<Engine::ShaContext>& c = contexts_[DigestKinds::Index(r.kind)];
            if (!c) continue;
            std::string& hex = out[DigestKinds::Index(r.kind)] = c->FinishHex();
            if (hex.empty()) {
                result.status = Engine::DigestStatus::Failed;
                result.error = OsFile::MakeError(OsFile::ErrorKind::Other, 0);
                result.error.text = Texts::DigestUnavailableReason(r.tag);
            }
        }
        return out;
    }

private:
    // The engine's own MD5 is computed in any case; a platform digest once however often wanted.
    void want(Kind kind) {
        std::unique_ptr<Engine::ShaContext>& c = contexts_[DigestKinds::Index(kind)];
        if (DigestKinds::Of(kind).platform.empty() || c) return;
        c = std::make_unique<Engine::ShaContext>(kind);
        ++wanted_;
    }
    std::array<std::unique_ptr<Engine::ShaContext>, DigestKinds::Count> contexts_;
    std::size_t wanted_ = 0;
};

}  // namespace Run::detail
