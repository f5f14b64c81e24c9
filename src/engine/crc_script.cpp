#include "engine/crc_script.h"
#include "foundation/list_items.h"

#include "console/output_router.h"
#include "engine/edited_files.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/text_lines.h"
#include "foundation/string_helpers.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/host_caches.h"
#include "platform/host_lock.h"
#include "platform/run_error.h"

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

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

// The CALC-CRC lines of a script read into a list, by key, so that a search or an edit does
// not walk the script: those of the first run (the block an edit changes) in the order of the
// list, and the keys of any later run. The keys are views of the lines' own keys, which stay
// as they are while the lines live.
class ScriptIndex : public LineIndex {
  public:
    explicit ScriptIndex(OrderedList& lines) : lines_(lines) {
        bool inRun = false;
        ListNode* previous = lines_.Head();
        for (ScriptLine& line : Items<ScriptLine>(lines_)) {
            const bool crc = line.IsCrc();
            if (crc && !inRun && ++runs_ == 1)
                beforeBlock_ = previous;
            if (crc && runs_ == 1)
                block_.emplace_hint(block_.end(), line.Key, &line);
            else if (crc)
                later_.insert(line.Key);
            inRun = crc;
            previous = &line;
        }
    }

    // The number of runs of CALC-CRC lines.
    int Runs() const { return runs_; }
    // Whether a CALC-CRC line has the key.
    bool Holds(std::string_view key) const { return block_.contains(key) || later_.contains(key); }

    // Where the key belongs in the first run: after its last line of a lower key (the line
    // before the run when there is none); after the last line without a run.
    ListNode* PlaceOf(std::string_view key) const {
        if (block_.empty())
            return lines_.IsEmpty() ? lines_.Head() : lines_.Last();
        const auto at = block_.lower_bound(key);
        return at == block_.begin() ? beforeBlock_ : std::prev(at)->second;
    }
    bool HasBlock() const { return !block_.empty(); }

    // Links a new CALC-CRC line in directly after `before` (PlaceOf its key).
    void Insert(ScriptLine* line, ListNode* before) {
        lines_.InsertAfter(line, before);
        if (block_.empty()) {
            ++runs_;
            beforeBlock_ = before;
        }
        block_.emplace(line->Key, line);
    }

  private:
    OrderedList& lines_;
    std::multimap<std::string_view, ScriptLine*> block_;
    std::unordered_set<std::string_view> later_;
    ListNode* beforeBlock_ = nullptr;
    int runs_ = 0;
};

ScriptIndex& IndexOf(EditedFile& file) {
    if (file.Index == nullptr)
        file.Index = std::make_unique<ScriptIndex>(file.Lines);
    return static_cast<ScriptIndex&>(*file.Index);
}

// A read error of the script ends the program; the undo restores it from its backup.
void CheckReadError(const TextLineReader& reader) {
    if (reader.Outcome() == ReadOutcome::ReadError)
        dos::RunError(dos::ErrDiskRead);
}

// A line as the script holds it: a CALC-CRC line upper-cased, with its key.
struct KeptLine {
    std::string Text;
    std::string Key; // empty for other lines
};

// The whole text of the script as last read or written: every check and edit of an
// installation reads the script, and each CALC-CRC line's key takes a path expansion. The
// copy stands for the file while the file is as it was then: anything the DOS layer writes
// to it, and any other change of its size, time stamps or inode, makes it go. It stands for
// the file only when the file's times were older than its reading by more than the file
// system's granularity (a change in the same clock tick as the reading may leave size and
// times as they were); an unsettled copy, such as the one of the script this run has just
// rewritten, makes the next reading read the file again, and lends that reading the key of
// each line whose text it holds at the same place (a key depends on nothing but the text
// and the script's directory).
struct ScriptCopy {
    std::string Path; // expanded; empty: none kept
    dos::FileIdentity Identity;
    uint64_t WriteNumber = 0;
    bool Settled = false; // the times were older than the reading: they show any later change
    std::vector<KeptLine> Lines;
};

constexpr size_t KeptTextLimit = 65536; // a larger script is read each time
ScriptCopy scriptCopy;

void DropCopy() {
    scriptCopy = ScriptCopy{};
}

// The kept lines of the script, when they still stand for the file; nil otherwise.
const std::vector<KeptLine>* KeptLines(const std::string& path) {
    if (scriptCopy.Path.empty() || scriptCopy.Path != path || !scriptCopy.Settled)
        return nullptr;
    dos::FileIdentity now;
    if (!dos::GetFileIdentity(path, now) || now != scriptCopy.Identity ||
        dos::WrittenSince(now.Host, scriptCopy.WriteNumber)) {
        DropCopy();
        return nullptr;
    }
    return &scriptCopy.Lines;
}

