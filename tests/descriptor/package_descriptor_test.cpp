// The package descriptor: header resolution, section order, the fixed sections' checks and
// defaults, comment sections and the host checks of [Veldrak].
#include "descriptor/package_descriptor.h"

#include "descriptor_fixture.h"
#include "foundation/list_items.h"
#include "ini/ini_reader.h"
#include "platform/text_file.h"
#include "support/set_members.h"

namespace {

class PackageDescriptorTest : public DescriptorTest {
  protected:
    // Reads the text as C:\PKG.INI into the descriptor in descriptor mode; the reader's
    // "P" line goes to the screen too (no log file), so it is dropped. ReadResult gets the
    // reading's result.
    void Read(const std::string& text) {
        WriteHost("PKG.INI", text);
        dos::TextFile file;
        file.Assign("C:\\PKG.INI");
        ReadResult = ReadDescriptor(file, descriptor);
        std::vector<std::string> lines = Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Reading installation descriptor");
        lines.erase(lines.begin());
        readerLines = lines;
    }

    // Lists the sections in their stored order, which is by key and not by position in the file.
    std::vector<std::string> SectionNames() {
        std::vector<std::string> names;
        for (IniSection& section : Items<IniSection>(descriptor.Sections))
            names.emplace_back(section.Name.View());
        return names;
    }

    static constexpr const char* MinimalPackage = "[Package]\r\nName=Demo\r\n[Module-1]\r\n";

    PackageDescriptor descriptor{Sources};
    Outcome ReadResult = Outcome::Success;
    std::vector<std::string> readerLines;
};

using Names = std::vector<std::string>;

// The fixed sections exist before anything is read. CommentLanguage is the language number, D 1,
// GB 2 and NL 3, and doesn't follow the list order.
TEST_F(PackageDescriptorTest, StartsWithTheFixedSectionsInOrder) {
    EXPECT_EQ(SectionNames(),
              (Names{"[PACKAGE]", "[VELDRAK]", "[COMMENT-NL]", "[COMMENT-D]", "[COMMENT-GB]"}));
    EXPECT_EQ(descriptor.CommentNl->CommentLanguage, 3);
    EXPECT_EQ(descriptor.CommentD->CommentLanguage, 1);
    EXPECT_EQ(descriptor.CommentGb->CommentLanguage, 2);
}

TEST_F(PackageDescriptorTest, ModulesFollowByNumberAndRepeatedHeadersAreUnknown) {
    Read("[Module-3]\r\n"     // 1
         "[module-1]\r\n"     // 2
         "[Package]\r\n"      // 3
         "[Module--2]\r\n"    // 4
         "[Module-2]\r\n"     // 5
         "[Module-1]\r\n"     // 6
         "[Module-01]\r\n"    // 7
         "[PACKAGE]\r\n"      // 8
         "[Module-x]\r\n"     // 9
         "[Module-]\r\n"      // 10
         "[Module-+1]\r\n"    // 11: "+1" is a third module 1
         "[Module-40000]\r\n" // 12
         "[Module-$A]\r\n"    // 13
         "[Comment-GB]\r\n"); // 14
    EXPECT_EQ(readerLines, (Names{
                               "ERROR - INI line 6: Unknown section Name [Module-1]",
                               "ERROR - INI line 8: Unknown section Name [PACKAGE]",
                               "ERROR - INI line 9: Unknown section Name [Module-x]",
                               "ERROR - INI line 10: Unknown section Name [Module-]",
                               "ERROR - INI line 12: Unknown section Name [Module-40000]",
                               "ERROR - INI line 13: Unknown section Name [Module-$A]",
                           }));
    EXPECT_EQ(SectionNames(), (Names{"[MODULE--2]", "[PACKAGE]", "[VELDRAK]", "[COMMENT-NL]",
                                     "[COMMENT-D]", "[COMMENT-GB]", "[MODULE-1]", "[MODULE-01]",
                                     "[MODULE-+1]", "[MODULE-2]", "[MODULE-3]"}));
    EXPECT_EQ(descriptor.PackageSection->LineNumber, 3);
    EXPECT_EQ(ReadResult, Outcome::Failure);
}

// The fields exist in a set order whether or not the file gives them: Catalog5 alone is written,
// yet Catalog0 to Catalog4 are listed before it. Nothing is validated here, so the upper-case file
// name comes from reading.
TEST_F(PackageDescriptorTest, ModuleSectionHoldsItsKeysInOrder) {
    Read("[Module-7]\r\nname=a.txt\r\nCATALOG5=GB:MU-DOC.CAT:x\r\n");
    EXPECT_EQ(readerLines, Names{});
    auto* module = dynamic_cast<ModuleSection*>(descriptor.Sections.Last());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetKey(), 7);
    Names fields;
    for (IniField& field : Items<IniField>(module->Fields))
        fields.emplace_back(field.Name.View());
    EXPECT_EQ(fields,
              (Names{"NAME", "NEWNAME", "TYPE", "CRC", "CONDITION", "ACTION", "VERSION", "LANGUAGE",
                     "CATALOG0", "CATALOG1", "CATALOG2", "CATALOG3", "CATALOG4", "CATALOG5"}));
    EXPECT_EQ(module->Name->FileName, "A.TXT");
    EXPECT_EQ(module->Catalog[5]->FileName, "MU-DOC.CAT");
    EXPECT_EQ(module->Catalog[5]->LineNumber, 3);
}

