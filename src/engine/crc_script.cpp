#include "engine/crc_script.h"
#include "foundation/list_items.h"

#include "console/output_router.h"
#include "engine/file_primitives.h"
#include "engine/text_lines.h"
#include "foundation/run_flags.h"
#include "foundation/string_helpers.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"

#include <string>

namespace {

constexpr std::string_view CrcPrefix = "CALC-CRC";
constexpr size_t ChecksumColumn = 51; // the checksums begin after this many characters

enum class EditMode : uint8_t { Add, Update };

// A line of the script with its key (empty for other lines).
class ScriptLine : public TextLine {
  public:
    ScriptLine(std::string text, std::string key)
        : TextLine(std::move(text)), Key(std::move(key)) {}
    bool IsCrc() const { return IsCrcLine(Text); }
    std::string Key;
};

struct ScriptLines {
    OrderedList Lines;
    ~ScriptLines() { DestroyAll(Lines); }
};

// A read error of the script ends the program; the undo restores it from its backup.
void CheckReadError(const TextLineReader& reader) {
    if (reader.Outcome() == ReadOutcome::ReadError)
        dos::RunError(dos::ErrDiskRead);
}

// Reads the script into the list, each run of CALC-CRC lines sorted by key (a leading run
// anchored at the start of the file). False when it cannot be opened, goes on after its
// Ctrl-Z, or has more runs than header, block and footer.
bool ReadScript(std::string_view path, std::string_view directory, ScriptLines& script) {
    TextLineReader reader(path);
    if (!reader.Opened())
        return false;
    OrderedList& lines = script.Lines;
    ListNode* anchor = lines.Head(); // the last other line
    // Counts the changes between other lines and CALC-CRC lines after the first other line:
    // header, block and footer make 3.
    int counter = 0;
    std::string text;
    while (reader.Next(text, ScriptLineCapacity)) {
        const bool crc = IsCrcLine(text);
        if (crc ? counter % 2 == 1 : counter % 2 == 0)
            ++counter;
        if (counter > 3)
            return false;
        if (!crc) {
            auto* line = new ScriptLine(text, {});
            lines.Append(line);
            anchor = line;
            continue;
        }
        text = std::string(UpperCase(text).View());
        auto* line = new ScriptLine(text, std::string(CrcLineKey(text, directory).View()));
        const auto* last = static_cast<const ScriptLine*>(lines.Last());
        if (last == nullptr || line->Key >= last->Key) {
            lines.Append(line);
            continue;
        }
        ListNode* before = anchor; // after any lines of an equal key
        while (static_cast<const ScriptLine*>(before->Next())->Key <= line->Key)
            before = before->Next();
        lines.InsertAfter(line, before);
    }
    CheckReadError(reader);
    return reader.Outcome() == ReadOutcome::Read;
}

void WriteSearchLine(std::string_view script) {
    if (DebugOn)
        Router().WriteLn("DSearching file ", script);
}

// One reading of the script: the runs of CALC-CRC lines counted (when countRuns; the
// reading then goes to the end) and the line of the name looked for (when given; without
// counting the reading stops at it). Runs -1 and Found 2 when it cannot be read.
CrcScriptSurvey Survey(std::string_view script, const std::string_view* name, bool countRuns) {
    const std::string path = dos::ExpandPath(script);
    const std::string directory = dos::DirectoryOf(path);
    BoundedString<255> wanted;
    if (name != nullptr)
        wanted = IsCrcLine(*name) ? CrcLineKey(*name, directory)
                                  : CrcLineKey("CALC-CRC " + std::string(*name) + " 0", directory);
    CrcScriptSurvey survey{-1, 2};
    TextLineReader reader(path);
    if (!reader.Opened())
        return survey;
    int runs = 0;
    bool inRun = false;
    uint8_t found = 1;
    std::string line;
    while ((countRuns || found == 1) && reader.Next(line, ScriptLineCapacity)) {
        const bool crc = IsCrcLine(line);
        if (crc && !inRun)
            ++runs;
        inRun = crc;
        if (name != nullptr && found == 1 && crc && CrcLineKey(line, directory) == wanted)
            found = 0;
    }
    CheckReadError(reader);
    const bool whole = reader.Outcome() == ReadOutcome::Read;
    survey.Runs = whole ? runs : -1;
    survey.Found = found == 1 && !whole ? 2 : found;
    return survey;
}

uint8_t EditCrcScript(std::string_view script, std::string_view line, EditMode mode) {
    if (ClearReadOnly(script) == 1) {
        Router().WriteLn("EModifying script file failed");
        return 1;
    }
    if (!IsCrcLine(line))
        return 1;
    const std::string path = dos::ExpandPath(script);
    const std::string directory = dos::DirectoryOf(path);
    ScriptLines lines;
    if (!ReadScript(path, directory, lines))
        return 1;
    const std::string key(CrcLineKey(line, directory).View());

    // The place of the key in the first block: its line, or the first line after it.
    ListNode* before = lines.Lines.Head();
    bool inBlock = false;
    for (ScriptLine& current : Items<ScriptLine>(lines.Lines)) {
        if (current.IsCrc())
            inBlock = true;
        else if (inBlock)
            break;
        if (inBlock && current.Key >= key)
            break;
        before = &current;
    }
    ListNode* next = before->Next();
    auto* at = next != lines.Lines.Tail() ? static_cast<ScriptLine*>(next) : nullptr;
    const bool present = at != nullptr && at->IsCrc() && at->Key == key;
    if (!inBlock)
        before = lines.Lines.IsEmpty() ? lines.Lines.Head() : lines.Lines.Last();

    if (mode == EditMode::Add && present) {
        Router().WriteLn("WDuplicate CRC entry of \"", line, "\"");
        return 0;
    }
    if (mode == EditMode::Update && !present) {
        Router().WriteLn("WCRC entry of \"", line, "\" not found.");
        return 1;
    }
    if (TraceOn) {
        Router().WriteLn("Techo ", line, " >> ", script);
        return 0;
    }
    if (mode == EditMode::Add) {
        lines.Lines.InsertAfter(new ScriptLine(std::string(line), key), before);
    } else {
        at->Text = line;
    }
    if (!RewriteTextLines(path, lines.Lines)) {
        Router().WriteLn("ERewriting script file failed");
        return 1;
    }
    return 0;
}

} // namespace

