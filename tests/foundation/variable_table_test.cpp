/*
 * Tests a table of named values and the replacement of "#Name!" references in text by those
 * values. The fixture creates a table for each test and fills it with five variables, next to the
 * "#" entry that a new table already holds. Thin wrappers pass calls on to the table, and a helper
 * lists the names in order of definition. Expansion exists for bounded strings and for plain
 * strings with a given capacity; many tests run both and compare the text and the overflow result.
 */
#include "foundation/variable_table.h"
#include "support/fresh_modules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class VariableTableTest : public testsupport::FreshModules {
  protected:
    void SetUp() override {
        // The base set-up runs before the table is filled.
        FreshModules::SetUp();
        SetVariable("SourceDirectory", "A:\\PKG\\");
        SetVariable("A", "alpha");
        SetVariable("B", "beta");
        // The value is itself a reference, which shows whether inserted text gets scanned again.
        SetVariable("Nested", "#B!");
        SetVariable("Empty", "");
    }
    // The table's own operations, on the table of the test.
    void SetVariable(std::string_view name, std::string_view value) {
        table_->SetVariable(name, value);
    }
    void RemoveVariable(std::string_view name) { table_->RemoveVariable(name); }
    // Without an explicit capacity, the string's own size is the limit.
    template <size_t N> bool ExpandVariables(BoundedString<N>& text, size_t capacity = N) {
        return table_->ExpandVariables(text, capacity);
    }
    bool ExpandVariablesZ(std::string& text, int capacity) {
        return table_->ExpandVariablesZ(text, capacity);
    }
    VariableTable& Variables() { return *table_; }
    // Replaces the fixture's table, so the variables defined in SetUp are gone afterwards.
    void InitVariableTable() { table_ = std::make_unique<VariableTable>(); }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        const OrderedList& list = Variables().List();
        // Follows the links of a const list, so reading the names does not disturb the table's
        // cursor.
        for (const ListNode* n = list.Head()->Next(); n != list.Tail(); n = n->Next())
            names.push_back(static_cast<const Variable*>(n)->VariableName.Str());
        return names;
    }

    std::unique_ptr<VariableTable> table_ = std::make_unique<VariableTable>();
};

TEST_F(VariableTableTest, ExpandsReferences) {
    struct Case {
        std::string text, expected;
    };
    // One character more than the 20 that a stored name keeps.
    const std::string name21(21, 'N');
    // "##!" gives a single "#" because "#" is itself a variable. A reference needs both its marks
    // and a known name, otherwise its characters stay as they are. In "#X#A!" the first "#" is
    // kept and scanning goes on, so "#A!" is still found.
    const Case cases[] = {
        {"#SourceDirectory!FILE.TXT", "A:\\PKG\\FILE.TXT"},
        {"#sourcedirectory!FILE.TXT", "A:\\PKG\\FILE.TXT"},
        {"##!", "#"},
        {"x##!y", "x#y"},
        {"#!", "#!"},
        {"a#b", "a#b"},
        {"#Unknown!rest", "#Unknown!rest"},
        {"#A!#B!", "alphabeta"},
        {"[#A!][#B!]", "[alpha][beta]"},
        {"#" + name21 + "!", "#" + name21 + "!"},
        {"#Nested!", "#B!"},  // a value is not scanned again
        {"#X#A!", "#Xalpha"}, // an unknown name: a later "#" starts a reference
        {"#Empty!x", "x"},
        {"#A", "#A"},
        {"plain", "plain"},
        {"", ""},
        {"#A!!", "alpha!"},
    };
    for (const Case& c : cases) {
        BoundedString<255> text(c.text);
        EXPECT_FALSE(ExpandVariables(text)) << c.text;
        EXPECT_EQ(text.Str(), c.expected) << c.text;
        std::string z = c.text;
        EXPECT_FALSE(ExpandVariablesZ(z, 511)) << c.text;
        EXPECT_EQ(z, c.expected) << c.text;
    }
}

TEST_F(VariableTableTest, ExpandingTwiceResolvesNestedValues) {
    BoundedString<80> text("#Nested!");
    // The first pass yields "#B!" and the second turns that into "beta".
    ExpandVariables(text);
    ExpandVariables(text);
    EXPECT_EQ(text, "beta");
}

