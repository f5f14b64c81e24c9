/*
 * Runs the catalog functions on small catalogs and compares the result code, the bytes left on
 * disk and the output lines. The key functions are tried first on plain strings, because finding,
 * adding and replacing all depend on how an entry is keyed. The other tests write a catalog
 * through the fixture and then call a function with the shared Installation, whose Debug and Trace
 * switches change what is written out or done. Faults are armed just before the call they are
 * meant to hit, and a failed call must leave the catalog's bytes as they were.
 */
#include "engine_fixture.h"

#include "engine/catalog_file.h"
#include "platform/run_error.h"

namespace enginetest {
namespace {

// The same catalog under two names: the DOS path goes to the functions under test, the host path
// to the helpers that write and read the file directly.
constexpr const char* Catalog = "C:\\VELDRAK\\NL\\MU-LST-1.CAT";
constexpr const char* CatalogHost = "VELDRAK/NL/MU-LST-1.CAT";

// Seven header lines, then the entries; every line ended by CR LF.
std::string CatalogText(const std::vector<std::string>& entries) {
    std::string text;
    for (int i = 1; i <= 7; ++i)
        text += "HEADER " + std::to_string(i) + "\r\n";
    for (const std::string& entry : entries)
        text += entry + "\r\n";
    return text;
}

class CatalogFileTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeHostDir("VELDRAK\\NL");
        // The current directory decides how names appear in trace output: from C:\VELDRAK the
        // catalog is shown as NL\MU-LST-1.CAT.
        ChangeTo("C:\\VELDRAK");
    }
    void WriteCatalog(const std::vector<std::string>& entries) const {
        WriteHost(CatalogHost, CatalogText(entries));
    }
};

