// Fuzz target: the bytes are a message file KEM.TXT. It is loaded as at start-up through
// LoadMessages, and every message of the table is looked up again with MessageText, as are
// the numbers the program uses. A number that is not a valid integer is the loader's
// documented fatal error (run-time error 106) and no finding; any other crash, sanitizer
// report or run-time error is.
#include "console/message_table.h"
#include "foundation/list_items.h"
#include "fuzz_support.h"
#include "platform/run_error.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzsupport::ScratchRoot();
    fuzzsupport::MapScratchDrive();
    fuzzsupport::InitProgramModules();
    fuzzsupport::WriteHostFile(root + "/KEM.TXT", data, size);

    MessageTable table;
    try {
        LoadMessages(table, "C:\\KEM.TXT");
    } catch (const dos::RunErrorException& error) {
        if (error.Code != dos::ErrInvalidNumber)
            throw;
    }
    std::vector<int> numbers = {0, 1, 1000, 1013, 2005, -32768, 32767};
    for (const MessageNode& message : Items<MessageNode>(table.Messages()))
        numbers.push_back(message.GetKey());
    size_t total = 0;
    for (int number : numbers)
        total += MessageText(table, number).Length();
    if (total > numbers.size() * 255)
        abort();
    return 0;
}