// FindSection expects the header with both brackets. Without the opening one it throws, where a
// well-formed but unknown header only gives an error line.
TEST_F(PackageDescriptorTest, HeaderOfAWrongShapeIsAProgrammingError) {
    EXPECT_THROW(descriptor.FindSection("Module-1]"), dos::RunErrorException);
}

TEST_F(PackageDescriptorTest, CompleteDescriptorValidatesAndTakesItsDefaults) {
    Read("[Package]\r\n"
         "Name=Demo package\r\n"
         "Version=1.0\r\n"
         "[Module-1]\r\n");
    ASSERT_TRUE(descriptor.ValidateAll(Installation));
    EXPECT_EQ(Lines(), Names{});
    EXPECT_EQ(descriptor.PackageSection->Format->Number, 1);
    EXPECT_TRUE(descriptor.PackageSection->Format->Seen);
    // Without [Veldrak] the package is for every version, patch level and language.
    HostRequirementSection& host = *descriptor.HostSection;
    EXPECT_TRUE(host.Seen);
    EXPECT_EQ(SetMembers(descriptor.Requirements.Versions, VersionNames),
              "2.3A 2.3B 2.3C 3.0A 3.0B");
    EXPECT_EQ(SetMembers(descriptor.Requirements.Languages, LanguageCodes), "D GB NL");
    EXPECT_TRUE(host.AcceptsHostVersion(5, 99));
    EXPECT_TRUE(host.AcceptsLanguage(3));
    // The comment sections the file never named are gone, and so are the references.
    EXPECT_EQ(SectionNames(), (Names{"[PACKAGE]", "[VELDRAK]", "[MODULE-1]"}));
    EXPECT_EQ(descriptor.CommentNl, nullptr);
    EXPECT_EQ(descriptor.CommentD, nullptr);
    EXPECT_EQ(descriptor.CommentGb, nullptr);
}

