// The INI reader in both modes: line handling, every line error with its prefix, long
// descriptor values in pieces, line numbers.
#include "ini/ini_reader.h"

#include "ini_fixture.h"
#include "platform/text_file.h"

#include <utility>

namespace {

// A field that records every piece it is given and answers with a chosen result.
class RecordingField : public IniField {
  public:
    using IniField::IniField;
    // The piece count so far picks the answer, so a filled Answers needs an entry for each piece
    // that can arrive: the second piece of a value reads Answers[1].
    SetResult SetValue(std::string_view value, bool moreFollows) override {
        Pieces.emplace_back(std::string(value), moreFollows);
        return Answers.empty() ? SetResult::Accepted : Answers[Pieces.size() - 1];
    }
    std::vector<std::pair<std::string, bool>> Pieces;
    std::vector<SetResult> Answers; // per piece; empty: always Accepted
};

// A section made of recording fields only, so a test can compare exactly what the reader
// delivered. The pointers are kept beside the AddField calls so that tests can set answers and
// read the pieces back; this class deletes nothing itself.
class TestSection : public IniSection {
  public:
    explicit TestSection(std::string_view name) : IniSection(name) {
        Name_ = AddField(new RecordingField("Name"));
        Version = AddField(new RecordingField("Version"));
        Catalog0 = AddField(new RecordingField("Catalog0"));
        Refused = AddField(new RecordingField("Refused"));
        Refused->Answers.assign(4, SetResult::Illegal);
        Empty = AddField(new RecordingField("Empty"));
        // An Empty answer separates the two modes: descriptor mode reports it as an illegal value,
        // configuration mode takes it without a message.
        Empty->Answers.assign(4, SetResult::Empty);
    }
    bool Validate() override { return true; }

    RecordingField* Name_;
    RecordingField* Version;
    RecordingField* Catalog0;
    RecordingField* Refused;
    RecordingField* Empty;
};

using Pieces = std::vector<std::pair<std::string, bool>>;

class IniReaderTest : public IniTest {
  protected:
    // Descriptor mode over C:\DESC.INI, headers resolved like fixed descriptor sections:
    // each claims its header once. Read gets the reading's result.
    void ReadDescriptorText(const std::string& text) {
        WriteHost("DESC.INI", text);
        dos::TextFile file;
        file.Assign("C:\\DESC.INI");
        // A section that matches but can no longer be claimed gives nullptr, which the reader
        // reports as an unknown section. That is how a second [Package] gets its error.
        Read = ReadDescriptorFile(file, [this](std::string_view name) -> IniSection* {
            for (TestSection* section : {&package, &veldrak}) {
                if (section->Claim(name) != nullptr)
                    return section;
                if (section->Matches(name) != nullptr)
                    return nullptr;
            }
            return nullptr;
        });
    }
    // Configuration mode over C:\KEM.INI; Read gets the reading's result.
    void ReadConfigurationText(const std::string& text) {
        WriteHost("KEM.INI", text);
        dos::TextFile file;
        file.Assign("C:\\KEM.INI");
        // The reader gets the sections themselves here and finds headers without a claiming
        // resolver, so a repeated header can select its section again.
        IniSection* const sections[] = {&package, &veldrak};
        Read = ReadConfigurationFile(file, "KEM.INI", sections);
    }

