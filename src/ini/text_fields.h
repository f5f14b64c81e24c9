// Field types that hold a text or a number: short texts, restart actions, heap texts of any
// length up to a piece, integers and directories.
#pragma once
#include "ini/ini_field.h"

#include <optional>
#include <string>

// A trimmed text of at most 64 characters, case kept. [Package] Name.
class TextField : public IniField {
  public:
    static constexpr size_t TextCapacity = 64;
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    BoundedString<TextCapacity> Text;
};

// CONTINUE, RESTART or REBOOT, exactly in upper case. [Veldrak] Action of the descriptor.
class RestartActionField : public TextField {
  public:
    using TextField::TextField;
    SetResult SetValue(std::string_view value, bool moreFollows) override;
};

// Any non-empty text, stored as given (neither trimmed nor upper-cased).
class HeapTextField : public IniField {
  public:
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    bool HasText() const { return HeapText.has_value(); }
    // The text, or empty when there is none.
    std::string_view TextOrEmpty() const { return HeapText ? std::string_view(*HeapText) : ""; }

    std::optional<std::string> HeapText; // none until a value was stored
};

// A signed 16-bit number, decimal with an optional sign or hexadecimal after "$".
class IntegerField : public IniField {
  public:
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    // The number as an unsigned 16-bit value.
    void Dump(dos::TextDevice& out) override;

    int16_t Number = 0;
};

// A directory given with its final backslash, stored fully qualified (at most 67); one
// holding variable references is stored as the template it is.
class DirectoryField : public IniField {
  public:
    static constexpr size_t DirectoryCapacity = 67;
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    BoundedString<DirectoryCapacity> Directory;
};