// Keeps the lines as the file's text from now on (the file as just read or written): they
// are moved into the copy, or stay where they are when they are not kept.
// `readAt` is the moment taken before the file was read or written.
void KeepLines(const std::string& path, std::vector<KeptLine>& lines, int64_t readAt) {
    DropCopy();
    if (!dos::CachesEnabled())
        return;
    dos::RegisterCache(&DropCopy); // forgotten with the DOS layer's caches
    size_t size = 0;
    for (const KeptLine& line : lines)
        size += line.Text.size() + line.Key.size();
    dos::FileIdentity identity;
    if (size > KeptTextLimit || !dos::GetFileIdentity(path, identity))
        return;
    scriptCopy.Path = path;
    scriptCopy.Settled = dos::StampsSettled(identity.ModifiedNs, identity.ChangedNs, readAt);
    scriptCopy.Identity = std::move(identity);
    scriptCopy.WriteNumber = dos::LastWriteNumber();
    scriptCopy.Lines = std::move(lines);
}

KeptLine MakeKeptLine(std::string text, std::string_view directory) {
    if (!IsCrcLine(text))
        return {std::move(text), {}};
    text = std::string(UpperCase(text).View());
    std::string key(CrcLineKey(text, directory).View());
    return {std::move(text), std::move(key)};
}

// A line read as the `index`-th of the script: the copy's line when it holds the same text
// there, which spares the key's path expansion.
KeptLine ReadLine(std::string text, const std::string& path, std::string_view directory,
                  size_t index) {
    if (scriptCopy.Path == path && index < scriptCopy.Lines.size() &&
        scriptCopy.Lines[index].Text == text)
        return scriptCopy.Lines[index];
    return MakeKeptLine(std::move(text), directory);
}

enum class LoadOutcome : uint8_t { Loaded, CannotOpen, TextAfterEnd };

// The script's lines: the kept copy, or the whole file read (and then kept; `read` holds
// them when they are not kept, and also the lines before a Ctrl-Z that text follows).
LoadOutcome LoadScript(const std::string& path, std::string_view directory,
                       std::vector<KeptLine>& read, const std::vector<KeptLine>*& lines) {
    lines = KeptLines(path);
    if (lines != nullptr)
        return LoadOutcome::Loaded;
    const int64_t readAt = dos::CacheMomentNs();
    TextLineReader reader(path);
    if (!reader.Opened())
        return LoadOutcome::CannotOpen;
    std::string text;
    while (reader.Next(text, ScriptLineCapacity))
        read.push_back(ReadLine(text, path, directory, read.size()));
    CheckReadError(reader);
    lines = &read;
    if (reader.Outcome() != ReadOutcome::Read)
        return LoadOutcome::TextAfterEnd;
    KeepLines(path, read, readAt);
    if (!scriptCopy.Path.empty())
        lines = &scriptCopy.Lines;
    return LoadOutcome::Loaded;
}

