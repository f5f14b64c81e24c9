// Every INI field type with a table of values, the base handlers and Dump.
#include "ini/comment_fields.h"
#include "ini/file_fields.h"
#include "ini/set_fields.h"
#include "ini/text_fields.h"

#include "ini_fixture.h"
#include "platform/run_error.h"
#include "support/set_members.h"

namespace {

// Short names keep the table rows below readable. Rejected is written out at its single use.
constexpr SetResult Accepted = SetResult::Accepted;
constexpr SetResult Empty = SetResult::Empty;
constexpr SetResult Illegal = SetResult::Illegal;
constexpr SetResult NoContinuation = SetResult::NoContinuation;

using FieldTypesTest = IniTest;

// A section that accepts any content, so the tests can exercise the base class's handling of
// names, claims and values.
class PlainSection : public IniSection {
  public:
    using IniSection::IniSection;
    bool Validate() override { return true; }
};

TEST_F(FieldTypesTest, FieldNamesAreUpperCasedCutAndTrimmed) {
    HeapTextField field("  crcFile ");
    EXPECT_EQ(field.Name, "CRCFILE");
    EXPECT_EQ(field.Matches(" CRCFILE  "), &field);
    EXPECT_EQ(field.Matches("CRC FILE"), nullptr);
    // Names keep 30 characters. The key being compared is cut in the same way, so 30 letters k
    // followed by "ignored" still match.
    HeapTextField longName(std::string(40, 'k'));
    EXPECT_EQ(longName.Name, std::string(30, 'K'));
    EXPECT_EQ(longName.Matches(std::string(30, 'k') + "ignored"), &longName);
    // Matches only compares and can be repeated; Claim also uses the field up, which is how a key
    // given twice is noticed.
    EXPECT_EQ(field.Claim("crcfile"), &field);
    EXPECT_EQ(field.Claim("crcfile"), nullptr); // at most once
}

TEST_F(FieldTypesTest, BadNamesAreProgrammingErrors) {
    // Runs a piece of code and returns the code of the run-time error it raises, or 0 if it raises
    // none, so a missing error fails the comparison.
    auto code = [](auto make) {
        try {
            make();
        } catch (const dos::RunErrorException& e) {
            return e.Code;
        }
        return 0;
    };
    EXPECT_EQ(code([] { HeapTextField f("   "); }), 211);
    // A section name needs both brackets and something between them.
    EXPECT_EQ(code([] { PlainSection s("[]"); }), 211);
    EXPECT_EQ(code([] { PlainSection s("Package]"); }), 211);
    EXPECT_EQ(code([] { PlainSection s("[Package"); }), 211);
    EXPECT_EQ(code([] {
                  // A line list takes no value of its own; values go to the separate line fields
                  // that a section's Claim returns.
                  LineListField f("Lines");
                  f.SetValue("x", false);
              }),
              211);
}

TEST_F(FieldTypesTest, SectionsClaimTheirHeaderOnceAndOfferKeysToTheirFields) {
    PlainSection section("[Package]");
    // AddField returns the pointer in its concrete type, so the test can compare it with what
    // Claim finds.
    auto* name = section.AddField(new TextField("Name"));
    EXPECT_EQ(section.Name, "[PACKAGE]");
    // An empty key claims neither the header nor a field.
    EXPECT_EQ(section.Claim(""), nullptr);
    // Keys reach the fields even before the header itself has been claimed.
    EXPECT_EQ(section.Claim("Name"), name);
    EXPECT_EQ(section.Claim("[package]"), &section);
    EXPECT_EQ(section.Claim("[package]"), nullptr);
    EXPECT_EQ(section.Claim("Other"), nullptr);
    // For the section itself, an empty value is fine, any text is rejected and a continuation is
    // refused even when empty.
    EXPECT_EQ(section.SetValue("", false), Accepted);
    EXPECT_EQ(section.SetValue("x", false), SetResult::Rejected);
    EXPECT_EQ(section.SetValue("", true), NoContinuation);
}

// Every one-piece type refuses continuation pieces without looking at the text.
TEST_F(FieldTypesTest, OnePieceTypesRefuseContinuations) {
    TextField text("T");
    RestartActionField restart("R");
    HeapTextField heap("H");
    IntegerField number("I");
    DirectoryField directory("D");
    FileNameField fileName("F");
    FileListField files("L");
    CrcField crc("C");
    LanguageSetField languages("G");
    VersionSetField versions("V");
    HostVersionField host("O");
    // The element type is spelled out because a braced list of pointers to different classes has
    // no common type to deduce.
    for (IniField* field :
         std::initializer_list<IniField*>{&text, &restart, &heap, &number, &directory, &fileName,
                                          &files, &crc, &languages, &versions, &host})
        EXPECT_EQ(field->SetValue("ADD", true), NoContinuation) << field->Name.View();
}

TEST_F(FieldTypesTest, Crc) {
    // The value is four hex digits and eight hex digits, separated by a comma, spaces or both, and
    // stored in upper case. A blank value is accepted and leaves both texts empty. An illegal one
    // leaves both empty too, even when its first half was good, as in "1A2B,11AABB".
    struct Case {
        const char* value;
        SetResult result;
        const char* crc16;
        const char* crc32;
    } cases[] = {
        {"1A2B,0011AABB", Accepted, "1A2B", "0011AABB"},
        {"1a2b 0011aabb", Accepted, "1A2B", "0011AABB"},
        {"1A2B , 0011AABB", Accepted, "1A2B", "0011AABB"},
        {"1a2b, 0011aabb ", Accepted, "1A2B", "0011AABB"},
        {"1A2B 0011AABB,", Illegal, "", ""},
        {"  ", Accepted, "", ""},
        {"", Accepted, "", ""},
        {"1A2B", Illegal, "", ""},
        {",1A2B,0011AABB", Illegal, "", ""},
        {"1A2B,11AABB", Illegal, "", ""},
        {"1A2G,0011AABB", Illegal, "", ""},
        {"1A2B5,0011AABB", Illegal, "", ""},
    };
    for (const Case& c : cases) {
        // A new field for each row, so no text from an earlier row can hide a missing assignment.
        CrcField field("Crc");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(field.Crc16Text, c.crc16) << c.value;
        EXPECT_EQ(field.Crc32Text, c.crc32) << c.value;
    }
}

TEST_F(FieldTypesTest, FileName) {
    // Names have up to 8 characters, then optionally a dot and up to 3 more. Outer spaces are
    // dropped and letters stored in upper case. ABCDEFGH.TXT is the longest that fits; a ninth
    // character, a fourth in the extension or a directory part is refused, and nothing is stored.
    struct Case {
        const char* value;
        SetResult result;
        const char* stored;
    } cases[] = {
        {"README", Accepted, "README"},
        {"readme.txt", Accepted, "README.TXT"},
        {" ABCDEFGH.TXT ", Accepted, "ABCDEFGH.TXT"},
        {"A.B", Accepted, "A.B"},
        {"", Empty, ""},
        {"ABCDEFGHI", Illegal, ""},
        {"ABCDEFGHI.TXT", Illegal, ""},
        {"A.TEXT", Illegal, ""},
        {"DIR\\A.TXT", Illegal, ""},
    };
    for (const Case& c : cases) {
        FileNameField field("Name");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(field.FileName, c.stored) << c.value;
    }
}

TEST_F(FieldTypesTest, CatalogEntry) {
    // The form is language, colon, file name, optional position, colon, text. The position starts
    // with "<" or ">" and ends at the next colon; further colons belong to the text, so "<First
    // Key:a:b" gives the text "a:b". Without a position, ">" is stored.
    struct Case {
        const char* value;
        SetResult result;
        // Stored as soon as it is read: a row that fails later, such as "GB:MU-DOC.CAT" with no
        // second colon, still leaves 2 here, while an unknown language leaves 0.
        uint8_t language;
        const char* file;
        const char* position;
        // Null means that no text was stored, which differs from the empty text of
        // "NL:MU-DOC.CAT:".
        const char* text;
    } cases[] = {
        {"GB:MU-LST-1.CAT:text", Accepted, 2, "MU-LST-1.CAT", ">", "text"},
        {"gb:mu-lst-1.cat>KEY:x", Accepted, 2, "MU-LST-1.CAT", ">KEY", "x"},
        {"D:MU-DOC.CAT <First Key:a:b", Accepted, 1, "MU-DOC.CAT", "<First Key", "a:b"},
        {"NL:MU-DOC.CAT:", Accepted, 3, "MU-DOC.CAT", ">", ""},
        {"", Empty, 0, "", ">", nullptr},
        {"??:MU-DOC.CAT:x", Illegal, 0, "", ">", nullptr},
        {"ENG:MU-DOC.CAT:x", Illegal, 0, "", ">", nullptr},
        {"GB:MU-DOC.CAT", Illegal, 2, "", ">", nullptr},
        {"GB:DIR\\MU-DOC.CAT:x", Illegal, 2, "", ">", nullptr},
    };
    for (const Case& c : cases) {
        CatalogEntryField field("Catalog0");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(field.EntryLanguage, c.language) << c.value;
        EXPECT_EQ(field.FileName, c.file) << c.value;
        EXPECT_EQ(field.Position, c.position) << c.value;
        EXPECT_EQ(field.EntryText.has_value(), c.text != nullptr) << c.value;
        // A missing text has already failed the check above; testing again avoids reading an empty
        // optional.
        if (c.text != nullptr && field.EntryText) {
            EXPECT_EQ(*field.EntryText, c.text) << c.value;
        }
        // After a single-piece value, accepted or not, the field must be ready for the first piece
        // of another.
        EXPECT_TRUE(field.ExpectFirstPiece) << c.value;
    }
}

TEST_F(FieldTypesTest, CatalogEntryTextInTwoPiecesIsStoredWhole) {
    std::string head = "GB:MU-LST-1.CAT>" + std::string(40, 'K') + ":"; // 57 characters
    std::string text(400, 'e');
    // Distinct first and last characters mark the ends of the text among the repeated letters.
    text[0] = 'S';
    text[399] = 'Z';
    std::string value = head + text;
    CatalogEntryField field("Catalog0");
    // True says that more pieces follow, false ends the value. The first 255 characters hold the
    // 57 of the head and 198 of the text; the second piece brings the other 202.
    EXPECT_EQ(field.SetValue(value.substr(0, 255), true), Accepted);
    EXPECT_FALSE(field.ExpectFirstPiece);
    EXPECT_EQ(field.SetValue(value.substr(255), false), Accepted);
    EXPECT_TRUE(field.ExpectFirstPiece);
    EXPECT_EQ(field.Position, std::string(">").append(40, 'K'));
    ASSERT_TRUE(field.EntryText.has_value());
    EXPECT_EQ(*field.EntryText, text);
}

TEST_F(FieldTypesTest, LanguageSet) {
    struct Case {
        const char* value;
        SetResult result;
        const char* languages;
    } cases[] = {
        {"ALL", Accepted, "D GB NL"}, {" all ", Accepted, "D GB NL"}, {"D,GB", Accepted, "D GB"},
        {"GB NL", Accepted, "GB NL"}, {",nl,, d ", Accepted, "D NL"}, {"??", Accepted, "??"},
        {"", Accepted, ""},           {"GB,GB", Illegal, "GB"},       {"FR", Illegal, ""},
        {"NL,FR", Illegal, "NL"},
    };
    for (const Case& c : cases) {
        LanguageSetField field("Language");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(SetMembers(field.Languages, LanguageCodes), c.languages) << c.value;
    }
}

TEST_F(FieldTypesTest, VersionSet) {
    using P = PatchConstraint;
    using R = PatchRelation;
    // A leading "<" means below and "=" exactly; ">" or no sign means at least. "<3.0B-P4"
    // therefore gives 4 with Below. Without a patch number the sign has no effect: "=3.0B" gives
    // at least 0. "<2.3A-P0" ends up as at least 0 as well. In "-P-1" the second dash is a minus
    // sign.
    struct Case {
        const char* value;
        SetResult result;
        // As with languages, versions read before an illegal entry remain: "2.3A 3.0B-PX" leaves
        // 2.3A, while the failing 3.0B keeps its default constraint.
        const char* versions;
        int version; // whose constraint is checked
        P patch;
    } cases[] = {
        {"3.0A,3.0B-P2", Accepted, "3.0A 3.0B", 4, P{0, R::AtLeast}},
        {"3.0A,3.0B-P2", Accepted, "3.0A 3.0B", 5, P{2, R::AtLeast}},
        {"<3.0B-P4", Accepted, "3.0B", 5, P{4, R::Below}},
        {"=3.0b-p3", Accepted, "3.0B", 5, P{3, R::Exactly}},
        {"=3.0B", Accepted, "3.0B", 5, P{0, R::AtLeast}},
        {"<2.3A-P0", Accepted, "2.3A", 1, P{0, R::AtLeast}},
        {">2.3C-P-1", Accepted, "2.3C", 3, P{-1, R::AtLeast}},
        {"ALL", Accepted, "2.3A 2.3B 2.3C 3.0A 3.0B", 3, P{0, R::AtLeast}},
        {"", Accepted, "", 0, P{}},
        {"3.0B-P", Illegal, "", 5, P{}},
        {"3.1", Illegal, "", 0, P{}},
        {"2.3A 3.0B-PX", Illegal, "2.3A", 5, P{}},
        {"3.0A,3.0A", Illegal, "3.0A", 4, P{}},
    };
    for (const Case& c : cases) {
        VersionSetField field("Version");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(SetMembers(field.Versions, VersionNames), c.versions) << c.value;
        EXPECT_EQ(field.Patches[c.version], c.patch) << c.value;
    }
}

TEST_F(FieldTypesTest, VersionSetAllResetsEveryConstraint) {
    VersionSetField field("Version");
    // A leftover constraint from before. ALL has to overwrite it, since otherwise patches from 7
    // up would still be shut out for this version.
    field.Patches[5] = PatchConstraint{7, PatchRelation::Below};
    EXPECT_EQ(field.SetValue("ALL", false), Accepted);
    for (const PatchConstraint& patch : field.Patches)
        EXPECT_EQ(patch, PatchConstraint{});
}

TEST_F(FieldTypesTest, TextAndRestartAction) {
    // Plain text takes any of these values, an empty one included. The restart action takes just
    // its fixed words, in capitals, so "Reboot" is illegal there.
    struct Case {
        const char* value;
        SetResult text;
        SetResult restart;
    } cases[] = {
        {"REBOOT", Accepted, Accepted},  {" CONTINUE ", Accepted, Accepted},
        {"RESTART", Accepted, Accepted}, {"Reboot", Accepted, Illegal},
        {"", Accepted, Illegal},
    };
    for (const Case& c : cases) {
        TextField text("Name");
        RestartActionField restart("Action");
        EXPECT_EQ(text.SetValue(c.value, false), c.text) << c.value;
        EXPECT_EQ(restart.SetValue(c.value, false), c.restart) << c.value;
        EXPECT_EQ(restart.Text, text.Text) << c.value; // a refused text stays stored
    }
    TextField text("Name");
    // The limit of 64 applies after trimming: this value is 66 characters long with its spaces and
    // still accepted. Unlike a refused restart word, a text of 65 is not stored and the earlier
    // one survives.
    std::string s64(64, 'x');
    EXPECT_EQ(text.SetValue(" " + s64 + " ", false), Accepted);
    EXPECT_EQ(text.Text, s64);
    EXPECT_EQ(text.SetValue(std::string(65, 'y'), false), Illegal);
    EXPECT_EQ(text.Text, s64);
}

TEST_F(FieldTypesTest, HeapTextAndInteger) {
    HeapTextField heap("Version");
    EXPECT_EQ(heap.SetValue("", false), Empty);
    EXPECT_FALSE(heap.HasText());
    // Outer spaces are kept here, unlike in a TextField.
    EXPECT_EQ(heap.SetValue(" Version 1.0 ", false), Accepted);
    EXPECT_EQ(heap.TextOrEmpty(), " Version 1.0 ");

    // Decimal or, after "$", hexadecimal, in signed 16 bits. "$FFFF" sets all the bits and reads
    // as -1, whereas decimal 32768 is out of range and illegal. Outer spaces and a sign are
    // allowed; an inner space or a stray letter is not.
    struct Case {
        const char* value;
        SetResult result;
        int16_t number;
    } cases[] = {
        {"1", Accepted, 1},           {" -12 ", Accepted, -12}, {"+7", Accepted, 7},
        {"$1F", Accepted, 31},        {"$FFFF", Accepted, -1},  {"32767", Accepted, 32767},
        {"-32768", Accepted, -32768}, {"32768", Illegal, 0},    {"", Illegal, 0},
        {"1x", Illegal, 0},           {"$", Illegal, 0},        {"1 2", Illegal, 0},
    };
    for (const Case& c : cases) {
        IntegerField field("Format");
        // A value other than 0 beforehand shows that a refused text clears the number rather than
        // leaving it unchanged.
        field.Number = 5;
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(field.Number, c.number) << c.value;
    }
}

TEST_F(FieldTypesTest, HostVersion) {
    using P = PatchConstraint;
    using R = PatchRelation;
    // A given patch number means exactly that one, so "-p0" gives exactly 0, while no patch part
    // gives at least 0. "-P3" counts as empty for lack of a version, yet its patch is stored. An
    // illegal value leaves version and patch at their defaults, even when the version was
    // readable, as in "3.0B-P".
    struct Case {
        const char* value;
        SetResult result;
        uint8_t version;
        P patch;
    } cases[] = {
        {"3.0B-P2", Accepted, 5, P{2, R::Exactly}},
        {" 3.0b-p0 ", Accepted, 5, P{0, R::Exactly}},
        {"3.0B", Accepted, 5, P{0, R::AtLeast}},
        {"2.3A", Accepted, 1, P{0, R::AtLeast}},
        {"", Empty, 0, P{}},
        {"-P3", Empty, 0, P{3, R::Exactly}},
        {"UNKNOWN", Illegal, 0, P{}},
        {"3.0B-P", Illegal, 0, P{}},
        {"3.0B-Px", Illegal, 0, P{}},
    };
    for (const Case& c : cases) {
        HostVersionField field("Version");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(field.Version, c.version) << c.value;
        EXPECT_EQ(field.HostPatch, c.patch) << c.value;
    }
}

TEST_F(FieldTypesTest, Directory) {
    // Relative rows are resolved against the current directory, so it is fixed first; the test
    // stops if that fails.
    ASSERT_EQ(dos::MkDir("C:\\WORK"), 0);
    ASSERT_EQ(dos::ChDir("C:\\WORK"), 0);
    // The closing backslash is required, in a template too. Paths are made absolute and upper-case
    // and their ".." steps resolved: "..\" from C:\WORK gives C:\. "#cat\" has no closing "!", so
    // it is an ordinary directory name and not a reference.
    struct Case {
        const char* value;
        SetResult result;
        const char* stored;
    } cases[] = {
        {"C:\\PKG\\", Accepted, "C:\\PKG\\"},
        {" c:\\pkg\\sub\\..\\ ", Accepted, "C:\\PKG\\"},
        {"PKG\\", Accepted, "C:\\WORK\\PKG\\"},
        {"..\\", Accepted, "C:\\"},
        {"C:\\PKG", Illegal, ""},
        {"", Illegal, ""},
        // A value with references is a template, expanded where it is used.
        {" #VeldrakDirectory!GB\\ ", Accepted, "#VeldrakDirectory!GB\\"},
        {"#VeldrakDirectory!#VeldrakLanguage!\\", Accepted,
         "#VeldrakDirectory!#VeldrakLanguage!\\"},
        {"#VeldrakDirectory!GB", Illegal, ""},
        {"#cat\\", Accepted, "C:\\WORK\\#CAT\\"},
    };
    for (const Case& c : cases) {
        DirectoryField field("SourceDir");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(field.Directory, c.stored) << c.value;
        // A field counts as seen only once a value has been accepted.
        EXPECT_EQ(field.Seen, c.result == Accepted) << c.value;
    }
}

TEST_F(FieldTypesTest, Files) {
    // Only commas separate entries. Spaces around a name are dropped, but a space inside makes it
    // illegal, so "A.LZH B.LZH" is one bad name rather than two good ones. Empty entries are
    // skipped.
    struct Case {
        const char* value;
        SetResult result;
        std::vector<std::string> files;
    } cases[] = {
        {"A.LZH,B.LZH", Accepted, {"A.LZH", "B.LZH"}},
        {",a.lzh,,B.LZH,", Accepted, {"A.LZH", "B.LZH"}},
        {" A.LZH , B.LZH ", Accepted, {"A.LZH", "B.LZH"}},
        {"", Accepted, {}},
        {"A.LZH B.LZH", Illegal, {}},
        {"A.LZH,TOOLONGNAME.LZH,C.LZH", Illegal, {"A.LZH"}},
    };
    for (const Case& c : cases) {
        FileListField field("Files");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        std::vector<std::string> names;
        for (ListNode* n = field.Files.First(); n != nullptr; n = field.Files.Next()) {
            // Each entry is a full file name field with the fixed name "FILE", so the cast is
            // valid.
            auto* item = static_cast<FileNameField*>(n);
            EXPECT_EQ(item->Name, "FILE");
            names.emplace_back(item->FileName.View());
        }
        EXPECT_EQ(names, c.files) << c.value;
        EXPECT_EQ(field.Seen, c.result == Accepted) << c.value;
    }
}

TEST_F(FieldTypesTest, CommentLinesComeOutInTheNumericOrderOfTheirKeys) {
    PlainSection section("[Comment-GB]");
    auto* lines = section.AddField(new LineListField("Lines"));
    // "1" and "01" are different keys with the same number: both can be claimed and they keep
    // their order of arrival. The key that is no number comes out ahead of 1.
    struct Line {
        const char* key;
        const char* text;
    } input[] = {{"2", "second"}, {"1", "first"}, {"x", "not a number"}, {"01", "also one"}};
    for (const Line& l : input) {
        // Claim returns a separate field for each line and marks it as seen before it has a value.
        IniField* field = section.Claim(l.key);
        ASSERT_NE(field, nullptr) << l.key;
        EXPECT_TRUE(field->Seen);
        EXPECT_EQ(field->SetValue(l.text, false), Accepted);
    }
    EXPECT_EQ(section.Claim(" X "), nullptr); // a key given twice
    // Unlike Claim, Matches still finds a line that has been claimed.
    EXPECT_NE(lines->Matches("x"), nullptr);
    std::vector<std::string> order;
    for (ListNode* n = lines->Lines.First(); n != nullptr; n = lines->Lines.Next())
        order.emplace_back(static_cast<CommentLineField*>(n)->TextOrEmpty());
    EXPECT_EQ(order, (std::vector<std::string>{"not a number", "first", "also one", "second"}));
}

TEST_F(FieldTypesTest, CommentLinePiecesAreJoined) {
    CommentLineField line("1");
    EXPECT_EQ(line.SetValue("", true), Accepted); // an empty first piece is stored
    EXPECT_EQ(line.TextOrEmpty(), "");
    // Stored but empty, which TextOrEmpty alone could not tell from no text at all.
    EXPECT_TRUE(line.LineText.has_value());
    EXPECT_EQ(line.SetValue(std::string(255, 'a'), true), Accepted);
    // An empty piece in the middle adds nothing and does not end the value; the line finishes with
    // 255 + 3 = 258 characters.
    EXPECT_EQ(line.SetValue("", true), Accepted);
    EXPECT_EQ(line.SetValue("end", false), Accepted);
    EXPECT_EQ(line.TextOrEmpty(), std::string(255, 'a') + "end");
}

// The text each type writes after the common beginning of a dump line.
TEST_F(FieldTypesTest, Dump) {
    // Line numbers are padded to two places. The patch is written with a small p and left out when
    // it is 0, although "3.0B-P0" was stored as exactly 0; a field without a version reads
    // UNKNOWN.
    HostVersionField host("Version");
    host.LineNumber = 3;
    host.SetValue("3.0A-P2", false);
    EXPECT_EQ(DumpLine(host), " 3: VERSION=3.0A-p2");
    host.SetValue("3.0B-P0", false);
    EXPECT_EQ(DumpLine(host), " 3: VERSION=3.0B");
    HostVersionField none("Version");
    EXPECT_EQ(DumpLine(none), " 0: VERSION=UNKNOWN");

    LanguageSetField languages("Language");
    languages.LineNumber = 12;
    // Written in the order of the set, not of the input, with a space after each member, the last
    // included.
    languages.SetValue("NL,??,D", false);
    EXPECT_EQ(DumpLine(languages), "12: LANGUAGE=?? D NL ");

    HeapTextField heap("LogFile1");
    EXPECT_EQ(DumpLine(heap), " 0: LOGFILE1=");
    heap.SetValue("C:\\LOG.TXT", false);
    EXPECT_EQ(DumpLine(heap), " 0: LOGFILE1=C:\\LOG.TXT");

    IntegerField number("Format");
    // The number is dumped without its sign: the 16 bits of -1 read as 65535.
    number.SetValue("-1", false);
    EXPECT_EQ(DumpLine(number), " 0: FORMAT=65535");

    DirectoryField directory("CatDir");
    directory.SetValue("C:\\CAT\\", false);
    EXPECT_EQ(DumpLine(directory), " 0: CATDIR=C:\\CAT\\");

    FileListField files("Files");
    files.SetValue("A.LZH,B.LZH", false);
    EXPECT_EQ(DumpLine(files), " 0: FILES=A.LZH B.LZH ");

    PlainSection section("[Quom]");
    section.LineNumber = 4;
    // The returned pointer allows the line number to be set in the same statement.
    section.AddField(new IntegerField("Format"))->LineNumber = 5;
    // A section writes its header first, with no space after the colon, and then its fields in
    // turn.
    section.Dump(Router());
    EXPECT_EQ(Lines(), (std::vector<std::string>{" 4:[QUOM]", " 5: FORMAT=0"}));
}

// The text passed along is the value dumped, in its normalised form: capitals for the hex digits,
// codes and file name, and a comma between the two CRC parts. Versions show their sign and patch
// again, with a capital P unlike the host version's dump.
TEST_F(FieldTypesTest, DumpOfTheDescriptorTypes) {
    CrcField crc("Crc");
    EXPECT_EQ(DumpLine(crc, "1a2b,0011aabb"), " 0: CRC=1A2B,0011AABB");
    CatalogEntryField entry("Catalog0");
    EXPECT_EQ(DumpLine(entry, "gb:mu-lst-1.cat>KEY:x"), " 0: CATALOG0=GB:MU-LST-1.CAT>KEY:x");
    VersionSetField versions("Version");
    EXPECT_EQ(DumpLine(versions, "3.0A,<3.0B-P4"), " 0: VERSION=3.0A <3.0B-P4 ");
    RestartActionField restart("Action");
    EXPECT_EQ(DumpLine(restart, "REBOOT"), " 0: ACTION=REBOOT");
}

} // namespace

namespace {

TEST(PatchConstraintTest, AdmitsByRelation) {
    using P = PatchConstraint;
    using R = PatchRelation;
    // Below is strict: patch 4 admits 3 but not 4. AtLeast includes its own number and anything
    // higher. The default constraint admits patch 0 and later ones, so it sets no limit on these
    // rows.
    struct Case {
        P constraint;
        int16_t installed;
        bool admitted;
    } cases[] = {
        {P{}, 7, true},
        {P{}, 0, true},
        {P{4, R::Below}, 3, true},
        {P{4, R::Below}, 4, false},
        {P{2, R::Exactly}, 2, true},
        {P{2, R::Exactly}, 3, false},
        {P{2, R::AtLeast}, 1, false},
        {P{2, R::AtLeast}, 9, true},
    };
    // The failure message shows the relation as a number, next to the patch and the installed
    // level.
    for (const Case& c : cases)
        EXPECT_EQ(c.constraint.Admits(c.installed), c.admitted)
            << c.constraint.Patch << "/" << int(c.constraint.Relation) << " " << c.installed;
}

} // namespace