    Outcome Read = Outcome::Success; // of the last reading
    TestSection package{"[Package]"};
    TestSection veldrak{"[Veldrak]"};
};

TEST_F(IniReaderTest, DescriptorModeReportsEveryBadLineAndGoesOn) {
    ReadDescriptorText("name=x\r\n"              // 1
                       "\r\n"                    // 2
                       "[Package]\r\n"           // 3
                       "Name=A\r\n"              // 4
                       " name =B\r\n"            // 5: given twice
                       "[Foo]\r\n"               // 6
                       "Version=1\r\n"           // 7: after an unknown header
                       "[Package]\r\n"           // 8: a fixed header again
                       "=skipped\r\n"            // 9
                       "     \r\n"               // 10
                       "[Veldrak]=x\r\n"         // 11
                       "Bad=1\r\n"               // 12
                       "Refused=  no good  \r\n" // 13
                       "Empty=\r\n");            // 14
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Reading installation descriptor",
                           "ERROR - INI line 1: No section defined",
                           "ERROR - INI line 5: Unrecognised field name \"name\"",
                           "ERROR -   \"name\" is given twice in [PACKAGE], first on line 4",
                           "ERROR - INI line 6: Unknown section Name [Foo]",
                           "ERROR - INI line 7: No section defined",
                           "ERROR - INI line 8: Unknown section Name [Package]",
                           "ERROR - INI line 11: Illegal value in \"[Veldrak]=x\"",
                           "ERROR - INI line 12: Unrecognised field name \"Bad\"",
                           "ERROR - INI line 13: Illegal value in \"Refused=  no good  \"",
                           "ERROR - INI line 14: Illegal value in \"Empty=\"",
                       }));
    EXPECT_EQ(Read, Outcome::Failure);
    // The second Name line was turned away before SetValue, so only the value and the line number
    // of the first remain.
    EXPECT_EQ(package.Name_->Pieces, (Pieces{{"A", false}}));
    EXPECT_EQ(package.Name_->LineNumber, 4);
    EXPECT_EQ(package.LineNumber, 3);
    EXPECT_EQ(veldrak.LineNumber, 11);
    EXPECT_TRUE(veldrak.Refused->Seen); // claimed even though it refused its value
    EXPECT_EQ(veldrak.Refused->LineNumber, 13);
}

TEST_F(IniReaderTest, DescriptorHeaderWithAnEmptyValueIsAccepted) {
    ReadDescriptorText("[Package]=\nName=A\n");
    EXPECT_EQ(Lines(), std::vector<std::string>{"Reading installation descriptor"});
    EXPECT_EQ(Read, Outcome::Success);
    EXPECT_EQ(package.Name_->Pieces, (Pieces{{"A", false}}));
}

TEST_F(IniReaderTest, NamesIgnoreCaseAndSurroundingBlanks) {
    // A line without "=" is a field with an empty value, delivered as one empty piece. Trailing
    // blanks are dropped, so "VERSION=2  " gives "2".
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {"version=1", "1"},
        {"VERSION=2  ", "2"},
        {"  Version  = 3", " 3"}, // descriptor mode keeps the blank after "="
        {"Version", ""},
    };
    for (const Case& c : cases) {
        // A new section for each case, since a second Version in the same one would be refused as
        // given twice.
        TestSection section("[Package]");
        WriteHost("DESC.INI", std::string("[Package]\n") + c.line + "\n");
        dos::TextFile file;
        file.Assign("C:\\DESC.INI");
        const Outcome read = ReadDescriptorFile(file, [&](std::string_view) { return &section; });
        EXPECT_EQ(section.Version->Pieces, (Pieces{{c.value, false}})) << c.line;
        EXPECT_EQ(read, Outcome::Success) << c.line;
    }
}

TEST_F(IniReaderTest, LongDescriptorLinesArriveInPiecesOf255) {
    std::string long600 = "Catalog0=" + std::string(591, 'a');
    // The closing 'c' marks the last value character, so the second piece proves that the end of
    // the value arrives and only the blanks are dropped.
    std::string value300(299, 'b');
    value300 += 'c';
    ReadDescriptorText("[Package]\n" + long600 + "\nName=" + value300 + "   \nVersion=1\n");
    EXPECT_EQ(Lines(), std::vector<std::string>{"Reading installation descriptor"});
    // The 600-character line is read as its first 511: 502 value characters.
    EXPECT_EQ(package.Catalog0->Pieces,
              (Pieces{{std::string(255, 'a'), true}, {std::string(247, 'a'), false}}));
    // 300 characters and trailing blanks: 255, then 45 with the blanks removed.
    EXPECT_EQ(package.Name_->Pieces,
              (Pieces{{std::string(255, 'b'), true}, {std::string(44, 'b') + "c", false}}));
    EXPECT_EQ(package.Version->LineNumber, 4); // the rest of the long line was skipped
}

