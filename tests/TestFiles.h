// Test support: a scratch folder with helpers to make regular, sparse and special files,
// and a reference MD5 to compare with: OpenSSL's, or on Windows the system's (CNG).
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#include <winioctl.h>
#else
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace testfiles {

inline std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint64_t seed) {
    std::vector<std::uint8_t> data(size);
    std::mt19937_64 rng(seed);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    return data;
}

inline std::string ToHex(const unsigned char* d, std::size_t n) {
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (std::size_t k = 0; k < n; ++k) {
        s += hex[d[k] >> 4];
        s += hex[d[k] & 15];
    }
    return s;
}

#ifdef _WIN32
// MD5 by the system's cryptography (bcrypt.dll), fed in pieces.
class PlatformMd5 {
public:
    PlatformMd5() {
        if (BCryptOpenAlgorithmProvider(&alg_, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0 ||
            BCryptCreateHash(alg_, &hash_, nullptr, 0, nullptr, 0, 0) != 0)
            throw std::runtime_error("no MD5 in bcrypt");
    }
    ~PlatformMd5() {
        if (hash_) BCryptDestroyHash(hash_);
        if (alg_) BCryptCloseAlgorithmProvider(alg_, 0);
    }
    PlatformMd5(const PlatformMd5&) = delete;
    PlatformMd5& operator=(const PlatformMd5&) = delete;
    void Add(const void* p, std::size_t n) {
        auto* bytes = static_cast<unsigned char*>(const_cast<void*>(p));
        while (n > 0) {
            const ULONG k = n > (1u << 30) ? (1u << 30) : static_cast<ULONG>(n);
            BCryptHashData(hash_, bytes, k, 0);
            bytes += k;
            n -= k;
        }
    }
    std::string Hex() {
        unsigned char d[16];
        BCryptFinishHash(hash_, d, sizeof d, 0);
        return ToHex(d, sizeof d);
    }

private:
    BCRYPT_ALG_HANDLE alg_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};
#else
// MD5 by OpenSSL, fed in pieces.
class PlatformMd5 {
public:
    PlatformMd5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr); }
    ~PlatformMd5() { EVP_MD_CTX_free(ctx_); }
    PlatformMd5(const PlatformMd5&) = delete;
    PlatformMd5& operator=(const PlatformMd5&) = delete;
    void Add(const void* p, std::size_t n) { EVP_DigestUpdate(ctx_, p, n); }
    std::string Hex() {
        unsigned char d[16];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx_, d, &len);
        return ToHex(d, len);
    }

private:
    EVP_MD_CTX* ctx_;
};
#endif

// The reference MD5 of the tests: the platform's, fed in pieces, runs of zeros too.
class ReferenceMd5 : public PlatformMd5 {
public:
    void AddZeros(std::uint64_t n) {
        static const std::vector<std::uint8_t> zeros(1 << 20);
        while (n > 0) {
            const std::size_t k = n < zeros.size() ? static_cast<std::size_t>(n) : zeros.size();
            Add(zeros.data(), k);
            n -= k;
        }
    }
};

inline std::string ReferenceHex(const void* p, std::size_t n) {
    ReferenceMd5 r;
    r.Add(p, n);
    return r.Hex();
}

// A path as the UTF-8 text the program keeps file names in.
inline std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A device that is not a regular file, and a name with the characters this system allows
// that are hardest on a program: spaces, CJK, a newline where allowed, one beyond the BMP.
#ifdef _WIN32
inline constexpr const char* Device = "NUL";
inline const std::string OddName = "文件 名 第二行 \xF0\x9F\x98\x80.bin";
#else
inline constexpr const char* Device = "/dev/zero";
inline const std::string OddName = "文件 名\n第二行 .bin";
#endif

// Cuts or extends the file through a handle of its own, as another program would.
inline bool Shorten(const std::filesystem::path& path, std::int64_t size) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = size;
    const bool done = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return done;
#else
    return ::truncate(path.c_str(), size) == 0;
#endif
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto p = std::filesystem::temp_directory_path() / ("filemd5-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(p)) path_ = p;
        }
        if (path_.empty()) throw std::runtime_error("no scratch folder");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "filemd5-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path Write(const std::string& name, const void* data, std::size_t size) const {
        const auto p = path_ / FromUtf8(name);
        std::ofstream out(p, std::ios::binary);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) throw std::runtime_error("cannot write " + p.string());
        return p;
    }
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& data) const {
        return Write(name, data.data(), data.size());
    }
    // A file of size zero bytes that takes no disk space.
    std::filesystem::path Sparse(const std::string& name, std::int64_t size) const {
        const auto p = path_ / FromUtf8(name);
        { std::ofstream out(p, std::ios::binary); }
#ifdef _WIN32
        // NTFS allocates the whole length unless the file is marked sparse first.
        HANDLE h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD ignored = 0;
            DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
            CloseHandle(h);
        }
#endif
        std::filesystem::resize_file(p, static_cast<std::uintmax_t>(size));
        return p;
    }
#ifndef _WIN32
    std::filesystem::path Fifo(const std::string& name) const {
        const auto p = path_ / name;
        if (::mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        return p;
    }
#endif

private:
    std::filesystem::path path_;
};

}  // namespace testfiles
