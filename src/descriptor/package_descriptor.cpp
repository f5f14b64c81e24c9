#include "descriptor/package_descriptor.h"

#include "console/output_router.h"
#include "engine/file_primitives.h"
#include "foundation/list_items.h"
#include "foundation/string_helpers.h"
#include "platform/run_error.h"

#include <charconv>
#include <vector>

namespace {

constexpr uint8_t LanguageD = 1;
constexpr uint8_t LanguageGb = 2;
constexpr uint8_t LanguageNl = 3;
constexpr std::string_view ModulePrefix = "[MODULE-";
constexpr size_t HeaderCapacity = 30;

// The number of a module header: decimal with an optional sign, a signed 16-bit value.
bool ModuleNumber(std::string_view text, int16_t& number) {
    // std::from_chars accepts a minus but no plus, so the plus is removed by hand. The second test
    // refuses +-5, which would otherwise be read as -5. Trailing characters, as in 12A, and values
    // such as 40000 fail at the end.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end;
}

// The key cannot tell the two kinds apart, because [Module-0] shares key 0 with the fixed
// sections.
bool IsModule(const IniSection& section) {
    return dynamic_cast<const ModuleSection*>(&section) != nullptr;
}

} // namespace

PackageDescriptor::PackageDescriptor(SourceList& sources) : Sources(sources) {
    PackageSection = new PackageInfoSection();
    HostSection = new HostRequirementSection(Requirements);
    CommentNl = new CommentSection(LanguageNl, Requirements);
    CommentD = new CommentSection(LanguageD, Requirements);
    CommentGb = new CommentSection(LanguageGb, Requirements);
    for (IniSection* section :
         {static_cast<IniSection*>(PackageSection), static_cast<IniSection*>(HostSection),
          static_cast<IniSection*>(CommentNl), static_cast<IniSection*>(CommentD),
          static_cast<IniSection*>(CommentGb)})
        Sections.InsertByKey(section);
}

PackageDescriptor::~PackageDescriptor() {
    while (ListNode* node = Sections.RemoveFirst())
        delete node;
}

IniSection* PackageDescriptor::FindSection(std::string_view text) {
    BoundedString<HeaderCapacity> cut(text);
    if (cut.Empty() || cut.View().front() != '[')
        dos::RunError(dos::ErrAbstractCall);
    const BoundedString<255> name = UpperCase(cut.View());
    for (IniSection& section : Items<IniSection>(Sections)) {
        if (section.Claim(name.View()) != nullptr)
            return &section;
        if (section.Matches(name.View()) != nullptr)
            return nullptr;
    }
    const std::string_view header = name.View();
    if (header.size() <= ModulePrefix.size() + 1 || !header.starts_with(ModulePrefix) ||
        header.back() != ']')
        return nullptr;
    int16_t number = 0;
    if (!ModuleNumber(header.substr(ModulePrefix.size(), header.size() - ModulePrefix.size() - 1),
                      number))
        return nullptr;
    auto* module = new ModuleSection(header, Requirements, Conditions, Sources);
    module->SetKey(number);
    module->Seen = true;
    Sections.InsertByKey(module);
    return module;
}

bool PackageDescriptor::ValidateAll(const InstallationState& state) {
    bool ok = true;
    // The fixed sections first: [Veldrak] publishes the requirements the modules are
    // checked against, also for modules numbered below 0, which come before it in the list.
    for (IniSection& section : Items<IniSection>(Sections)) {
        if (IsModule(section))
            continue;
        const bool seen = section.Seen;
        if (!section.Validate())
            ok = false;
        if (!seen && !section.Seen)
            RemoveSection(&section);
    }
    PrecomputeChecksums(state);
    int count = 0;
    for (IniSection& section : Items<IniSection>(Sections)) {
        if (!IsModule(section))
            continue;
        if (!static_cast<ModuleSection&>(section).Validate(state))
            ok = false;
        ++count;
    }
    if (count == 0) {
        Router().WriteLn("ENo [Module-n] sections defined");
        ok = false;
    }
    return ok;
}

void PackageDescriptor::PrecomputeChecksums(const InstallationState& state) {
    std::vector<std::string_view> names;
    for (IniSection& section : Items<IniSection>(Sections)) {
        const auto* module = dynamic_cast<const ModuleSection*>(&section);
        if (module != nullptr && !module->ChecksumFile().empty())
            names.push_back(module->ChecksumFile());
    }
    PrecomputeFileCrcs(state, Sources, names);
}

void PackageDescriptor::RemoveSection(IniSection* section) {
    Sections.Remove(section);
    if (section == PackageSection)
        PackageSection = nullptr;
    if (section == HostSection)
        HostSection = nullptr;
    for (CommentSection** comment : {&CommentNl, &CommentD, &CommentGb}) {
        if (*comment == section)
            *comment = nullptr;
    }
    for (CommentSection*& comment : Requirements.Comments) {
        if (comment == section)
            comment = nullptr;
    }
    delete section;
}
