// Module validation: every message with its line, the defaults planning relies on, the
// catalog table, the patch check and the checksums of the module file.
#include "descriptor/module_section.h"

#include "descriptor/catalog_table.h"
#include "descriptor/conditions.h"
#include "descriptor/module_types.h"
#include "descriptor/package_descriptor.h"
#include "descriptor_fixture.h"
#include "foundation/list_items.h"
#include "ini/ini_reader.h"
#include "platform/text_file.h"
#include "support/set_members.h"

namespace {

using Names = std::vector<std::string>;

// Writes small descriptors to the scratch drive, reads them, runs ValidateAll and compares the
// messages it writes, or looks at the module fields that validation filled in. Reading and
// validating are separate steps: the reader must succeed first, and Lines() is called in between
// to drop what it wrote. Validate does this for a descriptor with one module, while two tests also
// build their own text because their sections stand in another order. The last two tests check
// PatchWithin and the catalog table directly, without a scratch drive.
class ModuleSectionTest : public DescriptorTest {
  protected:
    // A descriptor of lines 1 to 5 ([Package] Name, [Veldrak] Version and Language) with
    // [Module-1] on line 6 and its keys from line 7 on; read and validated. Answers the
    // lines written by the validation; the reader must have found no error.
    Names Validate(std::string_view versions, std::string_view languages, std::string_view keys,
                   bool expectValid) {
        // Replaces the previous descriptor together with its sections, so a reference obtained
        // from Module() must not be used after the next call.
        descriptor = std::make_unique<PackageDescriptor>(Sources);
        std::string text = "[Package]\r\nName=P\r\n[Veldrak]\r\nVersion=" + std::string(versions) +
                           "\r\nLanguage=" + std::string(languages) + "\r\n[Module-1]\r\n" +
                           std::string(keys);
        WriteHost("PKG.INI", text);
        dos::TextFile file;
        file.Assign("C:\\PKG.INI");
        // EXPECT is needed because an ASSERT may stand only in a function returning void. A reader
        // failure is therefore recorded, and validation still runs.
        EXPECT_EQ(ReadDescriptor(file, *descriptor), Outcome::Success) << text;
        Lines();
        EXPECT_EQ(descriptor->ValidateAll(Installation), expectValid) << text;
        return Lines();
    }

    // Needs the last section to be a module, as it is after Validate. For another kind of section
    // the cast gives null, which must not be dereferenced; a test that writes its own text casts
    // and checks the pointer itself.
    ModuleSection& Module() { return *dynamic_cast<ModuleSection*>(descriptor->Sections.Last()); }

