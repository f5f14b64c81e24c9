#include "console/output_router.h"

#include "console/screen_window.h"
#include "foundation/string_helpers.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace {

// Routing state shared by all router devices, and the program's router device.
struct RouterState {
    bool ToScreen = true;
    bool ToLog = true;
    dos::TextFile* CurrentLog = nullptr; // the log file of the device being emptied
    std::unique_ptr<ScreenWindow> Window0;
    std::unique_ptr<ScreenWindow> Window1;
    std::function<FileState(std::string_view)> LogFileCheck;
    std::unique_ptr<OutputRouter> Device;
    int LogFailureHolds = 0;  // LogFailureHold objects alive
    int HeldLogError = 0;     // the first log write error met while held
    bool KeepLines = false;   // lines for the log are kept while none is open
    bool KeepingLine = false; // the line being emptied is one of them
    std::string Kept;         // the kept lines, each ended by CR LF

    RouterState() = default;
    RouterState(RouterState&&) = default;
    RouterState& operator=(RouterState&&) = default;
    ~RouterState();
};

// Destroyed with the other file-scope objects, after the exit procedure (which leaves the
// device with its buffer empty, as every write call empties it); see ~RouterState for how
// it goes without reaching the desktop and the screen, which may be gone before it.
RouterState router;

// The process ends: the windows leave the desktop's list without a redraw, and the device
// closes its log without a line. A window still in the list means that the desktop still
// lives (destroying the desktop detaches its windows), so taking it out touches nothing
// that is gone.
RouterState::~RouterState() {
    for (ScreenWindow* window : {Window0.get(), Window1.get()}) {
        if (window != nullptr && window->Owner() != nullptr)
            window->Owner()->Remove(window);
    }
}

// Start-up registers the check before the router first opens a log for appending; without
// it the program is not put together right, which is a call of an operation that has no
// implementation (211), not a reason to look at the disk behind the engine's back.
FileState CheckLogFile(std::string_view name) {
    if (!router.LogFileCheck)
        dos::RunError(dos::ErrAbstractCall);
    return router.LogFileCheck(name);
}

// The level letters of the header's table: where the rest of the line goes, and what the
// letter does first. Every letter without a row routes as P.
enum class ScreenRoute : uint8_t { Always, Never, WithoutLog };
enum class LevelEffect : uint8_t { Prefix, ClearWindow, SelectWindow0, SelectWindow1 };

struct LevelRule {
    char Letter;
    ScreenRoute Screen;
    bool Log; // while a log file is open
    LevelEffect Effect;
    std::string_view Prefix;
};

constexpr LevelRule LevelRules[] = {
    {'D', ScreenRoute::Always, true, LevelEffect::Prefix, "  "},
    {'E', ScreenRoute::Always, true, LevelEffect::Prefix, "ERROR - "},
    {'T', ScreenRoute::Always, true, LevelEffect::Prefix, "COMMAND - "},
    {'W', ScreenRoute::Always, true, LevelEffect::Prefix, "WARNING - "},
    {'S', ScreenRoute::Always, false, LevelEffect::Prefix, ""},
    {'L', ScreenRoute::Never, true, LevelEffect::Prefix, ""},
    {'C', ScreenRoute::Never, false, LevelEffect::ClearWindow, ""},
    {'0', ScreenRoute::Never, false, LevelEffect::SelectWindow0, ""},
    {'1', ScreenRoute::Never, false, LevelEffect::SelectWindow1, ""},
};
constexpr LevelRule OtherLetter = {'P', ScreenRoute::WithoutLog, true, LevelEffect::Prefix, ""};

const LevelRule& RuleOf(char letter) {
    const int upper = std::toupper(static_cast<unsigned char>(letter));
    for (const LevelRule& rule : LevelRules)
        if (rule.Letter == upper)
            return rule;
    return OtherLetter;
}

// A window of the router's layouts: framed, yellow on cyan.
std::unique_ptr<ScreenWindow> RouterFrame(int x1, int y1, int x2, int y2) {
    auto w = std::make_unique<ScreenWindow>(x1, y1, x2, y2);
    w->SetFramed(true);
    w->SetColors(3, 14);
    return w;
}

