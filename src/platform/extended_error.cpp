#include "platform/extended_error.h"

#include "platform/dos_path.h"
#include "platform/host_path.h"
#include "platform/run_error.h"

#include <cerrno>
#include <cstring>

namespace dos {

namespace {
FailedOperation lastFailure;
FailedOperation runErrorCause;
int hostErrno = 0;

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
    hostErrno = 0;
}

void NoteHostErrno(int error) {
    hostErrno = error;
}

int NoteFailure(int code, std::string_view operation, std::string_view path, int hostError) {
    if (code == 0)
        return 0;
    lastFailure.Code = code;
    lastFailure.Operation = operation;
    lastFailure.Path = ExpandPath(path);
    // A lookup on the way may have met an errno of its own; only one that gives this code
    // is the reason (or the one the operation saw itself).
    if (hostError != 0)
        lastFailure.HostError = hostError;
    else
        lastFailure.HostError =
            hostErrno != 0 && DosErrorFromErrno(hostErrno) == code ? hostErrno : 0;
    return code;
}

const FailedOperation& LastFailure() {
    return lastFailure;
}

void KeepCauseOf(int code) {
    if (lastFailure.Code == code && code != 0)
        runErrorCause = lastFailure;
    else
        runErrorCause = FailedOperation{};
}

std::string RunErrorCauseText() {
    if (runErrorCause.Code == 0)
        return {};
    const std::string reason = runErrorCause.HostError != 0 ? HostErrorText(runErrorCause.HostError)
                                                            : DosErrorText(runErrorCause.Code);
    return "cannot " + std::string(runErrorCause.Operation) + " " + runErrorCause.Path + ": " +
           reason;
}

void InitExtendedError() {
    lastFailure = FailedOperation{};
    runErrorCause = FailedOperation{};
    hostErrno = 0;
}

} // namespace dos