    std::unique_ptr<PackageDescriptor> descriptor;
};

TEST_F(ModuleSectionTest, EveryMessageWithItsLine) {
    struct Case {
        const char* versions;
        const char* keys;
        // The expected messages in order. An empty list also means that ValidateAll must succeed.
        Names lines;
        // The initializer lets a case leave out the languages. The case that needs GB to be
        // undefined gives "D NL" as its fourth value.
        const char* languages = "ALL";
    };
    // No module file is written for these cases: a missing file does not fail validation unless
    // checksums are given, as Crc=1A2B 0011AABB shows. For appended SELECT and SORT files the part
    // of NewName after the last backslash is looked up in the catalog table, whatever its letter
    // case. So c:\x\mu-sel-1.cat finds MU-SEL-1.CAT, while C:MU-SEL-1.CAT has no backslash, keeps
    // its drive and is unknown.
    const Case cases[] = {
        // Catalog entries only: no destination, no checksums.
        {"ALL",
         "Catalog0=NL:KX-PLINS.CAT:entry\r\nNewName=X\r\nCrc=1234 12345678\r\n",
         {"ERROR - near INI line 8 : no new module name needed",
          "ERROR - near INI line 9 : no CRC's needed"}},
        {"ALL",
         "Name=A.TXT\r\nType=TXT\r\nAction=APPEND\r\n",
         {"ERROR - near INI line 6 : Action=Append is not allowed for this module type"}},
        {"ALL",
         "Type=TXT\r\n",
         {"ERROR - near INI line 6 : [MODULE-1]: name of module is not defined"}},
        {"ALL",
         "Type=SELECT\r\nAction=APPEND\r\nCrc=\r\n",
         {"ERROR - near INI line 6 : [MODULE-1]: name of module is not defined",
          "ERROR - near INI line 6 : [MODULE-1]: destination file (NewName) is not defined",
          "ERROR - near INI line 9 : no CRC's needed"}},
        {"3.0B", "Name=A.SEL\r\nType=SELECT\r\nAction=APPEND\r\nNewName=MU-SEL-1.CAT\r\n", {}},
        {"3.0B",
         "Name=A.SEL\r\nType=SELECT\r\nAction=APPEND\r\nNewName=c:\\x\\mu-sel-1.cat\r\n",
         {}},
        {"2.3A",
         "Name=A.SEL\r\nType=SELECT\r\nAction=APPEND\r\nNewName=MU-SEL-1.CAT\r\n",
         {"ERROR - near INI line 10 : Wrong catalog file for current VELDRAK version or "
          "current module type"}},
        {"ALL",
         "Name=A.SOR\r\nType=SORT\r\nAction=APPEND\r\nNewName=C:\\X\\MU-SEL-1.CAT\r\n",
         {"ERROR - near INI line 10 : Wrong catalog file for current VELDRAK version or "
          "current module type"}},
        {"ALL",
         "Name=A.SOR\r\nType=SORT\r\nAction=APPEND\r\nNewName=x\\Foo.cat\r\n",
         {"ERROR - near INI line 10 : Unknown catalog file name : x\\Foo.cat"}},
        {"ALL", "Name=A.INI\r\nType=INI\r\nAction=APPEND\r\nNewName=ANY.INI\r\n", {}},
        // A SELECT or SORT file installed as a file must name its own directory.
        {"ALL",
         "Name=A.SEL\r\nType=SELECT\r\n",
         {"ERROR - near INI line 6 : [MODULE-1]: no destination directory for this module "
          "type"}},
        {"ALL",
         "Name=A.SOR\r\nType=SORT\r\nNewName=LIST.SOR\r\n",
         {"ERROR - near INI line 6 : [MODULE-1]: no destination directory for this module "
          "type"}},
        {"ALL", "Name=A.SEL\r\nType=SELECT\r\nNewName=SUB\\A.SEL\r\n", {}},
        {"ALL", "Type=SELECT\r\nCatalog0=NL:MU-SEL-P.CAT:x\r\n", {}},
        {"ALL",
         "Name=A.TXT\r\nLanguage=GB NL\r\n",
         {"ERROR - near INI line 8 : A language is used which is not defined in [Veldrak]"},
         "D NL"},
        {"3.0B",
         "Name=A.TXT\r\nVersion=2.3A\r\n",
         {"ERROR - near INI line 8 : A version is used which is not defined in [Veldrak]"}},
        {"3.0B", "Name=A.TXT\r\nVersion=3.0B-P2\r\n", {}},
        {"3.0B-P3",
         "Name=A.TXT\r\nVersion=3.0B-P2\r\n",
         {"ERROR - near INI line 8 : A patchlevel is used which is not defined in [Veldrak]"}},
        {"2.3A-P3 3.0B-P3",
         "Name=A.TXT\r\nVersion=<2.3A-P2 3.0B-P2\r\n",
         {"ERROR - near INI line 8 : A patchlevel is used which is not defined in [Veldrak]",
          "ERROR - near INI line 8 : A patchlevel is used which is not defined in [Veldrak]"}},
        {"ALL",
         "Name=A.TXT\r\nLanguage=NL\r\nCatalog2=GB:MU-DOC.CAT:x\r\n",
         {"ERROR - near INI line 9 : Dead entry"}},
        {"ALL",
         "Name=A.TXT\r\nType=TXT\r\nLanguage=NL\r\nCatalog2=GB:MU-DOC.CAT:x\r\n",
         {"ERROR - near INI line 10 : Dead entry",
          "ERROR - near INI line 10 : Wrong catalog file for current VELDRAK version or "
          "current module type"}},
        {"ALL",
         "Name=A.DOC\r\nType=DOC\r\nCatalog5=NL:NOPE.CAT:x\r\n",
         {"ERROR - near INI line 9 : Unknown catalog file name : NOPE.CAT"}},
        {"2.3A",
         "Name=A.DOC\r\nType=LST\r\nCatalog0=NL:MU-LST-1.CAT:x\r\n",
         {"ERROR - near INI line 9 : Wrong catalog file for current VELDRAK version or "
          "current module type"}},
        // A VTX module installed under another extension is type 11, which no catalog lists.
        {"ALL",
         "Name=A.VTX\r\nType=VTX\r\nNewName=A.TXT\r\nCatalog0=NL:MU-VTX-1.CAT:x\r\n",
         {"ERROR - near INI line 10 : Wrong catalog file for current VELDRAK version or "
          "current module type"}},
        {"ALL", "Name=A.VTX\r\nType=VTX\r\nCatalog0=NL:MU-VTX-1.CAT:x\r\n", {}},
        {"ALL",
         "Name=A.TXT\r\nCrc=1A2B 0011AABB\r\n",
         {"ERROR - near INI line 8 : I/O error during computation of checksums"}},
        // A destination DOS cannot take; one with references waits for their expansion.
        {"ALL",
         "Name=A.TXT\r\nType=TXT\r\nNewName=A.B.TXT\r\n",
         {"ERROR - near INI line 9 : Invalid destination file name : \"A.B.TXT\""}},
        {"ALL",
         "Name=A.TXT\r\nNewName=C:A.TXT\r\n",
         {"ERROR - near INI line 8 : Invalid destination file name : \"C:A.TXT\""}},
        {"ALL", "Name=A.TXT\r\nNewName=C:\\A.TXT\r\n", {}},
        {"ALL", "Name=A.TXT\r\nNewName=R#VeldrakVersion!.TXT\r\n", {}},
        {"ALL",
         "Name=A*B.TXT\r\nType=DOC\r\n",
         {"ERROR - near INI line 7 : Invalid destination file name : \"A*B.TXT\""}},
        {"ALL",
         "Name=A.INI\r\nType=INI\r\nAction=APPEND\r\nNewName=OUT|.INI\r\n",
         {"ERROR - near INI line 10 : Invalid destination file name : \"OUT|.INI\""}},
        {"3.0B",
         "Name=A.SEL\r\nType=SELECT\r\nAction=APPEND\r\nNewName=C:MU-SEL-1.CAT\r\n",
         {"ERROR - near INI line 10 : Unknown catalog file name : C:MU-SEL-1.CAT"}},
        {"3.0B",
         "Name=A.SEL\r\nType=SELECT\r\nAction=APPEND\r\nNewName=X?\\MU-SEL-1.CAT\r\n",
         {"ERROR - near INI line 10 : Invalid destination file name : \"X?\\MU-SEL-1.CAT\""}},
        {"ALL",
         "Name=A.SEL\r\nType=SELECT\r\nNewName=SUB\\\r\n",
         {"ERROR - near INI line 9 : Invalid destination file name : \"SUB\\\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // One error does not end the check of a module. A GB catalog entry in a TXT module for NL
        // is both a dead entry and a wrong catalog, and the version list <2.3A-P2 3.0B-P2 gets the
        // patch message twice for the same line, once for 2.3A and once for 3.0B.
        EXPECT_EQ(Validate(c.versions, c.languages, c.keys, c.lines.empty()), c.lines);
    }
}

// The module gives a name and a type and nothing else, so whatever the other fields hold
// afterwards was put there by validation, either from the name or from the [Veldrak] section.
TEST_F(ModuleSectionTest, FileModuleTakesItsDefaultsFromNameAndPackage) {
    Validate("2.3C =3.0A-P4", "D NL", "Name=foo.txt\r\nType=TXT\r\n", true);
    ModuleSection& module = Module();
    EXPECT_EQ(module.NewName->TextOrEmpty(), "FOO.TXT");
    EXPECT_EQ(module.Action->Action, ::Action::Update);
    // ASSERT ends the test here if no condition was set, because the next line dereferences the
    // pointer.
    ASSERT_NE(module.Condition->Condition, nullptr);
    EXPECT_EQ(module.Condition->Condition->Name, "ALWAYS");
    EXPECT_EQ(SetMembers(module.Language->Languages, LanguageCodes), "D NL");
    EXPECT_EQ(SetMembers(module.Version->Versions, VersionNames), "2.3C 3.0A");
    // The two fours are different things: the index is the version number of 3.0A, the other is
    // the patch level. The package's "=3.0A-P4" means exactly level 4, and the module takes over
    // that constraint along with the version.
    EXPECT_EQ(module.Version->Patches[4], (PatchConstraint{4, PatchRelation::Exactly}));
}

// A module without a name installs no file: its destination stays empty, and its action becomes
// Replace even though ADD was given. A module with a name but no type also has the default type,
// whatever its extension, but it keeps a given action and otherwise gets Update.
TEST_F(ModuleSectionTest, DefaultTypeModulesAndTheirActions) {
    struct Case {
        const char* keys;
        ::Action action;
        const char* newName;
    };
    const Case cases[] = {
        {"Catalog0=NL:KX-PLINS.CAT:x\r\nAction=ADD\r\n", ::Action::Replace, ""},
        {"Name=A.EXE\r\n", ::Action::Update, "A.EXE"},
        {"Name=A.EXE\r\nAction=ADD\r\nNewName=B.EXE\r\n", ::Action::Add, "B.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Validate("ALL", "ALL", c.keys, true);
        EXPECT_EQ(Module().Type->ModuleType, TypeDefault);
        EXPECT_EQ(Module().Action->Action, c.action);
        EXPECT_EQ(Module().NewName->TextOrEmpty(), c.newName);
    }
}

TEST_F(ModuleSectionTest, VtxTypeFollowsTheExtensionOfTheFileName) {
    struct Case {
        const char* newName;
        uint8_t type;
    };
    const Case cases[] = {
        {"FOO.VTX", TypeVtx},       {"foo.vtx", TypeVtx},  {"..\\X.V2\\FOO.VTX", TypeVtx},
        {"FOO.TXT", TypeVtxOther},  {"FOO", TypeVtxOther}, {"X.VTX\\FOO", TypeVtxOther},
        {"FOO.VTXA", TypeVtxOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName);
        Validate("ALL", "ALL",
                 std::string("Name=A.VTX\r\nType=VTX\r\nNewName=") + c.newName + "\r\n", true);
        EXPECT_EQ(Module().Type->ModuleType, c.type);
    }
}

TEST_F(ModuleSectionTest, ChecksumsAreComputedFromTheModuleFileOrCompared) {
    // These nine digits are the customary check input for CRC algorithms. CBF43926 is the standard
    // CRC-32 of them and 31C3 the CRC-16 of the XMODEM variant, so the expected values below do
    // not depend on this program's own code.
    WriteHost("A.TXT", "123456789");
    // An empty Crc key asks for the checksums to be computed. Validation leaves them in the
    // field's two texts, in the same form as a descriptor would give them.
    EXPECT_EQ(Validate("ALL", "ALL", "Name=A.TXT\r\nCrc=\r\n", true), Names{});
    EXPECT_EQ(Module().Crc->Crc16Text, "31C3");
    EXPECT_EQ(Module().Crc->Crc32Text, "CBF43926");
    EXPECT_EQ(Validate("ALL", "ALL", "Name=A.TXT\r\nCrc=31C3 CBF43926\r\n", true), Names{});
    // A comma separates the two values as well as a blank does. On a mismatch the message quotes
    // the computed pair, not the given one, so it can be copied into the descriptor.
    EXPECT_EQ(Validate("ALL", "ALL", "Name=A.TXT\r\nCrc=1A2B,0011AABB\r\n", false),
              Names{"ERROR - near INI line 8 : Checksums don't match, they are \"31C3 "
                    "CBF43926\""});
}

TEST_F(ModuleSectionTest, ModulesBeforeTheFixedSectionsUseThisPackagesRequirements) {
    // The previous package was for NL and 2.3A only.
    EXPECT_EQ(Validate("2.3A", "NL", "Name=A.TXT\r\n", true), Names{});
    descriptor = std::make_unique<PackageDescriptor>(Sources);
    // The modules stand before [Veldrak], so their languages and versions can be judged only when
    // the whole text has been read. Module--1 asks for GB and 3.0B, which the earlier package for
    // NL and 2.3A would refuse. Module-0 names neither and shows where its defaults come from.
    // Requirements left over from the earlier package would therefore fail one check or the other.
    WriteHost("PKG.INI", "[Module--1]\r\nName=A.TXT\r\nLanguage=GB\r\nVersion=3.0B\r\n"
                         "[Module-0]\r\nName=B.TXT\r\n"
                         "[Package]\r\nName=P\r\n[Veldrak]\r\nLanguage=GB\r\nVersion=3.0B\r\n");
    dos::TextFile file;
    file.Assign("C:\\PKG.INI");
    ASSERT_EQ(ReadDescriptor(file, *descriptor), Outcome::Success);
    Lines();
    EXPECT_TRUE(descriptor->ValidateAll(Installation));
    EXPECT_EQ(Lines(), Names{});
    // Last() must give a module here although [Veldrak] ends the text, so the order of the
    // sections in the descriptor is not their order in the file.
    auto* zero = dynamic_cast<ModuleSection*>(descriptor->Sections.Last());
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(SetMembers(zero->Language->Languages, LanguageCodes), "GB");
    EXPECT_EQ(SetMembers(zero->Version->Versions, VersionNames), "3.0B");
}

TEST_F(ModuleSectionTest, EveryModuleAndSectionIsCheckedInOnePass) {
    descriptor = std::make_unique<PackageDescriptor>(Sources);
    WriteHost("PKG.INI", "[Module-2]\r\nType=TXT\r\n"
                         "[Module-1]\r\nName=A.TXT\r\nAction=APPEND\r\n"
                         "[Package]\r\nFormat=2\r\n");
    dos::TextFile file;
    file.Assign("C:\\PKG.INI");
    ASSERT_EQ(ReadDescriptor(file, *descriptor), Outcome::Success);
    Lines();
    EXPECT_FALSE(descriptor->ValidateAll(Installation));
    EXPECT_EQ(Lines(),
              (Names{"ERROR - near INI line 6 : [PACKAGE]: no name specified",
                     "ERROR - near INI line 7 : unsupported format version : 2",
                     "ERROR - near INI line 3 : Action=Append is not allowed for this module type",
                     "ERROR - near INI line 1 : [MODULE-2]: name of module is not defined"}));
}

// PatchWithin holds when every level the module admits is also admitted by the package, with
// levels starting at 0. {0, Exactly} takes {1, Below}, since level 0 is the only one below 1. {1,
// AtLeast} refuses {5, Below}, which includes level 0, and {3, Below} refuses {1, AtLeast}, which
// has no upper end.
TEST(PatchCheck, ModulePatchLevelsMustLieWithinThePackages) {
    constexpr PatchRelation B = PatchRelation::Below;
    constexpr PatchRelation E = PatchRelation::Exactly;
    constexpr PatchRelation L = PatchRelation::AtLeast;
    struct Case {
        PatchConstraint package;
        PatchConstraint module;
        bool within;
    };
    const Case cases[] = {
        {{3, B}, {3, B}, true},  {{3, B}, {4, B}, false}, {{3, B}, {2, E}, true},
        {{3, B}, {3, E}, false}, {{3, B}, {1, L}, false}, {{0, E}, {1, B}, true},
        {{2, E}, {1, B}, false}, {{0, E}, {2, B}, false}, {{2, E}, {2, E}, true},
        {{2, E}, {3, E}, false}, {{2, E}, {2, L}, false}, {{0, L}, {5, B}, true},
        {{1, L}, {5, B}, false}, {{2, L}, {2, E}, true},  {{2, L}, {1, E}, false},
        {{2, L}, {3, L}, true},  {{2, L}, {1, L}, false},
    };
    for (const Case& c : cases) {
        // Names the pair of a failing case as level/relation, the package first. The relation
        // appears as its number in the enumeration.
        SCOPED_TRACE(std::to_string(c.package.Patch) + "/" +
                     std::to_string(static_cast<int>(c.package.Relation)) + " " +
                     std::to_string(c.module.Patch) + "/" +
                     std::to_string(static_cast<int>(c.module.Relation)));
        EXPECT_EQ(PatchWithin(c.package, c.module), c.within);
    }
}

TEST(CatalogTableRows, TwentyNineUniqueRowsAllowingDefault) {
    // The count is exact, so adding or dropping a catalog means changing this number and the name
    // of the test.
    ASSERT_EQ(CatalogTable().size(), 29u);
    for (const CatalogRow& row : CatalogTable()) {
        SCOPED_TRACE(row.FileName);
        // Comparing addresses proves that the names are unique: of two rows with the same name the
        // lookup could answer only one, and the other would fail here. It also needs
        // CatalogTable() to give the same rows at each call.
        EXPECT_EQ(FindCatalog(row.FileName), &row);
        // A module that names no type has the default type, so its type alone must not rule out a
        // catalog. A new row has to include it.
        EXPECT_TRUE(InTypeSet(row.ModuleTypes, TypeDefault));
        EXPECT_FALSE(InTypeSet(row.ModuleTypes, TypeVtxOther));
    }
    // The lookup itself is exact about letter case. Callers must pass an upper-case name, even
    // though validation accepts mu-sel-1.cat in a descriptor.
    EXPECT_EQ(FindCatalog("mu-doc.cat"), nullptr);
    const CatalogRow* lst = FindCatalog("MU-LST-2.CAT");
    // The row is dereferenced below, so the test must end here if the name is not found.
    ASSERT_NE(lst, nullptr);
    EXPECT_EQ(SetMembers(lst->Versions, VersionNames), "3.0A 3.0B");
    EXPECT_EQ(SetMembers(lst->ModuleTypes, ModuleTypeNames), "DEFAULT LST");
    EXPECT_EQ(SetMembers(FindCatalog("FLOWSTER.CAT")->ModuleTypes, ModuleTypeNames),
              "DEFAULT VTX PROGRAM");
    EXPECT_EQ(SetMembers(FindCatalog("RIB-VTX.CAT")->Versions, VersionNames), "2.3A 2.3B 2.3C");
}

} // namespace
