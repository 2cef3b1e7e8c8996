// RUMP binary data files (".RBS") with the spectrum, beam and geometry.
#include "fuzzsupport.h"

#include "datafiles/legacy/rumpio.h"
#include "engine/spectrum.h"
#include "physics/element.h"
#include "physics/setup.h"

#include <memory>

int fuzz_rbs(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    auto spectrum = std::make_unique<TSpectrum>();
    auto setup = std::make_unique<TSetup>();
    TElement projectile;
    // The whole input is the file: its first word is part of the first record.
    spectrum->FileName =
        Fuzz::WriteScratchFile("data.rbs", std::string_view(reinterpret_cast<const char*>(data), size));
    Rumpio::ReadRUMP_RBSFile(projectile, *setup, *spectrum);
    return 0;
}
