// The DOS layer's module state brought back to its start: no drive mapped (C: current),
// no fault armed and the counts cleared, existing files opened read/write, the host's
// clocks and DPMI check, an empty keyboard input, an offscreen 25-row screen without a back
// end, the console devices opened afresh, the caches at their start (see host_caches.h) and
// the host's processor count.
// Start-up takes these from the host itself (drives, keyboard, screen); tests call this between
// cases.
#pragma once

void ResetPlatform();
