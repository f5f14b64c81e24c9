// The progress shown on the status row: when it shows, its text, how often it is redrawn
// (a fake clock) and that it is cleared however the copy ends.
#include "platform/progress_row.h"
#include "platform/screen.h"
#include "platform/screen_backend.h"
#include "support/fresh_modules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dos {
namespace {

// A back end with a status row that records every text given to it ("" for a clear).
class StatusRowBackEnd : public ScreenBackEnd {
  public:
    explicit StatusRowBackEnd(std::vector<std::string>& rows) : rows_(rows) {}
    bool HasStatusRow() const override { return true; }
    void StatusRow(std::string_view text) override { rows_.emplace_back(text); }

  private:
    std::vector<std::string>& rows_;
};

constexpr int64_t MB = 1024 * 1024;

class ProgressRowTest : public testsupport::FreshModules {
  protected:
    void SetUp() override {
        FreshModules::SetUp();
        InitScreenWithBackEnd(25, std::make_unique<StatusRowBackEnd>(rows));
        SetProgressClockForTesting([this] { return now; });
    }
    void TearDown() override {
        SetProgressClockForTesting({});
        FreshModules::TearDown();
    }

    std::vector<std::string> rows;
    int64_t now = 5000;
};

TEST_F(ProgressRowTest, ShownOnlyForANamedFileOfMoreThanOneMegabyte) {
    struct Case {
        const char* label; // nullptr: no label
        int64_t total;
        bool shown;
    } cases[] = {
        {"BIG.DAT", MB + 1, true},
        {"BIG.DAT", MB, false},
        {nullptr, 4 * MB, false},
        {"", 4 * MB, false},
    };
    for (const Case& c : cases) {
        rows.clear();
        {
            std::unique_ptr<ProgressLabel> label;
            if (c.label != nullptr)
                label = std::make_unique<ProgressLabel>(c.label);
            ProgressMeter meter(c.total);
            meter.Add(8192);
        }
        const std::vector<std::string> expected = {ProgressMeter::RowText("BIG.DAT", 0, c.total),
                                                   ""};
        EXPECT_EQ(rows, c.shown ? expected : std::vector<std::string>{})
            << c.total << " " << (c.label ? c.label : "(none)");
    }
}

TEST_F(ProgressRowTest, RowText) {
    EXPECT_EQ(ProgressMeter::RowText("NL\\MAIN.PRG", 1536 * 1024, 4096 * 1024),
              "NL\\MAIN.PRG  1536/4096 KB  37%");
    EXPECT_EQ(ProgressMeter::RowText("A", 3 * MB, 3 * MB), "A  3072/3072 KB  100%");
}

TEST_F(ProgressRowTest, RedrawnAtMostTenTimesASecond) {
    const ProgressLabel label("BIG.DAT");
    {
        ProgressMeter meter(16 * MB);
        // 2048 blocks of 8 KB, one every 2 ms: about 4 seconds.
        for (int i = 0; i < 2048; ++i) {
            now += 2;
            meter.Add(8192);
        }
    }
    ASSERT_EQ(rows.size(), 1 + 40 + 1u); // at the start, every 100 ms, the clear
    EXPECT_EQ(rows[1], "BIG.DAT  400/16384 KB  2%");
    EXPECT_EQ(rows[40], "BIG.DAT  16000/16384 KB  97%");
    EXPECT_EQ(rows.back(), "");
}

TEST_F(ProgressRowTest, ClearedWhenTheCopyEndsByAnErrorAndOnlyOneMeterShows) {
    const ProgressLabel outer("OUTER.DAT");
    try {
        ProgressMeter meter(2 * MB);
        {
            const ProgressLabel inner("INNER.DAT");
            ProgressMeter nested(2 * MB); // the row is taken: this one stays quiet
            now += 1000;
            nested.Add(MB);
        }
        throw 101;
    } catch (int) {
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"OUTER.DAT  0/2048 KB  0%", ""}));
    // The outer label holds again after the inner one.
    rows.clear();
    { ProgressMeter meter(2 * MB); }
    EXPECT_EQ(rows, (std::vector<std::string>{"OUTER.DAT  0/2048 KB  0%", ""}));
}

} // namespace
} // namespace dos