// The key is the text before the first comma, or the whole text if there is none. It counts as a
// file name when a dot is followed by one to three permitted characters: LST passes, LSTX and an
// empty extension do not. The part before the dot may be empty or hold a space, but a space or an
// exclamation mark in the extension rules the key out.
TEST_F(CatalogFileTest, FileNameKeys) {
    struct Case {
        const char* Text;
        bool Expected;
    } cases[] = {
        {"FOO.LST,rest", true}, {"A.B", true},          {"x.lst", true},
        {"FOO.LSTX,r", false},  {"FOO.,rest", false},   {".A", true},
        {"A", false},           {"LIST,rest", false},   {"FO O.L,r", true},
        {"FOO.L!T,r", false},   {"C:\\A\\B.{~}", true}, {"AB", false},
        {"FOO.L T", false},     {"@.`", true},          {"", false},
        {",A.B", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFileNameKey(c.Text), c.Expected) << c.Text;
}

// A file name key becomes a full upper-case path, resolved against the catalog's directory, so
// different spellings of one file compare equal. Any other key is kept as it stands, case
// included. Without a comma, or with nothing before it, there is no key at all.
TEST_F(CatalogFileTest, EntryKeysAndPrefixRemoval) {
    const std::string dir = "C:\\VELDRAK\\NL\\";
    EXPECT_EQ(EntryKey("foo.lst,rest", dir), "C:\\VELDRAK\\NL\\FOO.LST");
    EXPECT_EQ(EntryKey("..\\GB\\FOO.LST,rest", dir), "C:\\VELDRAK\\GB\\FOO.LST");
    EXPECT_EQ(EntryKey("\\OTHER\\FOO.LST,rest", dir), "C:\\OTHER\\FOO.LST");
    EXPECT_EQ(EntryKey("list,rest", dir), "list");
    EXPECT_EQ(EntryKey("no comma", dir), std::nullopt);
    EXPECT_EQ(EntryKey(",first", dir), std::nullopt);
    // The directory is removed only from a file name key that lies in the catalog's own directory.
    // LIST has no extension and GB is another directory, so both of those lines stay whole.
    EXPECT_EQ(CatalogLine("C:\\VELDRAK\\NL\\FOO.LST,rest", dir), "FOO.LST,rest");
    EXPECT_EQ(CatalogLine("C:\\VELDRAK\\NL\\LIST,rest", dir), "C:\\VELDRAK\\NL\\LIST,rest");
    EXPECT_EQ(CatalogLine("C:\\VELDRAK\\GB\\FOO.LST,rest", dir), "C:\\VELDRAK\\GB\\FOO.LST,rest");
}

TEST_F(CatalogFileTest, Find) {
    // Header line 5 holds a key that is never searched.
    std::string text =
        CatalogText({"C:\\VELDRAK\\NL\\FOO.LST,other", "list,lower", "A plain line", "BAR.BLK,x"});
    // Turns a header line into a well-formed entry, so that HEAD.ER5 could be found only by a
    // search that wrongly read the header.
    text.replace(text.find("HEADER 5"), 8, "HEAD.ER5,x");
    WriteHost(CatalogHost, text);
    constexpr SearchResult Found = SearchResult::Found;
    constexpr SearchResult NotFound = SearchResult::NotFound;
    struct Case {
        // The first two entries match the stored full path although they are spelled differently.
        // LIST misses the stored list because keys that are not file names are compared with their
        // case. An entry without a comma must equal the whole line, so a longer text does not
        // match.
        const char* Entry;
        SearchResult Expected;
    } cases[] = {
        {"FOO.LST,rest", Found},        {"..\\NL\\foo.lst,new", Found}, {"LIST,upper", NotFound},
        {"list,other", Found},          {"HEAD.ER5,y", NotFound},       {"A plain line", Found},
        {"A plain line too", NotFound}, {"BAZ.BLK,x", NotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindCatalogEntry(Installation, Catalog, c.Entry), c.Expected) << c.Entry;
    EXPECT_EQ(FindCatalogEntry(Installation, "C:\\VELDRAK\\NL\\NONE.CAT", "FOO.LST,x"),
              SearchResult::Unreadable);
}

// A missing catalog is reported with a question mark, which keeps it apart from a search that ran
// and found nothing.
TEST_F(CatalogFileTest, FindWritesItsDebugLine) {
    WriteCatalog({"FOO.LST,x"});
    Installation.Debug = true;
    EXPECT_EQ(FindCatalogEntry(Installation, Catalog, "FOO.LST,y"), SearchResult::Found);
    EXPECT_EQ(FindCatalogEntry(Installation, Catalog, "BAR.LST,y"), SearchResult::NotFound);
    EXPECT_EQ(FindCatalogEntry(Installation, "C:\\VELDRAK\\NL\\NONE.CAT", "BAR.LST,y"),
              SearchResult::Unreadable);
    EXPECT_EQ(
        TakeLines(),
        Shown({"DSearching for catalog entry in file C:\\VELDRAK\\NL\\MU-LST-1.CAT : found",
               "DSearching for catalog entry in file C:\\VELDRAK\\NL\\MU-LST-1.CAT : not found",
               "DSearching for catalog entry in file C:\\VELDRAK\\NL\\NONE.CAT : ?"}));
}

// The text after the sign is looked for anywhere in an entry line, ignoring case. With > the last
// match counts: Alpha occurs in ONE and THREE, and the new line goes after THREE. If nothing
// matches, < falls back to the place right after the header and > to the end of the catalog.
TEST_F(CatalogFileTest, AddAtItsLocation) {
    const std::vector<std::string> entries = {"ONE.LST,alpha", "TWO.LST,beta", "THREE.LST,alpha"};
    struct Case {
        const char* Location;
        std::vector<std::string> Expected;
    } cases[] = {
        {"<", {"NEW.LST,x", "ONE.LST,alpha", "TWO.LST,beta", "THREE.LST,alpha"}},
        {"<BETA", {"ONE.LST,alpha", "NEW.LST,x", "TWO.LST,beta", "THREE.LST,alpha"}},
        {"<none", {"NEW.LST,x", "ONE.LST,alpha", "TWO.LST,beta", "THREE.LST,alpha"}},
        {">", {"ONE.LST,alpha", "TWO.LST,beta", "THREE.LST,alpha", "NEW.LST,x"}},
        {">Alpha", {"ONE.LST,alpha", "TWO.LST,beta", "THREE.LST,alpha", "NEW.LST,x"}},
        {">one", {"ONE.LST,alpha", "NEW.LST,x", "TWO.LST,beta", "THREE.LST,alpha"}},
        {">none", {"ONE.LST,alpha", "TWO.LST,beta", "THREE.LST,alpha", "NEW.LST,x"}},
        // The header is never searched: HEADER 7 holds "7".
        {"<7", {"NEW.LST,x", "ONE.LST,alpha", "TWO.LST,beta", "THREE.LST,alpha"}},
    };
    for (const Case& c : cases) {
        // Written afresh for each case, since the previous insertion changed the file.
        WriteCatalog(entries);
        EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "C:\\VELDRAK\\NL\\NEW.LST,x", c.Location),
                  Outcome::Success);
        EXPECT_EQ(ReadHost(CatalogHost), CatalogText(c.Expected)) << c.Location;
        EXPECT_EQ(TakeLines(), Shown({std::string("PAdd entry to catalog file ") + Catalog +
                                      " at " + c.Location}));
    }
}

