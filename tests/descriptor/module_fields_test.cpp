// The module section's field types that choose from fixed tables: action, module type and
// condition.
#include "descriptor/conditions.h"
#include "descriptor/module_fields.h"

#include "descriptor_fixture.h"

namespace {

// Feeds texts to the three field types through SetValue and checks both the result and the member
// in which the field keeps its choice. Letter case does not matter in the accepted values, and
// what is stored is the table's entry, not the text. After an empty or illegal value the member
// holds Action::Update, type 0 or a null condition.
constexpr SetResult Accepted = SetResult::Accepted;
constexpr SetResult Empty = SetResult::Empty;
constexpr SetResult Illegal = SetResult::Illegal;

using ModuleFieldsTest = DescriptorTest;

TEST_F(ModuleFieldsTest, Action) {
    struct Case {
        const char* value;
        SetResult result;
        Action action;
    } cases[] = {
        {"add", Accepted, Action::Add},       {"Replace", Accepted, Action::Replace},
        {"APPEND", Accepted, Action::Append}, {"", Empty, Action::Update},
        {" ADD", Illegal, Action::Update},    {"MOVE", Illegal, Action::Update},
    };
    for (const Case& c : cases) {
        // A new field for this case, so a refused value cannot pass because of what an earlier
        // case stored.
        ActionField field("Action");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(field.Action, c.action) << c.value;
    }
}

// Surrounding blanks are dropped for this field, unlike the other two: " Default " gives type 1,
// while " ADD" and " Perl" are illegal.
TEST_F(ModuleFieldsTest, ModuleType) {
    struct Case {
        const char* value;
        SetResult result;
        uint8_t type;
    } cases[] = {
        {"vtx", Accepted, 10}, {" Default ", Accepted, 1}, {"SORT", Accepted, 16},
        {"", Empty, 0},        {"UNKNOWN", Illegal, 0},    {"EXE", Illegal, 0},
    };
    for (const Case& c : cases) {
        ModuleTypeField field("Type");
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        EXPECT_EQ(field.ModuleType, c.type) << c.value;
    }
}

TEST_F(ModuleFieldsTest, Condition) {
    struct Case {
        const char* value;
        SetResult result;
        const char* name; // of the condition found
    } cases[] = {
        {"perl", Accepted, "PERL"}, {"PERL", Accepted, "PERL"},  {"NoDpmi", Accepted, "NODPMI"},
        {"", Empty, nullptr},       {" Perl", Illegal, nullptr}, {"Never", Illegal, nullptr},
    };
    ConditionList conditions;
    for (const Case& c : cases) {
        ConditionField field("Condition", conditions);
        // With ALWAYS set beforehand, the three refused cases can give null only if SetValue
        // clears the pointer even when it finds nothing.
        field.Condition = FindCondition("ALWAYS", conditions); // cleared first
        EXPECT_EQ(field.SetValue(c.value, false), c.result) << c.value;
        Condition* expected = c.name != nullptr ? FindCondition(c.name, conditions) : nullptr;
        // Pointers are compared, which works because the field and FindCondition search the same
        // list.
        EXPECT_EQ(field.Condition, expected) << c.value;
    }
}

// Each is one piece: a continuation is refused without looking at the text.
TEST_F(ModuleFieldsTest, ContinuationsAreRefused) {
    // ADD is a value the action field accepts as a first piece, so its refusal here comes from the
    // continuation flag alone.
    ActionField action("A");
    ModuleTypeField type("Y");
    ConditionList conditions;
    ConditionField condition("N", conditions);
    for (IniField* field : std::initializer_list<IniField*>{&action, &type, &condition})
        EXPECT_EQ(field->SetValue("ADD", true), SetResult::NoContinuation) << field->Name.View();
}

TEST_F(ModuleFieldsTest, Dump) {
    ActionField action("Action");
    EXPECT_EQ(DumpLine(action, "add"), " 0: ACTION=ADD");
    ModuleTypeField type("Type");
    EXPECT_EQ(DumpLine(type, "vtx"), " 0: TYPE=VTX");
    ConditionList conditions;
    ConditionField condition("Condition", conditions);
    EXPECT_EQ(DumpLine(condition, "perl"), " 0: CONDITION=PERL");
}

} // namespace
