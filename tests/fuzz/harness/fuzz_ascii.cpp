// The small text tables: one- and two-column files, layer roughness
// distributions, detector sensitivities and the list of solid angles (which
// is written and parsed again: the values must come back).
#include "fuzzsupport.h"

#include "desktop/calculators/calcroutines.h"
#include "foundation/fileutils.h"
#include "physics/layer.h"
#include "physics/setup.h"

#include <vector>

// The first choice in the input picks one of five readers. The rest of the input is written to a
// scratch file, except in case 4, which parses it directly. Only case 4 checks a result.
int fuzz_ascii(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    const std::string file = Fuzz::WriteScratchFile("table.dat", in.Rest);
    switch (in.Pick(5)) {
    case 0: {
        std::vector<double> x, y;
        int n = 0;
        Fileutils::ReadASCIIFileXY(file, x, y, n);
        break;
    }
    case 1: {
        std::vector<double> y;
        int n = 0;
        Fileutils::ReadASCIIFileY(file, y, n);
        break;
    }
    case 2: {
        TLayerRoughness roughness;
        roughness.FileName = file;
        // Mean and the probability queries run only on a distribution that was read successfully.
        if (roughness.ReadFromFile()) {
            roughness.Mean();
            roughness.Probability(1.0, 100.0, 25.0);
            roughness.ProbabilityInt(0.0, 200.0, 100.0, 25.0);
        }
        break;
    }
    case 3: {
        TSensitivity sensitivity;
        if (sensitivity.ReadData(file))
            sensitivity.Sensitivity(1000.0);
        break;
    }
    case 4: {
        const std::vector<double> first = Calcroutines::ParseSolidAngles(in.Rest);
        const std::string written = Calcroutines::FormatSolidAngles(first);
        const std::vector<double> second = Calcroutines::ParseSolidAngles(written);
        // Parsing, formatting and parsing again must give the same values. Any difference is
        // reported together with the input and the written text.
        if (first != second)
            Fuzz::RoundTripFailed("fuzz_ascii", std::string(in.Rest), written);
        break;
    }
    }
    return 0;
}
