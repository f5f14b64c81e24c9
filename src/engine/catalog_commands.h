// The commands that register a module's file with Veldrak: an entry added to or replaced in
// a catalog file, and a CALC-CRC line added to or replaced in the CRC script. Planning puts
// them after the module's file command, so a module found installed already skips them too.
// Each saves its file by copy before the first edit of the installation; later edits of the
// same file share that backup, so an undo restores the state from before the installation.
// A read-only catalog or script is made writable before it is saved, and the undo makes it
// read-only again.
#pragma once
#include "archive/file_source.h"
#include "engine/command_list.h"
#include "foundation/bounded_string.h"

#include <optional>
#include <string>
#include <string_view>

// The fields and the shared parts of the two catalog commands.
class CatalogCommand : public InstallCommand {
  public:
    // The texts are kept up to 511 characters; an empty one is none. The catalog's backup
    // goes through the sources, which must outlive the command.
    CatalogCommand(SourceList& sources, std::string_view catalogFile, std::string_view entry,
                   std::string_view location);

    bool IsModuleEnd() override { return false; }
    std::string_view ChangedFile() const override { return CatalogFile.View(); }
    bool MaySaveChangedFile() const override { return true; }
    DiskUse FilesOnDisk() const override { return {DiskUse::Kind::Edit, {}, CatalogFile.View()}; }

    SourceList& Sources;           // the package's sources
    BoundedString<80> CatalogFile; // full path of the catalog file
    std::string Entry;             // the line to add or to put in place of its key's line
    std::string Location;          // < or > with an optional search text; empty: none

  protected:
    // Fatal when the catalog is missing, empty, or shorter than its header (an entry would
    // land among the header lines, where no search ever finds it): "ECatalog file ... not
    // found" with the given ending; Fatal as well when the disk cannot tell (the probe's
    // line says why). Keep otherwise.
    CheckResult CheckCatalogFound(const InstallationState& state,
                                  std::string_view notFoundEnd) const;
    // Whether the entry's key is in the catalog (FindCatalogEntry); a catalog that cannot
    // be read is reported, since taking it for "not found" would add a second line of the
    // key.
    SearchResult FindEntry(const InstallationState& state) const;
    // An earlier catalog command of the list edits the same entry of the same catalog.
    bool EarlierCommandEdits() const;
    // Saves the catalog (made writable first); Success when the edit may go ahead.
    Outcome SaveCatalog(InstallationState& state) const;

  private:
    // What the command edits, as EarlierCommandEdits compares it: the catalog's full path,
    // the entry's key, the line the entry is written as and that line's key.
    struct Target {
        std::string File; // CatalogFile and Entry as they were taken
        std::string Entry;
        bool Settled; // no part depends on the current drive or directory
        std::string Path;
        std::optional<std::string> Key;
        std::string Line;
        std::optional<std::string> LineKey;
    };
    // Taken afresh unless the texts are as before and the parts settled: every catalog
    // command of a list compares itself with all earlier ones, and a path expansion each
    // time would make the check's cost grow with the square of the commands.
    const Target& Edited() const;
    mutable std::optional<Target> edited_;
};

class AddCatalogEntryCommand : public CatalogCommand {
  public:
    using CatalogCommand::CatalogCommand;
    // Fatal when the catalog is missing or the entry present (in the file, or added by an
    // earlier command of the list), and when the catalog's directory is not writable.
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    void Dump() override;
};

// Adds the entry at its location when there is no line of its key to replace.
class ReplaceCatalogEntryCommand : public CatalogCommand {
  public:
    using CatalogCommand::CatalogCommand;
    // Fatal when the directory is not writable, the catalog missing or the location not
    // given; dropped when the entry's line reads as the entry already.
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    void Dump() override;
};

// The fields and the shared parts of the two CRC commands.
class CrcCommand : public InstallCommand {
  public:
    // The script's backup goes through the sources, which must outlive the command.
    CrcCommand(SourceList& sources, std::string_view scriptFile, std::string_view targetFile,
               std::string_view crc16, std::string_view crc32);

    bool IsModuleEnd() override { return false; }
    std::string_view ChangedFile() const override { return ScriptFile.View(); }
    bool MaySaveChangedFile() const override { return true; }
    DiskUse FilesOnDisk() const override { return {DiskUse::Kind::Edit, {}, ScriptFile.View()}; }

    SourceList& Sources;          // the package's sources
    BoundedString<80> ScriptFile; // path of the CRC script
    BoundedString<80> TargetFile; // full path of the installed file
    BoundedString<8> Crc16Text;   // 4 upper-case hexadecimal digits
    BoundedString<8> Crc32Text;   // 8 upper-case hexadecimal digits
    bool UpdateExisting = false;  // the script has a line for the file: replace it

  protected:
    // The checks of both: without a script the command is dropped (a warning); a directory
    // that is not writable or a script with more than one block of CALC-CRC lines is fatal.
    // `found` gets FindCrcLine's answer for the target file, from the same reading.
    CheckResult CheckScript(const InstallationState& state, SearchResult& found);
    // Saves the script (made writable first) and adds or updates the line.
    Outcome EditScript(InstallationState& state);
};

class AddCrcEntryCommand : public CrcCommand {
  public:
    using CrcCommand::CrcCommand;
    // Fatal as well when the script has a line for the file already.
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    void Dump() override;
};

// Updates the file's line, or adds one when there is none.
class ReplaceCrcEntryCommand : public CrcCommand {
  public:
    using CrcCommand::CrcCommand;
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    void Dump() override;
};
