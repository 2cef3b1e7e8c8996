#pragma once
// What every program of the suite (tarvex, holvanta, grivola, brantel) does
// first thing in main(), before anything else runs.

// A write beyond the file-size limit (ulimit -f) ends a process with SIGXFSZ
// by default: the save in progress and the user's unsaved work would go with
// it. Ignored, the write fails with "File too large", which the save reports
// while the old file stays and the document stays unsaved.
void IgnoreFileSizeLimitSignal();