// A control character inside a line (an ESC or NUL from a package's text) is shown as
// "<n>"; the line ends that the writers give stay.
bool IsStrayControl(char c) {
    return IsControlCharacter(c) && c != '\r' && c != '\n';
}

} // namespace

OutputRouter::OutputRouter() : dos::TextDevice(BufferSize) {}

OutputRouter::~OutputRouter() {
    if (Mode() != dos::TextMode::Closed)
        TryClose();
    if (router.CurrentLog == logText_.get())
        router.CurrentLog = nullptr;
}

void OutputRouter::AssignRouter(std::string_view name) {
    if (Mode() != dos::TextMode::Closed)
        TryClose();
    DropLog();
    SetMode(dos::TextMode::Closed);
    ResizeBuffer(BufferSize);
    BufPos = 0;
    BufEnd = 0;
    atLineStart_ = true;
    BoundedString<79> given = name;
    if (given.Empty())
        name_.Clear();
    else
        name_ = dos::ExpandPath(given.View());
    SetName(name_.Str());
}

int OutputRouter::DeviceOpen(dos::OpenKind kind) {
    if (kind == dos::OpenKind::Read)
        return dos::ErrDeviceOpen;
    // Output from here on: checking the log file may write a Debug line through the router.
    SetMode(dos::TextMode::Output);
    if (name_.Empty())
        return 0;
    return OpenLog(kind == dos::OpenKind::Append);
}

int OutputRouter::OpenLog(bool append) {
    auto log = std::make_unique<dos::TextFile>();
    log->Assign(name_.View());
    bool created = !append || CheckLogFile(name_.View()) == FileState::Missing;
    int result = log->TryOpen(created ? dos::OpenKind::Write : dos::OpenKind::Append);
    if (result != 0)
        return result;
    logText_ = std::move(log);
    if (!created)
        WriteLog("", true);
    WriteLog(std::string(Timestamp().View()) + " Open logfile", true);
    FlushLog();
    return 0;
}

// A failure to write the log file is fatal, unless held. The log is dropped first, so that
// the report of the error goes to the screen instead of failing again.
void OutputRouter::WriteLog(std::string_view text, bool lineEnd) {
    try {
        if (lineEnd)
            logText_->WriteLn(text);
        else
            logText_->Write(text);
    } catch (const dos::RunErrorException& e) {
        LogFailed(e.Code);
    }
}

void OutputRouter::FlushLog() {
    if (!logText_ || logText_->Mode() == dos::TextMode::Closed)
        return;
    try {
        logText_->Flush();
    } catch (const dos::RunErrorException& e) {
        LogFailed(e.Code);
    }
}

void OutputRouter::LogFailed(int code) {
    DropLog();
    RouterState& m = router;
    if (m.LogFailureHolds == 0)
        dos::RunError(code);
    if (m.HeldLogError == 0)
        m.HeldLogError = code;
}

void OutputRouter::DropLog() {
    if (!logText_)
        return;
    if (router.CurrentLog == logText_.get())
        router.CurrentLog = nullptr;
    if (logText_->Mode() != dos::TextMode::Closed)
        logText_->TryClose();
    logText_.reset();
}

void OutputRouter::HandleLevelLetter(char letter) {
    RouterState& m = router;
    const LevelRule& rule = RuleOf(letter);
    const bool logOpen = logging_ && m.CurrentLog != nullptr;
    m.ToScreen =
        rule.Screen == ScreenRoute::Always || (rule.Screen == ScreenRoute::WithoutLog && !logOpen);
    m.ToLog = rule.Log && logOpen;
    // A line for the log while none is open yet is kept for the log that opens later.
    m.KeepingLine = m.KeepLines && rule.Log && !logOpen;
    switch (rule.Effect) {
    case LevelEffect::SelectWindow0:
    case LevelEffect::SelectWindow1: {
        ScreenWindow* w =
            rule.Effect == LevelEffect::SelectWindow0 ? m.Window0.get() : m.Window1.get();
        if (w != nullptr)
            TheDesktop().Select(w);
        break;
    }
    case LevelEffect::ClearWindow:
        TheDesktop().Clear();
        break;
    case LevelEffect::Prefix:
        Emit(rule.Prefix);
        break;
    }
}