TEST_F(PackageDescriptorTest, EveryFixedSectionErrorIsReportedInOnePass) {
    struct Case {
        const char* text;
        Names lines;
    };
    const Case cases[] = {
        {"[Module-1]\r\n", {"ERROR - [PACKAGE]: no name specified"}},
        {"\r\n[Package]\r\nVersion=1\r\n[Module-1]\r\n",
         {"ERROR - near INI line 2 : [PACKAGE]: no name specified"}},
        {"[Package]\r\nName=A\r\nFormat=2\r\n[Module-1]\r\n",
         {"ERROR - near INI line 3 : unsupported format version : 2"}},
        {"[Package]\r\nName=A\r\nFormat=-1\r\n[Module-1]\r\n",
         {"ERROR - near INI line 3 : unsupported format version : 65535"}},
        {"[Package]\r\nName=A\r\n", {"ERROR - No [Module-n] sections defined"}},
        {"[Package]\r\nFormat=3\r\n",
         {"ERROR - near INI line 1 : [PACKAGE]: no name specified",
          "ERROR - near INI line 2 : unsupported format version : 3",
          "ERROR - No [Module-n] sections defined"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PackageDescriptor fresh(Sources);
        WriteHost("PKG.INI", c.text);
        dos::TextFile file;
        file.Assign("C:\\PKG.INI");
        static_cast<void>(ReadDescriptor(file, fresh)); // some have line errors
        Lines();
        EXPECT_FALSE(fresh.ValidateAll(Installation));
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(PackageDescriptorTest, MissingPackageSectionIsRemovedWithItsReference) {
    Read("[Module-1]\r\n");
    EXPECT_FALSE(descriptor.ValidateAll(Installation));
    EXPECT_EQ(descriptor.PackageSection, nullptr);
    EXPECT_NE(descriptor.HostSection, nullptr);
    EXPECT_EQ(SectionNames(), (Names{"[VELDRAK]", "[MODULE-1]"}));
}

TEST_F(PackageDescriptorTest, CommentLinesComeInKeyOrderAndOnlyFilledSectionsRegister) {
    Read(std::string(MinimalPackage) + "[Comment-GB]\r\n"
                                       "10=third\r\n"
                                       "2=second\r\n"
                                       "1=first\r\n"
                                       "[Comment-NL]\r\n");
    ASSERT_TRUE(descriptor.ValidateAll(Installation));
    EXPECT_EQ(descriptor.Requirements.Comments[2], descriptor.CommentGb);
    EXPECT_EQ(descriptor.Requirements.Comments[3], nullptr);
    EXPECT_NE(descriptor.CommentNl, nullptr); // named in the file, so kept
    EXPECT_EQ(descriptor.CommentD, nullptr);
    EXPECT_EQ(descriptor.CommentGb->FirstLine(), "first");
    EXPECT_EQ(descriptor.CommentNl->FirstLine(), std::nullopt);
    Lines();
    descriptor.CommentGb->ShowComment(Router());
    EXPECT_EQ(Lines(), (Names{"first", "second", "third", ""}));
}

TEST_F(PackageDescriptorTest, EachDescriptorKeepsItsOwnComments) {
    // The package before has a comment; this one has none, and shows none of the other's.
    PackageDescriptor before(Sources);
    WriteHost("PKG.INI", std::string(MinimalPackage) + "[Comment-D]\r\n1=Hallo\r\n");
    dos::TextFile file;
    file.Assign("C:\\PKG.INI");
    ASSERT_EQ(ReadDescriptor(file, before), Outcome::Success);
    ASSERT_TRUE(before.ValidateAll(Installation));
    ASSERT_EQ(before.Requirements.Comments[1], before.CommentD);
    Read(MinimalPackage);
    ASSERT_TRUE(descriptor.ValidateAll(Installation));
    for (CommentSection* comment : descriptor.Requirements.Comments)
        EXPECT_EQ(comment, nullptr);
}

TEST_F(PackageDescriptorTest, HostChecksFollowVersionsPatchesAndLanguages) {
    Read(std::string(MinimalPackage) + "[Veldrak]\r\n"
                                       "Version=2.3A, =3.0A-P2, <3.0B-P4\r\n"
                                       "Language=NL GB\r\n"
                                       "Action=RESTART\r\n");
    ASSERT_TRUE(descriptor.ValidateAll(Installation));
    struct Case {
        uint8_t version;
        int16_t patch;
        bool accepted;
    };
    const Case cases[] = {
        {1, 0, true}, {1, 7, true},  {2, 0, false}, {4, 2, true},  {4, 3, false},
        {5, 3, true}, {5, 4, false}, {0, 0, false}, {8, 0, false}, {255, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "-P" + std::to_string(c.patch));
        EXPECT_EQ(descriptor.HostSection->AcceptsHostVersion(c.version, c.patch), c.accepted);
    }
    EXPECT_FALSE(descriptor.HostSection->AcceptsLanguage(1));
    EXPECT_TRUE(descriptor.HostSection->AcceptsLanguage(2));
    EXPECT_TRUE(descriptor.HostSection->AcceptsLanguage(3));
    EXPECT_FALSE(descriptor.HostSection->AcceptsLanguage(9));
    EXPECT_EQ(SetMembers(descriptor.Requirements.Languages, LanguageCodes), "GB NL");
    EXPECT_EQ(descriptor.Requirements.Patches[4], (PatchConstraint{2, PatchRelation::Exactly}));
}

} // namespace
