#pragma once
// A large calculation log for the benchmarks of its readers: 2000 depth
// steps (two layers of 1000) with the beam and four reactions, 351 columns,
// written with the engine's own log writer (0.7 million numbers, about
// 8 MB), as "TARVEX.LOG" in the given folder.

#include "engine/calclog.h"

#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <vector>

inline std::string WriteLargeLog(const QTemporaryDir& dir)
{
    const std::string name = dir.filePath("TARVEX.LOG").toStdString();
    const std::vector<std::string> reactions = {"RBS 197Au(4He,4He)197Au", "RBS 28Si(4He,4He)28Si",
                                                "RBS 16O(4He,4He)16O", "RBS 12C(4He,4He)12C"};
    const int columns = NumLogBeamColumns + NumLogReactionColumns * int(reactions.size());
    TLogFile log;
    log.Assign(name);
    log.Rewrite();
    log.Writeln("TARVEX 6.84 ");
    log.Writeln("Generation: 1");
    for (int layer = 1; layer <= 2; ++layer) {
        Calclog::WriteLayerHeader(log, layer, reactions);
        for (int step = 0; step < 1000; ++step) {
            const double depth = 10.0 * (1000 * (layer - 1) + step);
            log.Value(Calclog::F(depth));
            // Smooth curves over depth, different per column.
            for (int c = 2; c <= columns; ++c)
                log.Value(Calclog::F(2000 - 0.1 * c - depth * (0.05 + 0.001 * c) + 3 * std::sin(depth / 700 + c)));
            log.Writeln();
        }
    }
    log.Writeln("End data");
    log.Close();
    return name;
}