TEST_F(CatalogFileTest, AnotherLocationInsertsNothingAndSucceeds) {
    // Written without CR LF: a rewrite would show.
    WriteHost(CatalogHost, "1\n2\n3\n4\n5\n6\n7\nONE.LST,a\n");
    // Success does not prove that a line was inserted: a location that starts with neither < nor >
    // leaves the file alone and still succeeds.
    EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "NEW.LST,x", "=ONE"), Outcome::Success);
    EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "NEW.LST,x", ""), Outcome::Success);
    EXPECT_EQ(ReadHost(CatalogHost), "1\n2\n3\n4\n5\n6\n7\nONE.LST,a\n");
}

// Three lines share the key, one of them by its full path and one in lower case, yet only the
// first is replaced. The new line is stored without the catalog's directory. When no line matches,
// the call fails after its progress line, with no error line of its own.
TEST_F(CatalogFileTest, ReplaceOnlyTheFirstMatchingLine) {
    WriteCatalog({"ONE.LST,a", "C:\\VELDRAK\\NL\\T.LST,1", "T.LST,2", "t.lst,3"});
    EXPECT_EQ(ReplaceCatalogEntry(Installation, Catalog, "C:\\VELDRAK\\NL\\T.LST,new"),
              Outcome::Success);
    EXPECT_EQ(ReadHost(CatalogHost), CatalogText({"ONE.LST,a", "T.LST,new", "T.LST,2", "t.lst,3"}));
    EXPECT_EQ(ReplaceCatalogEntry(Installation, Catalog, "NONE.LST,new"), Outcome::Failure);
    EXPECT_EQ(TakeLines(), Shown({"PReplace catalog entry in file C:\\VELDRAK\\NL\\MU-LST-1.CAT",
                                  "PReplace catalog entry in file C:\\VELDRAK\\NL\\MU-LST-1.CAT"}));
}

