// The message table: the numbered user texts of the selected language, read once from the
// message file (ToolName + ".TXT" in the language directory). Lines are a number, one
// separator character and the text, which may hold character escapes "<n>" (n from 1 to
// 255). A number missing from the file shows as its fallback "Message " + number in five
// columns + " ".
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/ordered_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One message: the number is the node's key; the text a heap copy of exactly its length,
// which may hold any character, NUL included.
class MessageNode : public ListNode {
  public:
    MessageNode(int16_t number, std::string_view text);
    std::string_view Text() const { return {text_.get(), length_}; }

  private:
    std::unique_ptr<char[]> text_;
    size_t length_;
};

// The messages of one run, owned, ordered by number; equal numbers keep the order of the
// file. Empty until LoadMessages fills it.
class MessageTable {
  public:
    MessageTable() = default;
    // Destroys every message.
    ~MessageTable();
    MessageTable(const MessageTable&) = delete;
    MessageTable& operator=(const MessageTable&) = delete;

    const OrderedList& Messages() const { return messages_; }

  private:
    friend void LoadMessages(MessageTable& table, std::string_view path);
    OrderedList messages_;
};

// Reads the message file (path cut to 79) into the table. A file that cannot be read, or a
// line whose number is no valid integer, is a fatal error. Blank lines at the end make the
// reader meet the end of the file while looking for a number, which adds message 0 with an
// empty text (after any message 0 already there).
void LoadMessages(MessageTable& table, std::string_view path);

// The text of the number: the first one the file gave, else the fallback.
BoundedString<255> MessageText(const MessageTable& table, int number);

// Replaces the character escapes "<n>" (one to three characters forming an integer from 1
// to 255) by the character of that code, leaving anything else as it stands; the result
// is cut to the capacity.
void ExpandEscapes(std::string& text, size_t capacity);
template <size_t N> void ExpandEscapes(BoundedString<N>& text, size_t capacity = N) {
    std::string s(text.View());
    ExpandEscapes(s, capacity);
    text = s;
}
