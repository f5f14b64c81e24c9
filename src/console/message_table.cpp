#include "console/message_table.h"
#include "foundation/list_items.h"

#include "console/heap_string.h"
#include "foundation/keyed_insertion.h"
#include "platform/process.h"
#include "platform/run_error.h"
#include "platform/text_file.h"

#include <charconv>

namespace {

constexpr size_t TextCapacity = 255;
// Enough for any number, separator and 255-character text; leading blanks are skipped
// before the line is read.
constexpr size_t LineCapacity = 4096;

// A signed decimal integer filling the whole text (Pascal's Val).
bool ParseInteger(std::string_view text, long& value) {
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+' && text.size() > 1 && first[1] != '-')
        ++first;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

MessageNode::MessageNode(int16_t number, std::string_view text)
    : text_(HeapString(text)), length_(text.size()) {
    SetKey(number);
}

MessageTable::~MessageTable() {
    DestroyAll(messages_);
}

void LoadMessages(MessageTable& table, std::string_view path) {
    BoundedString<79> name = path;
    dos::TextFile file;
    file.Assign(name.View());
    file.Reset();
    // By number, after the messages of the same number, in any order of the file.
    KeyedInsertion insertion(table.messages_);
    while (!file.Eof()) {
        dos::CheckBreak();
        // The number: blanks and line ends before it are skipped; at the end of the file
        // it reads as 0 with an empty text.
        std::string line;
        bool found = false;
        for (;;) {
            file.SkipBlanks();
            line = file.ReadLn(LineCapacity);
            if (!line.empty()) {
                found = true;
                break;
            }
            if (file.Eof())
                break;
        }
        long number = 0;
        std::string text;
        if (found) {
            size_t end = 0;
            while (end < line.size() && !IsBlank(line[end]))
                ++end;
            if (!ParseInteger(std::string_view(line).substr(0, end), number) ||
                number < INT16_MIN || number > INT16_MAX)
                dos::RunError(dos::ErrInvalidNumber);
            // One separator character, then the text up to the line end.
            if (end < line.size())
                text = line.substr(end + 1, TextCapacity);
        }
        ExpandEscapes(text, TextCapacity);
        insertion.Insert(new MessageNode(static_cast<int16_t>(number), text));
    }
    file.Close();
}

BoundedString<255> MessageText(const MessageTable& table, int number) {
    for (const MessageNode& message : Items<MessageNode>(table.Messages())) {
        if (message.GetKey() == number)
            return message.Text();
        if (message.GetKey() > number)
            break;
    }
    std::string digits = std::to_string(number);
    if (digits.size() < 5)
        digits.insert(0, 5 - digits.size(), ' ');
    return "Message " + digits + " ";
}

void ExpandEscapes(std::string& text, size_t capacity) {
    if (text.find('<') == std::string::npos) {
        if (text.size() > capacity)
            text.resize(capacity);
        return;
    }
    std::string result;
    std::string_view rest = text;
    for (size_t p = rest.find('<'); p != std::string_view::npos; p = rest.find('<')) {
        result.append(rest.substr(0, p));
        rest.remove_prefix(p); // rest starts with '<'
        size_t q = rest.find('>');
        long code = 0;
        // Between one and three characters between the brackets.
        if (q != std::string_view::npos && q >= 2 && q <= 4 &&
            ParseInteger(rest.substr(1, q - 1), code) && code >= 1 && code <= 255) {
            result.push_back(static_cast<char>(code));
            rest.remove_prefix(q + 1);
        } else {
            result.push_back('<');
            rest.remove_prefix(1);
        }
    }
    result.append(rest);
    if (result.size() > capacity)
        result.resize(capacity);
    text = std::move(result);
}