void OutputRouter::Emit(std::string_view text) {
    if (text.empty())
        return;
    std::string escaped;
    if (std::any_of(text.begin(), text.end(), IsStrayControl)) {
        escaped = PrintableLines(text);
        text = escaped;
    }
    RouterState& m = router;
    if (m.KeepingLine)
        m.Kept += text;
    if (m.ToScreen)
        TheDesktop().WriteText(text);
    if (m.ToLog && logging_ && m.CurrentLog != nullptr && m.CurrentLog == logText_.get())
        WriteLog(text, false);
}

int OutputRouter::InOut() {
    if (BufPos == 0)
        return 0;
    router.CurrentLog = logText_.get();
    std::string_view text(Buf(), BufPos);
    if (atLineStart_) {
        HandleLevelLetter(text.front());
        text.remove_prefix(1);
    }
    atLineStart_ = Buf()[BufPos - 1] == '\n';
    BufPos = 0;
    Emit(text);
    return 0;
}

int OutputRouter::FlushFunc() {
    InOut();
    router.CurrentLog = logText_.get();
    FlushLog();
    return 0;
}

int OutputRouter::DeviceClose() {
    router.CurrentLog = logText_.get();
    if (!logText_)
        return 0;
    int result = logText_->TryClose();
    router.CurrentLog = nullptr;
    logText_.reset();
    return result;
}

void OutputRouter::SetupWindows(int layout) {
    if (layout != 1 && layout != 2)
        dos::RunError(dos::ErrInternal);
    RouterState& m = router;
    int cols = TheDesktop().X2;
    int rows = TheDesktop().Y2;
    m.Window1.reset();
    m.Window0.reset();
    if (layout == 1) {
        m.Window0 = RouterFrame(1, 2, cols, rows - 1);
        m.Window0->SetMargin(true);
        m.Window0->FollowsScreenBottom = true;
        // Already on top, so selecting it below draws nothing.
        m.Window0->Redraw();
    } else {
        int half = rows / 2;
        m.Window0 = RouterFrame(1, 2, cols - 1, half);
        m.Window1 = RouterFrame(1, half + 1, cols - 1, rows);
        m.Window1->FollowsScreenBottom = true;
    }
    TheDesktop().Select(m.Window0.get());
}

LogFailureHold::LogFailureHold() {
    if (router.LogFailureHolds++ == 0)
        router.HeldLogError = 0;
}

LogFailureHold::~LogFailureHold() {
    --router.LogFailureHolds;
}

int LogFailureHold::FirstError() const {
    return router.HeldLogError;
}

void KeepLogLines(bool keep) {
    router.KeepLines = keep;
    router.KeepingLine = false;
}

std::vector<std::string> TakeKeptLogLines() {
    std::vector<std::string> lines;
    const std::string kept = std::exchange(router.Kept, std::string());
    size_t start = 0;
    while (start < kept.size()) {
        size_t end = kept.find('\n', start);
        if (end == std::string::npos)
            end = kept.size();
        std::string_view line(kept.data() + start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

OutputRouter& Router() {
    RouterState& m = router;
    if (!m.Device)
        m.Device = std::make_unique<OutputRouter>();
    return *m.Device;
}

void InitOutputRouter() {
    // The device goes first, then the windows, the later one first; the check that start-up
    // registers and the holds alive stay.
    router.Device.reset();
    router.Window1.reset();
    router.Window0.reset();
    RouterState fresh;
    fresh.LogFileCheck = std::move(router.LogFileCheck);
    fresh.LogFailureHolds = router.LogFailureHolds;
    router = std::move(fresh);
}

ScreenWindow* RouterWindow0() {
    return router.Window0.get();
}

ScreenWindow* RouterWindow1() {
    return router.Window1.get();
}

void SetLogFileCheck(std::function<FileState(std::string_view)> check) {
    router.LogFileCheck = std::move(check);
}
