// The run without a toolkit: a window that records its updates, served from the worker.
#include <gtest/gtest.h>

#include <mutex>

#include "DigestRun.h"
#include "TestFiles.h"

using namespace UnitMd5Main;

namespace {

class RecordingRunWindow final : public RunWindow {
public:
    void ShowFileName(const std::string& path) override { add("name " + path); }
    void SetBarMaximum(std::int64_t steps) override { add("max " + std::to_string(steps)); }
    void AppendLog(const std::vector<std::string>& lines) override {
        for (const auto& l : lines) add("log " + l);
    }
    void SendDigestMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override {
        add("progress " + std::to_string(message) + " " + std::to_string(md5ForHtml::JoinPosition(wParam, lParam)) +
            " of " + std::to_string(CurrentFileSize.load()));
    }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> g(lock_);
        return seen_;
    }

private:
    void add(std::string s) {
        std::lock_guard<std::mutex> g(lock_);
        seen_.push_back(std::move(s));
    }
    std::mutex lock_;
    std::vector<std::string> seen_;
};

TEST(DigestRun, UpdatesComeInOrderForEachFile) {
    testfiles::ScratchDir dir;
    const auto k = dir.Write("k", testfiles::RandomBytes(1000, 4)).string();
    const auto e = dir.Write("e", "", 0).string();
    FileList.Replace({k, "", (dir.path() / "missing").string(), e});
    RecordingRunWindow window;
    ASSERT_TRUE(StartRun(window));
    ASSERT_TRUE(WaitForWorkerEnd(std::chrono::seconds(30)));
    const auto data = testfiles::RandomBytes(1000, 4);
    std::string upper = testfiles::ReferenceHex(data.data(), data.size());
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::string> expected = {
        "name " + k,
        "max 1",
        "progress 1125 960 of 1000",
        "log 文件： " + k,
        "log 文件大小：1000B",
        "log 生成MD5校验值：" + upper,
        "log ",
        "name " + e,
        "max 0",
        "log 文件： " + e,
        "log 文件大小：0B",
        "log 生成MD5校验值：D41D8CD98F00B204E9800998ECF8427E",
        "log ",
    };
    EXPECT_EQ(window.Seen(), expected);
    EXPECT_TRUE(md5ForHtml::StopFlag.load());
    EXPECT_FALSE(WorkerActive.load());
    const auto entries = FileList.Entries();
    EXPECT_TRUE(entries[0].Done);
    EXPECT_FALSE(entries[1].Done);
    EXPECT_FALSE(entries[2].Done);
    EXPECT_TRUE(entries[3].Done);
}

}  // namespace
