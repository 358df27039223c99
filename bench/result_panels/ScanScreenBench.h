#pragma once

#include <QString>

// Screenshots of the scan screen's states in the program's own window, light
// and dark, written into `folder`.
void scanScreenScreenshots(const QString& folder);
// Names and folders that once read alike (copies in sibling folders, names
// holding codes, names a decode would lose, large files apart in a middle
// folder), in the program's window at its default size, light and dark,
// the keyboard on a row among them.
void namesScreenshots(const QString& folder);

// The scan screen's main-thread stalls: `runs` real scans of `tree` from
// their start to results that can be selected (against the engine alone),
// and the selection commands over `groupCount` synthetic groups.
void scanScreenBenchmark(const QString& tree, int groupCount, int runs);
