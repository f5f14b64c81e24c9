// The extended error information of DOS: the last operation of the layer that failed, with
// its DOS path and the host's reason, so that a run-time error can say more than its
// number. Each failing file or directory operation of the layer notes itself; RunError keeps
// the note that belongs to it (the same error code) as the cause of the run-time error.
#pragma once
#include <string>
#include <string_view>

namespace dos {

struct FailedOperation {
    int Code = 0;               // the DOS error code the operation returned; 0: none
    std::string_view Operation; // what was done (a literal): "create", "open", "write", ...
    std::string Path;           // the DOS path it was done to
    int HostError = 0;          // the host's errno that is the reason; 0: the DOS error's own
};

// An operation of the layer begins: the host error of an earlier one is forgotten.
void BeginOperation();
// A host call failed with this errno (noted by the errno-to-DOS mapping of the layer).
void NoteHostErrno(int error);
// The operation failed with the DOS code; the reason is the host's errno when that gives this
// code, otherwise the DOS error's own text. Returns the code. `operation` is a literal;
// `hostError` (not 0) is the errno the operation saw itself. The texts are made only when a
// run-time error is reported: probes fail often.
int NoteFailure(int code, std::string_view operation, std::string_view path, int hostError = 0);
const FailedOperation& LastFailure();

// Called by RunError: the last failure becomes the cause of the run-time error when it has
// the same code; otherwise the run-time error has no known cause.
void KeepCauseOf(int code);
// "cannot create C:\VELDRAK\PKG\A.INI: permission denied" for the run-time error that ended
// the program; empty when its cause is not known.
std::string RunErrorCauseText();

// Module initialisation: nothing failed.
void InitExtendedError();

} // namespace dos