TEST_F(IniReaderTest, ARefusedPieceIsReportedWithTheWholeLineAndStopsThePieces) {
    package.Catalog0->Answers = {SetResult::Illegal, SetResult::Accepted};
    // 300 characters make two pieces, 255 and 45. The first is refused, so the Accepted meant for
    // the second is never used. The line has 309 characters and fits the 511 that are read, which
    // lets the message quote it whole.
    std::string line = "Catalog0=" + std::string(300, 'x');
    ReadDescriptorText("[Package]\n" + line + "\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Reading installation descriptor",
                           "ERROR - INI line 2: Illegal value in \"" + line + "\"",
                       }));
    EXPECT_EQ(package.Catalog0->Pieces.size(), 1u);
}

TEST_F(IniReaderTest, AfterAnEarlierErrorOnlyTheFirstPieceIsDelivered) {
    // The flag stays true though the remaining 45 characters never come: once a reading has an
    // error, a field cannot count on a last piece with moreFollows false.
    ReadDescriptorText("[Package]\nBad=1\nCatalog0=" + std::string(300, 'x') + "\n");
    ASSERT_EQ(package.Catalog0->Pieces.size(), 1u);
    EXPECT_TRUE(package.Catalog0->Pieces[0].second);
}

TEST_F(IniReaderTest, ConfigurationModeReportsEveryBadLineWithTheFileName) {
    ReadConfigurationText("Version=1\r\n"       // 1
                          "\r\n"                // 2
                          "  [veldrak]  \r\n"   // 3
                          "version = 3.0B\r\n"  // 4
                          "Version=x\r\n"       // 5: given twice
                          "[Other]\r\n"         // 6
                          "Name=1\r\n"          // 7
                          "[Veldrak]=x\r\n"     // 8
                          "=skipped\r\n"        // 9
                          "Empty=\r\n"          // 10: Empty is taken silently
                          "Bad=1\r\n"           // 11
                          "[VELDRAK]\r\n"       // 12: repeated header selects it again
                          "Refused = no \r\n"); // 13
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "ERROR - KEM.INI line 1: No section defined",
                           "ERROR - KEM.INI line 5: Unrecognised field name \"Version\"",
                           "ERROR -   \"Version\" is given twice in [VELDRAK], first on line 4",
                           "ERROR - KEM.INI line 6: Unknown section Name [Other]",
                           "ERROR - KEM.INI line 7: No section defined",
                           "ERROR - KEM.INI line 8: Illegal value in \"[Veldrak]=x\"",
                           "ERROR - KEM.INI line 11: Unrecognised field name \"Bad\"",
                           "ERROR - KEM.INI line 13: Illegal value in \"Refused = no\"",
                       }));
    EXPECT_EQ(Read, Outcome::Failure);
    EXPECT_EQ(veldrak.Version->Pieces, (Pieces{{" 3.0B", false}}));
    EXPECT_EQ(veldrak.LineNumber, 12);
    EXPECT_EQ(veldrak.Empty->LineNumber, 10);
    EXPECT_EQ(veldrak.Refused->Pieces, (Pieces{{" no", false}}));
}

TEST_F(IniReaderTest, ConfigurationLinesAreCutTo255) {
    ReadConfigurationText("[Package]\nName=" + std::string(300, 'n') + "\nVersion=1\n");
    EXPECT_EQ(Read, Outcome::Success);
    EXPECT_EQ(package.Name_->Pieces, (Pieces{{std::string(250, 'n'), false}}));
    EXPECT_EQ(package.Version->LineNumber, 3);
}

TEST_F(IniReaderTest, ReportNearLineWritesTheLineOnlyWhenKnown) {
    // ReportNearLine writes a prefix and leaves the line open, so the caller must follow it with
    // the message. Number 0 stands for an unknown line and shortens the prefix to "ERROR - ".
    ReportNearLine(7);
    Router().WriteLn("message");
    ReportNearLine(0);
    Router().WriteLn("other");
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"ERROR - near INI line 7 : message", "ERROR - other"}));
}

} // namespace
