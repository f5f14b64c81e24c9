#include "ini/ini_reader.h"

#include "console/output_router.h"
#include "foundation/list_items.h"
#include "foundation/string_helpers.h"
#include "platform/process.h"

#include <string>

namespace {

constexpr size_t ConfigurationLineCapacity = 255;
constexpr size_t DescriptorLineCapacity = 511;
constexpr size_t PieceCapacity = 255;

// Writes one line error with the prefix of the reader's mode, and keeps that there was one.
class LineReporter {
  public:
    // Descriptor mode.
    LineReporter() = default;
    // Configuration mode: the prefix names the file.
    explicit LineReporter(std::string_view configurationName)
        : configurationMode_(true), configurationName_(configurationName) {}

    template <class... Items> void Report(int16_t line, const Items&... message) {
        Write('E', line, message...);
        failed_ = true;
    }

    // A W line with the same prefix; it is no error.
    template <class... Items> void Warn(int16_t line, const Items&... message) {
        Write('W', line, message...);
    }

    void IllegalValue(int16_t line, std::string_view name, std::string_view value) {
        Report(line, "Illegal value in \"", name, "=", value, "\"");
    }

    // Whether a line error was written.
    bool Failed() const { return failed_; }

  private:
    template <class... Items> void Write(char level, int16_t line, const Items&... message) {
        if (configurationMode_)
            Router().WriteLn(level, configurationName_, " line ", line, ": ", message...);
        else
            Router().WriteLn(level, "INI line ", line, ": ", message...);
    }

    bool configurationMode_ = false;
    std::string_view configurationName_;
    bool failed_ = false;
};

bool IsHeader(std::string_view name) {
    return !name.empty() && name.front() == '[';
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
    size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// A key that a field of the section knows was refused because it was given before: said so
// beside the line error, with the line that gave it.
void ReportRepeatedKey(IniSection& section, std::string_view name) {
    for (IniField& field : Items<IniField>(section.Fields)) {
        if (field.Matches(name) != nullptr && field.Seen) {
            Router().WriteLn("E  \"", name, "\" is given twice in ", section.Name,
                             ", first on line ", field.LineNumber);
            return;
        }
    }
}

// The part both modes share, once a line is split into name and value: a header makes the
// section it names current and gives it the header's value; any other line names a field of
// the current section, which is returned with its line number set. Nil when the line was a
// header or its error has been written.
IniField* ResolveLine(std::string_view name, std::string_view value, int16_t number,
                      const SectionFinder& findSection, IniSection*& current,
                      LineReporter& report) {
    if (IsHeader(name)) {
        current = findSection(name);
        if (current == nullptr) {
            report.Report(number, "Unknown section Name ", name);
            return nullptr;
        }
        current->LineNumber = number;
        if (current->SetValue(value, false) != SetResult::Accepted)
            report.IllegalValue(number, name, value);
        return nullptr;
    }
    if (current == nullptr) {
        report.Report(number, "No section defined");
        return nullptr;
    }
    IniField* field = current->Claim(name);
    if (field == nullptr) {
        report.Report(number, "Unrecognised field name \"", name, "\"");
        ReportRepeatedKey(*current, name);
        return nullptr;
    }
    field->LineNumber = number;
    return field;
}

void ReadConfigurationLine(const std::string& buffer, int16_t number,
                           const SectionFinder& findSection, IniSection*& current,
                           LineReporter& report) {
    std::string_view line = TrimmedSpaces(buffer);
    if (line.empty())
        return;
    std::string_view name = line;
    std::string_view value;
    if (size_t equals = line.find('='); equals != std::string_view::npos) {
        name = line.substr(0, equals);
        value = line.substr(equals + 1);
    }
    if (name.empty())
        return;
    IniField* field = ResolveLine(name, value, number, findSection, current, report);
    if (field == nullptr)
        return;
    SetResult result = field->SetValue(value, false);
    if (result != SetResult::Accepted && result != SetResult::Empty)
        report.IllegalValue(number, name, value);
}

void ReadDescriptorLine(const std::string& buffer, int16_t number, const SectionFinder& findSection,
                        IniSection*& current, LineReporter& report) {
    if (buffer.empty())
        return;
    std::string_view line = buffer;
    std::string_view name = line.substr(0, PieceCapacity);
    std::string_view value;
    size_t position = 0;
    if (size_t equals = name.find('='); equals == std::string_view::npos) {
        position = name.size();
    } else {
        name = name.substr(0, equals);
        position = equals + 1;
        value = line.substr(position, PieceCapacity);
        position += value.size();
    }
    name = TrimmedSpaces(name);
    if (name.empty())
        return;
    IniField* field = ResolveLine(name, value, number, findSection, current, report);
    if (field == nullptr)
        return;
    // The first piece, then, while no error is known, the further pieces of a long value.
    bool more = position < line.size();
    for (;;) {
        if (!more)
            value = WithoutTrailingSpaces(value);
        if (field->SetValue(value, more) != SetResult::Accepted)
            report.Report(number, "Illegal value in \"", line, "\"");
        if (report.Failed() || !more)
            return;
        value = line.substr(position, PieceCapacity);
        position += value.size();
        more = position < line.size();
    }
}

// Editors that save UTF-8 may put a byte-order mark before the first line; it is no part of
// the text.
void SkipByteOrderMark(std::string& line, LineReporter& report) {
    constexpr std::string_view Mark = "\xEF\xBB\xBF";
    if (!line.starts_with(Mark))
        return;
    line.erase(0, Mark.size());
    report.Warn(1, "UTF-8 byte-order mark skipped; save the file without it");
}

// One mode's handling of a line, given its number (from 1) and the section current so far.
using LineReader = void (*)(const std::string& line, int16_t number,
                            const SectionFinder& findSection, IniSection*& current,
                            LineReporter& report);

// Opens the file for reading, hands every line (cut to capacity) to readLine and closes it.
void ReadLines(dos::TextDevice& file, size_t capacity, const SectionFinder& findSection,
               LineReporter& report, LineReader readLine) {
    IniSection* current = nullptr;
    int16_t number = 0;
    file.Reset();
    while (!file.Eof()) {
        dos::CheckBreak(); // a huge file is no reason to wait for the end of a break
        std::string line = file.ReadLn(capacity);
        ++number;
        if (number == 1)
            SkipByteOrderMark(line, report);
        readLine(line, number, findSection, current, report);
    }
    file.Close();
}

} // namespace

Outcome ReadConfigurationFile(dos::TextDevice& file, std::string_view fileName,
                              std::span<IniSection* const> sections) {
    // A header is resolved against the fixed sections; each may be named more than once.
    SectionFinder findSection = [sections](std::string_view name) -> IniSection* {
        for (IniSection* section : sections)
            if (section->Matches(name) != nullptr)
                return section;
        return nullptr;
    };
    LineReporter report(fileName);
    ReadLines(file, ConfigurationLineCapacity, findSection, report, ReadConfigurationLine);
    return OutcomeOf(!report.Failed());
}

Outcome ReadDescriptorFile(dos::TextDevice& file, const SectionFinder& findSection) {
    Router().WriteLn("PReading installation descriptor");
    LineReporter report;
    ReadLines(file, DescriptorLineCapacity, findSection, report, ReadDescriptorLine);
    return OutcomeOf(!report.Failed());
}

void ReportNearLine(int16_t line) {
    if (line > 0)
        Router().Write("Enear INI line ", line, " : ");
    else
        Router().Write("E");
}
