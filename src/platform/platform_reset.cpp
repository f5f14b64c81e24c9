#include "platform/platform_reset.h"

#include "platform/console_text.h"
#include "platform/disk_sync.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/environment.h"
#include "platform/extended_error.h"
#include "platform/fault_injection.h"
#include "platform/host_caches.h"
#include "platform/keyboard.h"
#include "platform/progress_row.h"
#include "platform/screen.h"
#include "platform/worker_thread.h"

void ResetPlatform() {
    dos::ResetDrives(); // also forgets the directory listings and known directories
    dos::ResetFaults();
    dos::RecordHostEvents(false);
    dos::SkipFlushes(false);
    dos::InitExtendedError();
    dos::SetSharedFileMode(dos::FileMode::ReadWrite);
    dos::SetClockForTesting(std::nullopt);
    dos::SetDpmiCheckForTesting(nullptr);
    dos::ResetProgressRow();
    dos::SetKeyboardInput("");
    dos::InitScreenForTesting(25, dos::BackEndKind::None);
    dos::ResetConsoleDevices();
    dos::ResetCaches();
    dos::EndWriteBack();
    dos::SetProcessorCountForTesting(0);
}