// Because nothing is written under trace, the replacement is reported once for every matching
// line, here three times, whereas a real run stops at the first. The echo line is shown even for
// the location that would insert nothing.
TEST_F(CatalogFileTest, UnderTraceNothingChanges) {
    WriteCatalog({"T.LST,1", "T.LST,2", "T.LST,3"});
    SetReadOnly(CatalogHost);
    const std::string before = ReadHost(CatalogHost);
    Installation.Trace = true;
    EXPECT_EQ(ReplaceCatalogEntry(Installation, Catalog, "T.LST,new"), Outcome::Success);
    EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "C:\\VELDRAK\\NL\\NEW.LST,x", ">"),
              Outcome::Success);
    EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "NEW.LST,x", "?"),
              Outcome::Success); // nothing would be inserted
    EXPECT_EQ(ReadHost(CatalogHost), before);
    EXPECT_TRUE(IsReadOnly(CatalogHost));
    EXPECT_EQ(
        TakeLines(),
        Shown({"Tattrib NL\\MU-LST-1.CAT -R", "TReplace entry in C:\\VELDRAK\\NL\\MU-LST-1.CAT",
               "TReplace entry in C:\\VELDRAK\\NL\\MU-LST-1.CAT",
               "TReplace entry in C:\\VELDRAK\\NL\\MU-LST-1.CAT", "Tattrib NL\\MU-LST-1.CAT -R",
               "Techo NEW.LST,x >> NL\\MU-LST-1.CAT", "Tattrib NL\\MU-LST-1.CAT -R",
               "Techo NEW.LST,x >> NL\\MU-LST-1.CAT"}));
}

TEST_F(CatalogFileTest, LongLinesAreCutOnRewrite) {
    // The line is 9 + 591 = 600 characters long. Rewriting keeps the first 511, so the last 89 are
    // lost even though the change concerned another entry.
    const std::string longLine = "LONG.LST," + std::string(591, 'x');
    WriteCatalog({longLine});
    EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "NEW.LST,x", ">"), Outcome::Success);
    EXPECT_EQ(ReadHost(CatalogHost), CatalogText({longLine.substr(0, 511), "NEW.LST,x"}));
}

// With fewer than seven lines there is no header to skip, so every location leads to the end of
// the file.
TEST_F(CatalogFileTest, ShortCatalogsTakeTheEntryAtTheirEnd) {
    for (const char* location : {"<", "<X", ">"}) {
        WriteHost(CatalogHost, "1\r\n2\r\n");
        EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "NEW.LST,x", location), Outcome::Success);
        EXPECT_EQ(ReadHost(CatalogHost), "1\r\n2\r\nNEW.LST,x\r\n") << location;
        EXPECT_FALSE(HasCatalogHeader(Installation, Catalog));
    }
    // Exactly seven lines and no entries is the smallest catalog that has a header.
    WriteCatalog({});
    EXPECT_TRUE(HasCatalogHeader(Installation, Catalog));
    EXPECT_FALSE(HasCatalogHeader(Installation, "C:\\VELDRAK\\NL\\NONE.CAT"));
}

TEST_F(CatalogFileTest, ReadOnlyCatalogIsMadeWritable) {
    WriteCatalog({"ONE.LST,a"});
    SetReadOnly(CatalogHost);
    EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "NEW.LST,x", ">"), Outcome::Success);
    // The attribute is not set again after the rewrite; the catalog stays writable.
    EXPECT_FALSE(IsReadOnly(CatalogHost));
    EXPECT_EQ(ReadHost(CatalogHost), CatalogText({"ONE.LST,a", "NEW.LST,x"}));

    SetReadOnly(CatalogHost);
    // Discards the output of the successful call above, so that the later comparison sees only the
    // two failing ones.
    TakeLines();
    dos::FailChangeNumber(1); // setting the attributes
    EXPECT_EQ(ReplaceCatalogEntry(Installation, Catalog, "ONE.LST,b"), Outcome::Failure);
    // Armed anew, so that the second call is also stopped at its first change.
    dos::FailChangeNumber(1);
    EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "TWO.LST,b", ">"), Outcome::Failure);
    EXPECT_EQ(TakeLines(),
              Shown({"PReplace catalog entry in file C:\\VELDRAK\\NL\\MU-LST-1.CAT",
                     "EFailed to reset read-only flag of C:\\VELDRAK\\NL\\MU-LST-1.CAT",
                     "EModifying catalog file failed",
                     "PAdd entry to catalog file C:\\VELDRAK\\NL\\MU-LST-1.CAT at >",
                     "EFailed to reset read-only flag of C:\\VELDRAK\\NL\\MU-LST-1.CAT",
                     "EModifying catalog file failed"}));
    EXPECT_EQ(ReadHost(CatalogHost), CatalogText({"ONE.LST,a", "NEW.LST,x"}));
}

