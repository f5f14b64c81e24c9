// The flags of one run: the three switches as the command line set them, and whether a
// reading step has written an error line. The run keeps them in its RunState and passes
// them to what reads or sets them.
#pragma once

struct RunFlags {
    bool Debug = false; // D lines and dumps are written
    bool Trace = false; // dry run: file changes become T lines
    bool Log = false;   // the log file and the installed-packages record are written
    // A step of start-up or of the package in hand (the command line, the run lock, the
    // undo of an interrupted run, the configuration, the host, the message file, the
    // descriptor) has written its E line: start-up ends, the package is not installed.
    bool ErrorReported = false;
};
