// Test support: a scratch folder with helpers to make regular, sparse and special files,
// and OpenSSL's MD5 as the reference to compare with.
#pragma once

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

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

// MD5 by OpenSSL, fed by a callback that hands out the message in pieces.
class ReferenceMd5 {
public:
    ReferenceMd5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr); }
    ~ReferenceMd5() { EVP_MD_CTX_free(ctx_); }
    ReferenceMd5(const ReferenceMd5&) = delete;
    ReferenceMd5& operator=(const ReferenceMd5&) = delete;
    void Add(const void* p, std::size_t n) { EVP_DigestUpdate(ctx_, p, n); }
    void AddZeros(std::uint64_t n) {
        static const std::vector<std::uint8_t> zeros(1 << 20);
        while (n > 0) {
            const std::size_t k = n < zeros.size() ? static_cast<std::size_t>(n) : zeros.size();
            Add(zeros.data(), k);
            n -= k;
        }
    }
    std::string Hex() {
        unsigned char d[16];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx_, d, &len);
        return ToHex(d, len);
    }

private:
    EVP_MD_CTX* ctx_;
};

inline std::string ReferenceHex(const void* p, std::size_t n) {
    ReferenceMd5 r;
    r.Add(p, n);
    return r.Hex();
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "filemd5-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path Write(const std::string& name, const void* data, std::size_t size) const {
        const auto p = path_ / name;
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
        const auto p = path_ / name;
        { std::ofstream out(p, std::ios::binary); }
        std::filesystem::resize_file(p, static_cast<std::uintmax_t>(size));
        return p;
    }
    std::filesystem::path Fifo(const std::string& name) const {
        const auto p = path_ / name;
        if (::mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        return p;
    }

private:
    std::filesystem::path path_;
};

}  // namespace testfiles
