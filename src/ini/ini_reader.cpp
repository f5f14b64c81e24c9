#include "ini/ini_reader.h"

#include "console/output_router.h"
#include "foundation/run_flags.h"
#include "foundation/string_helpers.h"
#include "platform/process.h"

#include <string>

namespace {

constexpr size_t ConfigurationLineCapacity = 255;
constexpr size_t DescriptorLineCapacity = 511;
constexpr size_t PieceCapacity = 255;

// Writes one line error with the prefix of the reader's mode and sets ErrorFlag.
class LineReporter {
  public:
    // Descriptor mode.
    LineReporter() = default;
    // Configuration mode: the prefix names the file.
    explicit LineReporter(std::string_view configurationName)
        : configurationMode_(true), configurationName_(configurationName) {}

    template <class... Items> void Report(int16_t line, const Items&... message) {
        if (configurationMode_)
            Router().WriteLn("E", configurationName_, " line ", line, ": ", message...);
        else
            Router().WriteLn("EINI line ", line, ": ", message...);
        ErrorFlag = true;
    }

    void IllegalValue(int16_t line, std::string_view name, std::string_view value) {
        Report(line, "Illegal value in \"", name, "=", value, "\"");
    }

  private:
    bool configurationMode_ = false;
    std::string_view configurationName_;
};

bool IsHeader(std::string_view name) {
    return !name.empty() && name.front() == '[';
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
    size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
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
        if (ErrorFlag || !more)
            return;
        value = line.substr(position, PieceCapacity);
        position += value.size();
        more = position < line.size();
    }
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
        readLine(line, number, findSection, current, report);
    }
    file.Close();
}

} // namespace

void ReadConfigurationFile(dos::TextDevice& file, std::string_view fileName,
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
}

void ReadDescriptorFile(dos::TextDevice& file, const SectionFinder& findSection) {
    Router().WriteLn("PReading installation descriptor");
    LineReporter report;
    ReadLines(file, DescriptorLineCapacity, findSection, report, ReadDescriptorLine);
}

void ReportNearLine(int16_t line) {
    if (line > 0)
        Router().Write("Enear INI line ", line, " : ");
    else
        Router().Write("E");
}
