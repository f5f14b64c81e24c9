#include "driver/package_check.h"

#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "console/output_router.h"
#include "descriptor/module_section.h"
#include "descriptor/module_types.h"
#include "descriptor/package_descriptor.h"
#include "descriptor/package_sections.h"
#include "driver/startup.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "foundation/list_items.h"
#include "foundation/string_helpers.h"
#include "foundation/variable_table.h"
#include "ini/ini_reader.h"
#include "ini/language_tables.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/memory_text.h"
#include "platform/process.h"
#include "platform/screen.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr uint8_t DefaultVersion = 5; // 3.0B
// The descriptor is read from memory; no descriptor of a real package comes near this.
constexpr int32_t DescriptorSizeLimit = 16 * 1024 * 1024;
// The Veldrak directory the destinations are shown for: the check has no tree.
constexpr std::string_view SampleVeldrakDirectory = "C:\\VELDRAK\\";

// What the check is asked for: the archive (a host path), the Veldrak version and the
// languages (a set; none given means the package's own).
struct CheckTarget {
    std::string HostPath;
    uint8_t Version = DefaultVersion;
    uint8_t Languages = 0;
};

// The index of a name in a table (entry 0, the unknown one, excluded), or 0.
template <size_t N> int TableIndex(const char* const (&table)[N], std::string_view text) {
    const BoundedString<79> upper = UpperCase(text);
    for (size_t i = 1; i < N; ++i)
        if (upper.View() == table[i])
            return static_cast<int>(i);
    return 0;
}

bool ReadTarget(const std::vector<std::string>& arguments, CheckTarget& target) {
    if (arguments.empty()) {
        Router().WriteLn("EName the package archive to check: --check PACKAGE.LZH [VERSION] "
                         "[LANGUAGE...]");
        return false;
    }
    target.HostPath = arguments.front();
    bool ok = true;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (const int version = TableIndex(VersionNames, arguments[i]); version > 0) {
            target.Version = static_cast<uint8_t>(version);
        } else if (const int language = TableIndex(LanguageCodes, arguments[i]); language > 0) {
            target.Languages |= SetBit(language);
        } else {
            Router().WriteLn("ENeither a Veldrak version (2.3A ... 3.0B) nor a language (D, GB, "
                             "NL): ",
                             PrintableText(arguments[i]));
            ok = false;
        }
    }
    return ok;
}

// The archive's directory becomes drive C:, so that the archive has a DOS path whatever
// the host's drives are; the DOS path of the archive, empty when its name is no DOS name.
std::string MapArchiveDirectory(const std::string& hostPath) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(hostPath, error);
    const std::string name(UpperCase(path.filename().string()).View());
    if (error || !dos::IsValidDosName(name)) {
        Router().WriteLn("EThe package archive needs a DOS file name (8.3): ",
                         PrintableText(hostPath));
        return {};
    }
    std::filesystem::path directory = std::filesystem::weakly_canonical(path.parent_path(), error);
    if (error)
        directory = path.parent_path();
    dos::ResetDrives();
    dos::MapDrive('C', directory.string());
    dos::SetCurrentDrive('C');
    return "C:\\" + name;
}

// One package archive judged: its headers and members, its descriptor, what it installs.
class PackageCheck {
  public:
    PackageCheck(const InstallationState& installation, const CheckTarget& target)
        : installation_(installation), target_(target) {
        variables_.SetVariable("VeldrakDirectory", SampleVeldrakDirectory);
    }
    ~PackageCheck() {
        DisposeSources(sources_);
        archive_.Close();
    }
    PackageCheck(const PackageCheck&) = delete;
    PackageCheck& operator=(const PackageCheck&) = delete;

    // True for a sound package.
    bool Run(std::string_view archivePath);

  private:
    bool OpenArchive(std::string_view archivePath);
    // Every member decoded and its CRC compared; the descriptor member's bytes are kept.
    bool CheckMembers(std::string_view descriptorName, std::string& descriptorText);
    bool CheckHost(const PackageRequirements& requirements) const;
    void ShowModules(PackageDescriptor& descriptor);
    void ShowModule(ModuleSection& module, const PackageRequirements& requirements);
    bool ShowModuleFile(ModuleSection& module);
    void ShowDestinations(ModuleSection& module, uint8_t languages);
    void ShowCatalogEntries(ModuleSection& module, uint8_t language);

    const InstallationState& installation_; // the primitives' switches and directory
    CheckTarget target_;
    LhaArchive archive_;
    SourceList sources_;      // the archive's members and the files beside it that it names
    VariableTable variables_; // the references of the destinations and catalog entries
    bool sound_ = true;       // no fault found while the modules were shown
    bool descriptorTooLarge_ = false;
};