// Text behind a Ctrl-Z makes the whole catalog unreadable, since a rewrite would lose it. The
// search asks for LOST.LST, which stands in that text, and must answer neither found nor not
// found.
TEST_F(CatalogFileTest, UnreadableCatalogs) {
    struct Case {
        const char* Title;
        std::string Text;
        bool ReadFails;
    } cases[] = {
        {"read error", CatalogText({"ONE.LST,a"}), true},
        {"text after a Ctrl-Z", CatalogText({"ONE.LST,a"}) + "\x1A" + "LOST.LST,b\r\n", false},
        {"missing", "", false},
    };
    for (const Case& c : cases) {
        // An empty text stands for the missing file.
        if (c.Text.empty())
            std::filesystem::remove(Host(CatalogHost));
        else
            WriteHost(CatalogHost, c.Text);
        dos::FailReadNumber(c.ReadFails ? 1 : 0);
        EXPECT_EQ(FindCatalogEntry(Installation, Catalog, "LOST.LST,b"), SearchResult::Unreadable)
            << c.Title;
        dos::FailReadNumber(c.ReadFails ? 1 : 0);
        EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "NEW.LST,x", ">"), Outcome::Failure)
            << c.Title;
        dos::FailReadNumber(c.ReadFails ? 1 : 0);
        EXPECT_EQ(ReplaceCatalogEntry(Installation, Catalog, "ONE.LST,x"), Outcome::Failure)
            << c.Title;
        // A missing catalog must not have been created by the failed add or replace; an existing
        // one must be unchanged to the byte.
        EXPECT_EQ(c.Text.empty() ? !HostExists(CatalogHost) : ReadHost(CatalogHost) == c.Text, true)
            << c.Title;
        dos::ResetFaults();
    }
}

// A Ctrl-Z as the very last character hides no text, so the catalog stays readable, and new
// entries take the place of the mark.
TEST_F(CatalogFileTest, ACtrlZEndingTheCatalogIsDroppedOnRewrite) {
    WriteHost(CatalogHost, CatalogText({"ONE.LST,a"}) + "\x1A");
    EXPECT_EQ(FindCatalogEntry(Installation, Catalog, "ONE.LST,b"), SearchResult::Found);
    EXPECT_EQ(AddCatalogEntry(Installation, Catalog, "NEW.LST,x", ">"), Outcome::Success);
    EXPECT_EQ(ReadHost(CatalogHost), CatalogText({"ONE.LST,a", "NEW.LST,x"}));
}

// In place means that the first line with the entry's key already equals the line that would be
// stored, once the catalog's directory is removed. ONE.LST,b fails because the first line with
// that key ends in a, although a later one ends in b.
TEST_F(CatalogFileTest, AnEntryWithoutACommaMatchesItsIdenticalLine) {
    WriteCatalog({"A plain line"});
    EXPECT_TRUE(CatalogEntryInPlace(Installation, Catalog, "A plain line"));
    EXPECT_FALSE(CatalogEntryInPlace(Installation, Catalog, "Another line"));
    WriteCatalog({"ONE.LST,a", "one.lst,b"});
    EXPECT_TRUE(CatalogEntryInPlace(Installation, Catalog, "C:\\VELDRAK\\NL\\ONE.LST,a"));
    EXPECT_FALSE(
        CatalogEntryInPlace(Installation, Catalog, "ONE.LST,b")); // the first matching line counts
}

} // namespace
} // namespace enginetest
