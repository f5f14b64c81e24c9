// Field types about files: 8.3 file names, lists of them, catalog entries and the pair of
// content checksums of a module file.
#pragma once
#include "ini/ini_field.h"

#include <optional>
#include <string>

// A DOS file name of 8.3 shape, upper case, without a directory. [Module-n] Name.
class FileNameField : public IniField {
  public:
    static constexpr size_t FileNameCapacity = 12;
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    BoundedString<FileNameCapacity> FileName;

  protected:
    // Upper-cases and trims the text; Accepted when it has the 8.3 shape, and then stores it.
    SetResult StoreFileName(std::string_view text);
};

// A catalog entry: language code ":" catalog file name, an optional position marker,
// ":" entry text. The entry text may be long and arrive in several pieces.
class CatalogEntryField : public FileNameField {
  public:
    static constexpr size_t EntryCapacity = 511;
    using FileNameField::FileNameField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    uint8_t CatalogVersions = 0;          // version set of the catalog file, from validation
    uint8_t EntryLanguage = 0;            // index into LanguageCodes
    std::optional<std::string> EntryText; // none until a value was given
    std::string Position = ">";           // where the entry goes: ">", ">KEY", "<KEY"
    bool ExpectFirstPiece = true;

  private:
    SetResult SetFirstPiece(std::string_view text);
};

// A comma-separated list of file names, kept in the order given. [Quom] Files.
class FileListField : public IniField {
  public:
    using IniField::IniField;
    ~FileListField() override; // destroys the items

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    // Each file name followed by a space.
    void Dump(dos::TextDevice& out) override;

    OrderedList Files; // FileNameField items named "File"
};

// The CRC-16 (4 hexadecimal digits) and CRC-32 (8) of a module file, separated by a space
// or a comma. Empty: the checksums are computed during validation.
class CrcField : public IniField {
  public:
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    BoundedString<8> Crc16Text;
    BoundedString<8> Crc32Text;
};