bool PackageCheck::Run(std::string_view archivePath) {
    if (!OpenArchive(archivePath))
        return false;
    std::string dir, name, ext;
    dos::SplitPath(archivePath, dir, name, ext);
    const std::string descriptorName = name + ".INI";
    std::string descriptorText;
    bool sound = CheckMembers(descriptorName, descriptorText);
    const bool found = FindRegisteredSource(descriptorName, sources_) != nullptr;
    if (!found) {
        Router().WriteLn("ENo installation descriptor ", descriptorName, " in ", archivePath);
        return false;
    }
    if (descriptorTooLarge_)
        return false;
    PackageDescriptor descriptor(sources_);
    dos::MemoryText text(descriptorName, std::move(descriptorText));
    const bool lineErrors = ReadDescriptor(text, descriptor) == Outcome::Failure;
    // Every check runs, so that one check reports everything.
    const bool valid = descriptor.ValidateAll(installation_);
    if (lineErrors || !valid)
        sound = false;
    if (!CheckHost(descriptor.Requirements))
        sound = false;
    ShowModules(descriptor);
    return sound && sound_ && !lineErrors;
}

bool PackageCheck::OpenArchive(std::string_view archivePath) {
    const OpenStatus status = archive_.Open(archivePath);
    if (status == OpenStatus::Opened) {
        Router().WriteLn("SArchive ", archivePath, ": ", archive_.MemberCount, " members");
        return true;
    }
    switch (status) {
    case OpenStatus::CannotOpen:
        Router().WriteLn("EArchive ", archivePath, " does not exist");
        break;
    case OpenStatus::TooManyMembers:
        Router().WriteLn("EArchive contains too many files");
        break;
    default:
        Router().WriteLn("E", archivePath, " is not an LHA archive that this program reads");
        if (archive_.HasError())
            Router().WriteLn("E  ", archive_.TakeError());
        Router().WriteLn(
            "E  Make packages with header level 0 and -lh5-: jlha a0o5 NAME.LZH FILES");
        break;
    }
    return false;
}

bool PackageCheck::CheckMembers(std::string_view descriptorName, std::string& descriptorText) {
    bool intact = true;
    bool descriptorSeen = false;
    archive_.ReadFirst();
    for (int16_t index = 0; !archive_.AtEnd(); ++index, archive_.ReadNext()) {
        MemberSource& member = sources_.Add<MemberSource>(&archive_, index);
        // The first member of the name, as the installation finds it.
        const bool isDescriptor = !descriptorSeen && member.ShortName() == descriptorName;
        descriptorSeen = descriptorSeen || isDescriptor;
        if (isDescriptor && archive_.CurrentSize() > DescriptorSizeLimit) {
            Router().WriteLn("EThe installation descriptor ", descriptorName, " is larger than ",
                             DescriptorSizeLimit, " bytes");
            descriptorTooLarge_ = true;
        }
        const bool keep = isDescriptor && archive_.CurrentSize() <= DescriptorSizeLimit;
        const ExtractStatus status =
            archive_.Extract([&](LhaArchive&, WriterMode mode, const uint8_t* block, size_t count) {
                if (keep && mode == WriterMode::Data)
                    descriptorText.append(reinterpret_cast<const char*>(block), count);
            });
        if (status != ExtractStatus::Done) {
            Router().WriteLn("EMember ", index, " ", PrintableText(archive_.CurrentName().View()),
                             " is damaged: its CRC does not match");
            intact = false;
        }
    }
    return intact;
}

bool PackageCheck::CheckHost(const PackageRequirements& requirements) const {
    bool ok = true;
    if (!InSet(requirements.Versions, target_.Version)) {
        Router().WriteLn("EThe package is not for Veldrak ", VersionNames[target_.Version]);
        ok = false;
    }
    for (int language = 1; language < LanguageCount; ++language) {
        if (InSet(target_.Languages, language) && !InSet(requirements.Languages, language)) {
            Router().WriteLn("EThe package is not for language ", LanguageCodes[language]);
            ok = false;
        }
    }
    return ok;
}

void PackageCheck::ShowModules(PackageDescriptor& descriptor) {
    Router().WriteLn("S");
    Router().WriteLn("SFor Veldrak ", VersionNames[target_.Version], " in ", SampleVeldrakDirectory,
                     ":");
    for (IniSection& section : Items<IniSection>(descriptor.Sections))
        if (auto* module = dynamic_cast<ModuleSection*>(&section))
            ShowModule(*module, descriptor.Requirements);
}

