/*
 * Turns each new key of a section into its own line object, held in key order by one index and by
 * name in another. Claim creates and registers the line, and the caller then passes the value
 * pieces to that line, not to the list.
 */
#include "ini/comment_fields.h"
#include "foundation/list_items.h"

#include "platform/run_error.h"

SetResult CommentLineField::SetValue(std::string_view value, bool moreFollows) {
    (void)moreFollows;
    if (ExpectFirstPiece) {
        ExpectFirstPiece = false;
        LineText.emplace(value.substr(0, LineCapacity));
    } else if (!value.empty()) {
        // The inner minimum keeps the unsigned subtraction from wrapping: with 500 characters held
        // 11 more fit, with 511 none.
        LineText->append(value.substr(0, LineCapacity - std::min(LineCapacity, LineText->size())));
    }
    return SetResult::Accepted;
}

void CommentLineField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(TextOrEmpty());
}

LineListField::~LineListField() {
    DestroyAll(Lines);
}

IniField* LineListField::Matches(std::string_view name) {
    const auto found = byName_.find(std::string(NormalFieldName(name).View()));
    return found == byName_.end() ? nullptr : found->second;
}

IniField* LineListField::Claim(std::string_view name) {
    if (Matches(name) != nullptr)
        return nullptr;
    auto* line = new CommentLineField(name);
    int16_t key = 0;
    StrToInt16(line->Name.View(), key);
    line->SetKey(key);
    line->Seen = true;
    insertion_.Insert(line);
    byName_.emplace(std::string(line->Name.View()), line);
    return line;
}

SetResult LineListField::SetValue(std::string_view, bool) {
    dos::RunError(dos::ErrAbstractCall);
}
