// The text device base: one FlushFunc per write call, number widths, and a device whose
// output fails without emptying its buffer.
#include "platform/memory_text.h"
#include "platform/run_error.h"
#include "platform/text_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what it is handed; can be told to fail, leaving its buffer as it is.
class RecordingDevice : public dos::TextDevice {
  public:
    RecordingDevice() : dos::TextDevice(4) {}
    std::string Out;
    int Flushes = 0;
    bool Fail = false;

  protected:
    int DeviceOpen(dos::OpenKind) override { return 0; }
    int InOut() override {
        if (Fail)
            return dos::ErrDiskWrite;
        Out.append(Buf(), BufPos);
        BufPos = 0;
        return 0;
    }
    int FlushFunc() override {
        ++Flushes;
        return InOut();
    }
};

TEST(TextDevice, OneFlushPerWriteCallWithWidths) {
    RecordingDevice device;
    device.Rewrite();
    device.Write("Free memory ", 123456, " [B]");
    device.WriteLn(dos::Width(7, 4), dos::Width(-12, 2), 'x', true);
    EXPECT_EQ(device.Out, "Free memory 123456 [B]   7-12xTRUE\r\n");
    EXPECT_EQ(device.Flushes, 2);
}

TEST(TextDevice, FailedOutputIsARunErrorAndNeverOverrunsTheBuffer) {
    RecordingDevice device;
    device.Rewrite();
    device.Fail = true;
    for (int round = 0; round < 3; ++round) {
        try {
            device.Write("abcdefgh");
            FAIL() << "the failing device must end the write";
        } catch (const dos::RunErrorException& e) {
            EXPECT_EQ(e.Code, dos::ErrDiskWrite);
        }
    }
    device.Fail = false;
    device.Write("ok");
    EXPECT_EQ(device.Out.substr(device.Out.size() - 2), "ok");
}

} // namespace

// A text in memory reads as a file would, across buffer refills and line ends of every
// kind, and can be read again; it cannot be written.
TEST(MemoryTextTest, ReadsItsTextLineByLine) {
    const std::string longLine(300, 'x');
    dos::MemoryText text("T.INI", "[A]\r\nb=1\nc=2\r" + longLine + "\r\nlast");
    for (int pass = 0; pass < 2; ++pass) {
        text.Reset();
        std::vector<std::string> lines;
        while (!text.Eof())
            lines.push_back(text.ReadLn(511));
        text.Close();
        EXPECT_EQ(lines, (std::vector<std::string>{"[A]", "b=1", "c=2", longLine, "last"}));
    }
    EXPECT_EQ(text.TryOpen(dos::OpenKind::Write), dos::ErrDeviceOpen);
}