bool IsCrcLine(std::string_view line) {
    return line.starts_with(CrcPrefix);
}

BoundedString<255> MakeCrcLine(std::string_view script, std::string_view file,
                               std::string_view crc16, std::string_view crc32) {
    std::string dir, name, ext;
    dos::SplitPath(script, dir, name, ext);
    std::string path(file);
    if (dir.size() > 3 && file.starts_with(dir)) {
        path = file.substr(dir.size());
    } else if (dir.size() > 1) {
        const size_t cut = dir.rfind('\\', dir.size() - 2);
        const std::string parent =
            cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
        if (parent.size() > 3 && file.starts_with(parent))
            path = "..\\" + std::string(file.substr(parent.size()));
    }
    std::string line = "CALC-CRC " + path;
    do
        line += ' ';
    while (line.size() < ChecksumColumn);
    line.append(crc16).append("  ").append(crc32);
    return BoundedString<255>(line);
}

BoundedString<255> CrcLineKey(std::string_view line, std::string_view scriptDirectory) {
    if (!IsCrcLine(line))
        return {};
    std::string_view path = TrimmedSpaces(line.substr(CrcPrefix.size()));
    path = path.substr(0, path.find(' '));
    const bool absolute = path.starts_with('\\') || (path.size() > 1 && path[1] == ':');
    const std::string full = dos::ExpandPath(
        absolute ? std::string(path) : std::string(scriptDirectory) + std::string(path));
    const size_t slash = full.rfind('\\');
    if (slash == std::string::npos)
        return BoundedString<255>(full);
    const std::string_view text = full;
    return BoundedString<255>(std::string(text.substr(0, slash + 1)) + " " +
                              std::string(text.substr(slash + 1)));
}

uint8_t FindCrcLine(std::string_view script, std::string_view name) {
    WriteSearchLine(script);
    return Survey(script, &name, false).Found;
}

uint8_t FoundCrcLine(std::string_view script, const CrcScriptSurvey& survey) {
    WriteSearchLine(script);
    return survey.Found;
}

uint8_t AddCrcLine(std::string_view script, std::string_view line) {
    if (!TraceOn)
        Router().WriteLn("PAdd entry to file ", script);
    return EditCrcScript(script, line, EditMode::Add);
}

uint8_t UpdateCrcLine(std::string_view script, std::string_view line) {
    if (!TraceOn)
        Router().WriteLn("PUpdate entry in file ", script);
    return EditCrcScript(script, line, EditMode::Update);
}

int CountCrcRuns(std::string_view script) {
    return Survey(script, nullptr, true).Runs;
}

CrcScriptSurvey SurveyCrcScript(std::string_view script, std::string_view name) {
    return Survey(script, &name, true);
}