// Reads the script into the list, each run of CALC-CRC lines sorted by key (a leading run
// anchored at the start of the file). False when it cannot be opened, goes on after its
// Ctrl-Z, or has more runs than header, block and footer.
bool ReadScript(const std::string& path, std::string_view directory, OrderedList& lines) {
    std::vector<KeptLine> read;
    const std::vector<KeptLine>* kept = nullptr;
    if (LoadScript(path, directory, read, kept) != LoadOutcome::Loaded)
        return false;
    ListNode* anchor = lines.Head(); // the last other line
    // Counts the changes between other lines and CALC-CRC lines after the first other line:
    // header, block and footer make 3.
    int counter = 0;
    for (const KeptLine& text : *kept) {
        const bool crc = IsCrcLine(text.Text);
        if (crc ? counter % 2 == 1 : counter % 2 == 0)
            ++counter;
        if (counter > 3)
            return false;
        if (!crc) {
            auto* line = new ScriptLine(text.Text, {});
            lines.Append(line);
            anchor = line;
            continue;
        }
        auto* line = new ScriptLine(text.Text, text.Key);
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
    return true;
}

Outcome WriteScript(UndoJournal& journal, EditedFile& file) {
    DropCopy(); // a rewrite cut short leaves the file as no copy knows it
    if (RewriteTextLines(journal, file.Path, file.Lines) == Outcome::Success)
        return Outcome::Success;
    Router().WriteLn("ERewriting script file failed");
    return Outcome::Failure;
}

// The script's copy in the list's scope, read when first asked for; nil without a scope,
// and when it cannot be read as an edit reads it (`failed` then tells whether writing back
// another copy of the file failed).
EditedFile* ScopeCopy(const InstallationState& state, const std::string& path,
                      std::string_view directory, bool& failed) {
    failed = false;
    EditScope* scope = state.CurrentEditScope;
    if (scope == nullptr)
        return nullptr;
    EditedFile* file = scope->Find(path);
    if (file != nullptr && file->WriteBack != &WriteScript) {
        failed = scope->Release(file) == Outcome::Failure;
        file = nullptr;
        if (failed)
            return nullptr;
    }
    if (file != nullptr)
        return file;
    file = scope->Add(path);
    if (file == nullptr) {
        failed = true;
        return nullptr;
    }
    file->WriteBack = &WriteScript;
    if (!ReadScript(path, directory, file->Lines)) {
        scope->Forget(file);
        return nullptr;
    }
    return file;
}

void WriteSearchLine(const InstallationState& state, std::string_view script) {
    if (state.Debug)
        Router().WriteLn("DSearching file ", script);
}

// One reading of the script: the runs of CALC-CRC lines counted (when countRuns; the
// reading then goes to the end) and the line of the name looked for (when given; without
// counting the reading stops at it). Runs -1 and Found Unreadable when it cannot be read.
CrcScriptSurvey Survey(const InstallationState& state, std::string_view script,
                       const std::string_view* name, bool countRuns) {
    const std::string path = dos::ExpandPath(script);
    const std::string directory = dos::DirectoryOf(path);
    BoundedString<255> wanted;
    if (name != nullptr)
        wanted = IsCrcLine(*name) ? CrcLineKey(*name, directory)
                                  : CrcLineKey("CALC-CRC " + std::string(*name) + " 0", directory);
    CrcScriptSurvey survey{-1, SearchResult::Unreadable};
    int runs = 0;
    bool inRun = false;
    SearchResult found = SearchResult::NotFound;
    auto take = [&](std::string_view line, std::string_view key) {
        const bool crc = IsCrcLine(line);
        if (crc && !inRun)
            ++runs;
        inRun = crc;
        if (name != nullptr && found == SearchResult::NotFound && crc && key == wanted.View())
            found = SearchResult::Found;
    };
    bool whole = true;
    bool failed = false;
    if (EditedFile* copy = ScopeCopy(state, path, directory, failed)) {
        const ScriptIndex& index = IndexOf(*copy);
        survey.Runs = index.Runs();
        survey.Found = name != nullptr && index.Holds(wanted.View()) ? SearchResult::Found
                                                                     : SearchResult::NotFound;
        return survey;
    }
    if (failed)
        return survey;
    // The whole script is read when the runs are counted, so that reading can be kept.
    std::vector<KeptLine> read;
    const std::vector<KeptLine>* kept = nullptr;
    if (countRuns) {
        const LoadOutcome outcome = LoadScript(path, directory, read, kept);
        if (outcome == LoadOutcome::CannotOpen)
            return survey;
        whole = outcome == LoadOutcome::Loaded;
    } else {
        kept = KeptLines(path);
    }
    if (kept != nullptr) {
        for (const KeptLine& line : *kept)
            take(line.Text, line.Key);
    } else {
        TextLineReader reader(path);
        if (!reader.Opened())
            return survey;
        std::string line;
        while ((countRuns || found == SearchResult::NotFound) &&
               reader.Next(line, ScriptLineCapacity))
            take(line, IsCrcLine(line) ? CrcLineKey(line, directory).View() : std::string_view());
        CheckReadError(reader);
        whole = reader.Outcome() == ReadOutcome::Read;
    }
    survey.Runs = whole ? runs : -1;
    survey.Found = found == SearchResult::NotFound && !whole ? SearchResult::Unreadable : found;
    return survey;
}

Outcome EditCrcScript(InstallationState& state, std::string_view script, std::string_view line,
                      EditMode mode) {
    if (ClearReadOnly(state, script) == Outcome::Failure) {
        Router().WriteLn("EModifying script file failed");
        return Outcome::Failure;
    }
    if (!IsCrcLine(line))
        return Outcome::Failure;
    const std::string path = dos::ExpandPath(script);
    const std::string directory = dos::DirectoryOf(path);
    // Another installation sharing the script edits it wholly before or after this one.
    std::unique_ptr<dos::FileEditLock> lock;
    ScriptLines own;
    bool failed = false;
    EditedFile* copy = ScopeCopy(state, path, directory, failed);
    if (failed)
        return Outcome::Failure;
    if (copy == nullptr) {
        if (state.CurrentEditScope != nullptr)
            return Outcome::Failure; // the scope could not read it
        lock = std::make_unique<dos::FileEditLock>(path);
        if (!ReadScript(path, directory, own.Lines))
            return Outcome::Failure;
    }
    OrderedList& lines = copy != nullptr ? copy->Lines : own.Lines;
    std::unique_ptr<ScriptIndex> ownIndex;
    if (copy == nullptr)
        ownIndex = std::make_unique<ScriptIndex>(own.Lines);
    ScriptIndex& index = copy != nullptr ? IndexOf(*copy) : *ownIndex;
    const std::string key(CrcLineKey(line, directory).View());

    // The place of the key in the first block: its line, or the first line after it.
    ListNode* const before = index.PlaceOf(key);
    ListNode* next = before->Next();
    auto* at = next != lines.Tail() ? static_cast<ScriptLine*>(next) : nullptr;
    const bool present = index.HasBlock() && at != nullptr && at->IsCrc() && at->Key == key;

    if (mode == EditMode::Add && present) {
        Router().WriteLn("WDuplicate CRC entry of \"", line, "\"");
        return Outcome::Success;
    }
    if (mode == EditMode::Update && !present) {
        Router().WriteLn("WCRC entry of \"", line, "\" not found.");
        return Outcome::Failure;
    }
    if (state.Trace) {
        Router().WriteLn("Techo ", line, " >> ", script);
        return Outcome::Success;
    }
    ScriptLine* edited = at;
    if (mode == EditMode::Add) {
        edited = new ScriptLine(std::string(line), key);
        index.Insert(edited, before);
    } else {
        at->Text = line;
    }
    if (copy != nullptr) {
        DropCopy(); // the file is to change
        if (state.CurrentEditScope->ScopeKind() == EditScope::Kind::Executing) {
            copy->Changed = true;
            return Outcome::Success;
        }
        return WriteScript(state.Journal, *copy);
    }
    DropCopy(); // a rewrite cut short leaves the file as no copy knows it
    const int64_t writtenAt = dos::CacheMomentNs();
    if (RewriteTextLines(state.Journal, path, lines) == Outcome::Failure) {
        Router().WriteLn("ERewriting script file failed");
        return Outcome::Failure;
    }
    // The lines as reading the file gives them back; the others are as read already. A new
    // line with a line end or a Ctrl-Z, or longer than a reading keeps, would read back as
    // other lines.
    if (line.size() <= ScriptLineCapacity &&
        line.find_first_of("\r\n\x1a") == std::string_view::npos) {
        std::vector<KeptLine> written;
        for (ScriptLine& kept : Items<ScriptLine>(lines))
            written.push_back(&kept == edited
                                  ? MakeKeptLine(kept.Text, directory)
                                  : KeptLine{std::move(kept.Text), std::move(kept.Key)});
        KeepLines(path, written, writtenAt);
    }
    return Outcome::Success;
}

} // namespace

