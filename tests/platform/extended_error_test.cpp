// The last failing operation of the layer, and the cause a run-time error keeps of it.
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/extended_error.h"
#include "platform/run_error.h"
#include "support/scratch_drive.h"

#include <cerrno>
#include <functional>

namespace {

using ExtendedErrorTest = testsupport::ScratchDrive;

// The cause text of the run-time error the check raises.
std::string CauseOfCheck(int result) {
    // The exception itself is dropped, since the text is read from the layer after the raise and
    // so has to outlive it.
    try {
        dos::Check(result);
    } catch (const dos::RunErrorException&) {
    }
    return dos::RunErrorCauseText();
}

TEST_F(ExtendedErrorTest, EachFailingOperationIsNotedWithItsPathAndReason) {
    WriteHost("ro.txt", "data");
    // On a POSIX host deletion depends on the directory's mode, not the file's, so the delete case
    // below is a refusal by the layer itself.
    ChmodHost("ro.txt", 0444);
    MakeHostDir("sub");
    const struct {
        const char* what;
        std::function<int()> op;
        const char* cause;
    } cases[] = {
        {"create over a read-only file", [] { return dos::DosFile("RO.TXT").Rewrite(); },
         "cannot create C:\\RO.TXT: access denied"},
        {"open a missing file", [] { return dos::DosFile("SUB\\NONE.TXT").Reset(); },
         "cannot open C:\\SUB\\NONE.TXT: file not found"},
        {"delete a read-only file", [] { return dos::Erase("ro.txt"); },
         "cannot delete C:\\RO.TXT: access denied"},
        {"rename onto a file", [] { return dos::Rename("SUB", "RO.TXT"); },
         "cannot rename C:\\SUB: access denied"},
        {"remove a missing directory", [] { return dos::RmDir("NONE"); },
         "cannot remove the directory C:\\NONE: path not found"},
    };
    // The cases share one drive and all fail, so each finds the files as set up, and each must
    // replace the failure noted by the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CauseOfCheck(c.op()), c.cause);
    }
}

TEST_F(ExtendedErrorTest, TheHostsReasonIsTakenWhenItGivesTheCode) {
    dos::BeginOperation();
    // The errno passed here words the reason: EFBIG gives "file too large".
    dos::NoteFailure(dos::ErrDiskWrite, "write", "C:\\BIG.DAT", EFBIG);
    EXPECT_EQ(CauseOfCheck(dos::ErrDiskWrite), "cannot write C:\\BIG.DAT: file too large");
    // An errno met on the way (a lookup of a new name) is not the reason of a refusal.
    dos::BeginOperation();
    dos::NoteHostErrno(ENOENT);
    dos::NoteFailure(dos::ErrAccessDenied, "create", "C:\\NEW.TXT");
    EXPECT_EQ(CauseOfCheck(dos::ErrAccessDenied), "cannot create C:\\NEW.TXT: access denied");
    dos::BeginOperation();
    // EACCES does match access denied, so the host's wording replaces the layer's: "permission
    // denied", where ENOENT above left "access denied".
    dos::NoteHostErrno(EACCES);
    dos::NoteFailure(dos::ErrAccessDenied, "create", "C:\\NEW.TXT");
    EXPECT_EQ(CauseOfCheck(dos::ErrAccessDenied), "cannot create C:\\NEW.TXT: permission denied");
}

TEST_F(ExtendedErrorTest, ARunTimeErrorOfAnotherCodeHasNoKnownCause) {
    // This leaves a noted failure with the code for file not found, which neither check below
    // raises, so both get an empty cause instead of a stale one.
    EXPECT_NE(dos::DosFile("NONE.TXT").Reset(), 0);
    EXPECT_EQ(CauseOfCheck(dos::ErrDiskWrite), "");
    EXPECT_EQ(CauseOfCheck(dos::ErrBreak), "");
    // Raising the unrelated errors has not cleared or overwritten the noted failure.
    EXPECT_EQ(dos::LastFailure().Code, dos::ErrFileNotFound);
}

} // namespace
