// The DOS layer's module state brought back to its start: no drive mapped (C: current),
// no fault armed and the counts cleared, no host change recorded and every flush made,
// existing files opened read/write, the host's clocks and DPMI check, no file named on the
// progress row, an empty keyboard input, an offscreen 25-row screen without a back end, the
// console devices opened afresh, the caches at their start (see host_caches.h) and the
// host's processor count. Each unit holds its state in one object of its own, which these
// assign afresh; what the host itself holds for the process (the exit hooks, the signal
// handlers, the write numbers the caches compare) stays.
// Start-up takes these from the host itself (drives, keyboard, screen); tests call this between
// cases.
#pragma once

void ResetPlatform();
