#include "platform/extended_error.h"

#include "platform/dos_path.h"
#include "platform/host_path.h"
#include "platform/run_error.h"

#include <cerrno>
#include <cstring>

namespace dos {

namespace {
// The last failed operation, the one that caused the run-time error, and the host's errno
// met since the current operation began.
struct ExtendedErrorState {
    FailedOperation LastFailure;
    FailedOperation RunErrorCause;
    int HostErrno = 0;
};

// Plain data: safe to destroy with the other file-scope objects.
ExtendedErrorState extendedError;

std::string DosErrorText(int code) {
    switch (code) {
    case ErrFileNotFound:
        return "file not found";
    case ErrPathNotFound:
        return "path not found";
    case ErrTooManyFiles:
        return "too many open files";
    case ErrAccessDenied:
        return "access denied";
    case ErrInvalidHandle:
        return "invalid handle";
    case ErrInvalidDrive:
        return "invalid drive";
    case ErrCurrentDirectory:
        return "it is the current directory";
    case ErrNotSameDevice:
        return "not the same device";
    case ErrDiskRead:
        return "disk read error";
    case ErrDiskWrite:
        return "disk write error";
    case ErrNotOpen:
        return "file not open";
    default:
        return "DOS error " + std::to_string(code);
    }
}

std::string HostErrorText(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}
} // namespace

void BeginOperation() {
    extendedError.HostErrno = 0;
}

void NoteHostErrno(int error) {
    extendedError.HostErrno = error;
}

int NoteFailure(int code, std::string_view operation, std::string_view path, int hostError) {
    if (code == 0)
        return 0;
    extendedError.LastFailure.Code = code;
    extendedError.LastFailure.Operation = operation;
    extendedError.LastFailure.Path = ExpandPath(path);
    // A lookup on the way may have met an errno of its own; only one that gives this code
    // is the reason (or the one the operation saw itself).
    if (hostError != 0)
        extendedError.LastFailure.HostError = hostError;
    else
        extendedError.LastFailure.HostError =
            extendedError.HostErrno != 0 && DosErrorFromErrno(extendedError.HostErrno) == code
                ? extendedError.HostErrno
                : 0;
    return code;
}

const FailedOperation& LastFailure() {
    return extendedError.LastFailure;
}

void KeepCauseOf(int code) {
    if (extendedError.LastFailure.Code == code && code != 0)
        extendedError.RunErrorCause = extendedError.LastFailure;
    else
        extendedError.RunErrorCause = FailedOperation{};
}

std::string RunErrorCauseText() {
    if (extendedError.RunErrorCause.Code == 0)
        return {};
    const std::string reason = extendedError.RunErrorCause.HostError != 0
                                   ? HostErrorText(extendedError.RunErrorCause.HostError)
                                   : DosErrorText(extendedError.RunErrorCause.Code);
    return "cannot " + std::string(extendedError.RunErrorCause.Operation) + " " +
           extendedError.RunErrorCause.Path + ": " + reason;
}

void InitExtendedError() {
    extendedError = ExtendedErrorState{};
}

} // namespace dos