void PackageCheck::ShowModule(ModuleSection& module, const PackageRequirements& requirements) {
    const uint8_t type = module.Type->ModuleType;
    Router().WriteLn("S", module.IniField::Name, "  ",
                     ModuleTypeNames[type == TypeVtxOther ? uint8_t{TypeVtx} : type], "  ",
                     ActionNames[static_cast<int>(module.Action->Action)],
                     module.Name->FileName.Empty() ? "  (catalog entries only)" : "");
    const uint8_t languages =
        (target_.Languages != 0 ? target_.Languages : requirements.Languages) &
        module.Language->Languages;
    if (!InSet(module.Version->Versions, target_.Version)) {
        Router().WriteLn("S  not installed on Veldrak ", VersionNames[target_.Version]);
        return;
    }
    if (languages == 0) {
        Router().WriteLn("S  not installed in these languages");
        return;
    }
    if (!module.Name->FileName.Empty() && !ShowModuleFile(module))
        sound_ = false;
    ShowDestinations(module, languages);
}

// The module's file with the checksums for its Crc key (an appended file takes none). A
// file missing from the archive is taken from beside it, as an installation would.
bool PackageCheck::ShowModuleFile(ModuleSection& module) {
    const std::string_view name = module.Name->FileName.View();
    const bool member = FindRegisteredSource(name, sources_) != nullptr;
    BoundedString<8> crc16, crc32;
    if (ComputeFileCrcs(installation_, sources_, name, crc16, crc32) == Outcome::Failure) {
        Router().WriteLn("E", name, " is neither in the package nor beside it");
        return false;
    }
    if (!member)
        Router().WriteLn("W", name, " is not in the package: the file beside it is taken");
    if (module.Action->Action == Action::Append)
        Router().WriteLn("S  ", name);
    else
        Router().WriteLn("S  ", name, "  Crc=", crc16, ",", crc32);
    return true;
}

void PackageCheck::ShowDestinations(ModuleSection& module, uint8_t languages) {
    const std::string destination = DestinationText(module);
    for (int language = 1; language < LanguageCount; ++language) {
        if (!InSet(languages, language))
            continue;
        variables_.SetVariable("VeldrakLanguage", LanguageCodes[language]);
        BoundedString<255> expanded(destination);
        static_cast<void>(variables_.ExpandVariables(expanded));
        // Planning resolves a relative path in the Veldrak directory.
        if (!expanded.Empty() && expanded.View().find(':') == std::string_view::npos &&
            expanded.View().front() != '\\')
            expanded = std::string(SampleVeldrakDirectory) + expanded.Str();
        if (!destination.empty())
            Router().WriteLn("S  ", LanguageCodes[language], "  -> ", expanded);
        variables_.SetVariable("FullModuleName", FullModuleNameText(module, expanded.View()));
        ShowCatalogEntries(module, static_cast<uint8_t>(language));
    }
}

void PackageCheck::ShowCatalogEntries(ModuleSection& module, uint8_t language) {
    for (CatalogEntryField* entry : module.Catalog) {
        if (entry->FileName.Empty() || !entry->EntryText || entry->EntryLanguage != language ||
            !InSet(entry->CatalogVersions, target_.Version))
            continue;
        std::string text = *entry->EntryText;
        static_cast<void>(variables_.ExpandVariablesZ(text, CatalogEntryField::EntryCapacity));
        Router().WriteLn("S  ", LanguageCodes[language], "  ", entry->FileName, " ",
                         entry->Position, " ", PrintableText(text));
    }
}

// The check inside the run-time frame: a fatal error ends it with its report.
bool RunCheck(const InstallationState& installation, const std::vector<std::string>& arguments) {
    // Nothing is written: every file is opened for reading only.
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    Router().AssignRouter("");
    Router().Append();
    CheckTarget target;
    if (!ReadTarget(arguments, target))
        return false;
    const std::string archivePath = MapArchiveDirectory(target.HostPath);
    if (archivePath.empty())
        return false;
    const bool sound = PackageCheck(installation, target).Run(archivePath);
    Router().WriteLn("S");
    Router().WriteLn("S", sound ? "The package is sound." : "The package has faults.");
    return sound;
}

} // namespace

bool IsCheckRequest(std::string_view parameter) {
    const BoundedString<79> upper = UpperCase(parameter);
    return upper == "--CHECK" || upper == "-CHECK" || upper == "/CHECK";
}

int CheckPackage(const std::vector<std::string>& arguments) {
    dos::InitTranscriptScreen();
    bool sound = false;
    InstallationState installation; // nothing is installed: the primitives' state alone
    const int code = dos::RunMain([&] {
        InitModules(installation);
        sound = RunCheck(installation, arguments);
    });
    // The state goes now: a log file is checked by no one's CheckFile.
    SetLogFileCheck(nullptr);
    dos::DoneScreen();
    return code == 0 && sound ? 0 : 2;
}
