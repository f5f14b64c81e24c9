// Fuzz target: the bytes are a package's installation descriptor, handled as the package
// loop handles it: read in descriptor mode through ReadDescriptor into a PackageDescriptor
// and, when no line error was reported, checked with ValidateAll. Every section is dumped
// afterwards, as with the Debug switch. Any crash, sanitizer report or run-time error is a
// finding.
#include "console/output_router.h"
#include "descriptor/package_descriptor.h"
#include "foundation/list_items.h"
#include "fuzz_support.h"
#include "ini/ini_reader.h"
#include "platform/text_file.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzsupport::ScratchRoot();
    fuzzsupport::MapScratchDrive();
    const InstallationState& installation = fuzzsupport::InitProgramModules();
    Router().AssignRouter("");
    Router().Append();
    fuzzsupport::WriteHostFile(root + "/INSTALL.INI", data, size);

    SourceList sources;
    auto descriptor = std::make_unique<PackageDescriptor>(sources);
    Outcome read = Outcome::Failure;
    {
        dos::TextFile file;
        file.Assign("INSTALL.INI");
        read = ReadDescriptor(file, *descriptor);
    }
    if (read == Outcome::Success)
        static_cast<void>(descriptor->ValidateAll(installation));
    for (IniSection& section : Items<IniSection>(descriptor->Sections))
        section.Dump(Router());
    descriptor.reset();
    Router().Close();
    return 0;
}
