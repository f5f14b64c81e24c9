// Fuzz target: the bytes are a package's installation descriptor, read in descriptor mode
// through ReadDescriptor, as the package loop reads it, into a descriptor of the sections
// [Package], [Veldrak], [Comment-NL], [Comment-D], [Comment-GB] and any number of
// [Module-n], made of the field types of the descriptor. Every section is dumped afterwards,
// as with the Debug switch. Any crash, sanitizer report or run-time error is a finding.
#include "console/output_router.h"
#include "descriptor/comment_fields.h"
#include "descriptor/file_fields.h"
#include "descriptor/ini_reader.h"
#include "descriptor/module_fields.h"
#include "descriptor/set_fields.h"
#include "descriptor/text_fields.h"
#include "foundation/list_items.h"
#include "foundation/run_flags.h"
#include "foundation/string_helpers.h"
#include "fuzz_support.h"
#include "platform/text_file.h"

namespace {

// A section whose checks all pass: the reading is under test, not the validation.
class FuzzSection : public IniSection {
  public:
    using IniSection::IniSection;
    bool Validate() override { return true; }
};

class PackageSection : public FuzzSection {
  public:
    PackageSection() : FuzzSection("[Package]") {
        AddField(new TextField("Name"));
        AddField(new HeapTextField("Version"));
        AddField(new HeapTextField("Author"));
        AddField(new HeapTextField("Date"));
        AddField(new IntegerField("Format"));
    }
};

class HostSection : public FuzzSection {
  public:
    HostSection() : FuzzSection("[Veldrak]") {
        AddField(new VersionSetField("Version"));
        AddField(new LanguageSetField("Language"));
        AddField(new RestartActionField("Action"));
    }
};

class CommentSection : public FuzzSection {
  public:
    explicit CommentSection(std::string_view name) : FuzzSection(name) {
        AddField(new LineListField("Lines"));
    }
};

class ModuleSection : public FuzzSection {
  public:
    explicit ModuleSection(std::string_view name) : FuzzSection(name) {
        AddField(new FileNameField("Name"));
        AddField(new FileNameField("NewName"));
        AddField(new ModuleTypeField("Type"));
        AddField(new CrcField("Crc"));
        AddField(new ConditionField("Condition"));
        AddField(new ActionField("Action"));
        AddField(new VersionSetField("Version"));
        AddField(new LanguageSetField("Language"));
        for (char n = '0'; n <= '5'; ++n)
            AddField(new CatalogEntryField(std::string("Catalog") + n));
    }
};

// The fixed sections (key 0) in their order, then the module sections by number.
class FuzzDescriptor {
  public:
    FuzzDescriptor() {
        Sections.InsertByKey(new PackageSection);
        Sections.InsertByKey(new HostSection);
        for (const char* name : {"[Comment-NL]", "[Comment-D]", "[Comment-GB]"})
            Sections.InsertByKey(new CommentSection(name));
    }
    ~FuzzDescriptor() { DestroyAll(Sections); }

    IniSection* FindSection(std::string_view header) {
        std::string name(UpperCase(header.substr(0, IniField::NameCapacity)).View());
        for (IniSection& section : Items<IniSection>(Sections)) {
            if (section.Claim(name) != nullptr)
                return &section;
            if (section.Matches(name) != nullptr)
                return nullptr;
        }
        constexpr std::string_view prefix = "[MODULE-";
        if (name.size() <= prefix.size() + 1 || !name.starts_with(prefix) || name.back() != ']')
            return nullptr;
        int16_t number = 0;
        if (!StrToInt16(
                std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 1),
                number))
            return nullptr;
        auto* module = new ModuleSection(name);
        module->SetKey(number);
        module->Seen = true;
        Sections.InsertByKey(module);
        return module;
    }

    OrderedList Sections;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzsupport::ScratchRoot();
    fuzzsupport::MapScratchDrive();
    fuzzsupport::InitProgramModules();
    Router().AssignRouter("");
    Router().Append();
    fuzzsupport::WriteHostFile(root + "/INSTALL.INI", data, size);

    FuzzDescriptor descriptor;
    {
        dos::TextFile file;
        file.Assign("C:\\INSTALL.INI");
        ReadDescriptor(file, descriptor);
    }
    for (IniSection& section : Items<IniSection>(descriptor.Sections)) {
        section.Validate();
        section.Dump(Router());
    }
    Router().Close();
    return 0;
}