TEST_F(VariableTableTest, CutsAtCapacity) {
    SetVariable("Ten", "0123456789");
    struct Case {
        std::string text;
        int capacity;
        std::string expected;
        bool overflow;
    };
    // The result keeps as much as fits and the return value reports the cut. "x#Ten!" with room
    // for 10 takes the x and nine digits; "#Ten!#A!" with 12 takes ten digits and "al". A result
    // of exactly 10 is no overflow.
    const Case cases[] = {
        {"#Ten!", 10, "0123456789", false},
        {"#Ten!x", 10, "0123456789", true},
        {"x#Ten!", 10, "x012345678", true},
        {"abcdefghij", 10, "abcdefghij", false},
        {"#Ten!#A!", 12, "0123456789al", true},
        {"#Ten!#Q!", 10, "0123456789", true}, // no room left for the "#" of an unknown name
        {"abc#Unknown!", 5, "abc#U", true},
        {"#Ten!", 1, "0", true},
    };
    for (const Case& c : cases) {
        BoundedString<255> text(c.text);
        EXPECT_EQ(ExpandVariables(text, static_cast<size_t>(c.capacity)), c.overflow) << c.text;
        EXPECT_EQ(text.Str(), c.expected) << c.text;
        if (c.text.size() > static_cast<size_t>(c.capacity))
            continue; // the zero-terminated form refuses such a text (below)
        std::string z = c.text;
        EXPECT_EQ(ExpandVariablesZ(z, c.capacity), c.overflow) << c.text;
        EXPECT_EQ(z, c.expected) << c.text;
    }
}

TEST_F(VariableTableTest, StringCapacityBoundsTheResult) {
    BoundedString<10> text("#Ten!");
    SetVariable("Ten", "0123456789ABC");
    // The smaller limit counts: min(200, 10) leaves 10 of the 13 characters.
    EXPECT_TRUE(ExpandVariables(text, 200)); // the string's own capacity wins
    EXPECT_EQ(text, "0123456789");
}

TEST_F(VariableTableTest, LongExpansionBeyond255) {
    // With 80 characters each, four values make 320 and exceed 255, seven make 560 and exceed 511,
    // and six make 480 and fit.
    SetVariable("V", std::string(80, 'v'));
    BoundedString<255> text("#V!#V!#V!#V!");
    EXPECT_TRUE(ExpandVariables(text));
    EXPECT_EQ(text.Str(), std::string(255, 'v'));
    std::string z = "#V!#V!#V!#V!#V!#V!#V!";
    EXPECT_TRUE(ExpandVariablesZ(z, 511));
    EXPECT_EQ(z, std::string(511, 'v'));
    std::string fits = "#V!#V!#V!#V!#V!#V!";
    EXPECT_FALSE(ExpandVariablesZ(fits, 511));
    EXPECT_EQ(fits, std::string(480, 'v'));
}

TEST_F(VariableTableTest, ZeroTerminatedFormRefusesBadCapacity) {
    struct Case {
        std::string text;
        int capacity;
    };
    // A capacity below 1, or a text already longer than the capacity, is turned down. "#A!xyz" has
    // 6 characters against 5. The result is false and the text stays unexpanded, so false alone
    // does not prove that references were replaced.
    const Case cases[] = {{"#A!", 0}, {"#A!", -1}, {"#A!xyz", 5}, {"#Ten!", 1}};
    for (const Case& c : cases) {
        std::string z = c.text;
        EXPECT_FALSE(ExpandVariablesZ(z, c.capacity));
        EXPECT_EQ(z, c.text);
    }
}

TEST_F(VariableTableTest, SetVariableCutsAndReplaces) {
    const std::string name25 = "abcdefghijklmnopqrstuvwxy";
    SetVariable(name25, "one");
    // Both calls cut the name to the same 20 letters, so the second replaces the first's value
    // instead of adding an entry. The 100-character value is cut to 80.
    SetVariable(name25, std::string(100, 'z'));
    const Variable* v = Variables().FindVariable("ABCDEFGHIJKLMNOPQRST");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->VariableName, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(v->VariableValue, std::string(80, 'z'));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#", "SOURCEDIRECTORY", "A", "B", "NESTED",
                                                 "EMPTY", "ABCDEFGHIJKLMNOPQRST"}));
    SetVariable("a", "again"); // replaced in place, order of first definition kept
    // Five variables from SetUp, the "#" entry and the long name make seven; "a" finds the
    // existing "A".
    EXPECT_EQ(Names().size(), 7u);
    EXPECT_EQ(Variables().FindVariable("A")->VariableValue, "again");
    BoundedString<80> text("#ABCDEFGHIJKLMNOPQRST!");
    ExpandVariables(text);
    EXPECT_EQ(text.Str(), std::string(80, 'z'));
}

TEST_F(VariableTableTest, RemoveVariable) {
    // Removing an unknown name changes nothing: the six entries remain.
    RemoveVariable("NoSuchName");
    EXPECT_EQ(Names().size(), 6u);
    RemoveVariable("sourceDIRECTORY");
    EXPECT_EQ(Names(), (std::vector<std::string>{"#", "A", "B", "NESTED", "EMPTY"}));
    // With the variable gone, its reference counts as unknown and stays in the text.
    BoundedString<80> text("#SourceDirectory!FILE.TXT");
    ExpandVariables(text);
    EXPECT_EQ(text, "#SourceDirectory!FILE.TXT");
}

TEST_F(VariableTableTest, ANewTableHoldsOnlyTheHash) {
    InitVariableTable();
    EXPECT_EQ(Names(), (std::vector<std::string>{"#"}));
    EXPECT_EQ(Variables().FindVariable("#")->VariableValue, "#");
}

} // namespace