bool IsCrcLine(std::string_view line) {
    return line.starts_with(CrcPrefix);
}

void ForgetScriptCopy() {
    DropCopy();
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

SearchResult FindCrcLine(const InstallationState& state, std::string_view script,
                         std::string_view name) {
    WriteSearchLine(state, script);
    return Survey(state, script, &name, false).Found;
}

SearchResult FoundCrcLine(const InstallationState& state, std::string_view script,
                          const CrcScriptSurvey& survey) {
    WriteSearchLine(state, script);
    return survey.Found;
}

Outcome AddCrcLine(InstallationState& state, std::string_view script, std::string_view line) {
    if (!state.Trace)
        Router().WriteLn("PAdd entry to file ", script);
    return EditCrcScript(state, script, line, EditMode::Add);
}

Outcome UpdateCrcLine(InstallationState& state, std::string_view script, std::string_view line) {
    if (!state.Trace)
        Router().WriteLn("PUpdate entry in file ", script);
    return EditCrcScript(state, script, line, EditMode::Update);
}

int CountCrcRuns(const InstallationState& state, std::string_view script) {
    return Survey(state, script, nullptr, true).Runs;
}

CrcScriptSurvey SurveyCrcScript(const InstallationState& state, std::string_view script,
                                std::string_view name) {
    return Survey(state, script, &name, true);
}
