#include "datafiles/globals.h"

#include "datafiles/xml/idfio.h"
#include "datafiles/import/dataio.h"
#include "datafiles/xml/xmlio.h"
#include "engine/defaultfiles.h"
#include "engine/spectrum.h"
#include "physics/setup.h"

#include <libxml/parser.h>

void InitDatafilesGlobals()
{
    // The XML library binding, then the namespace prefixes of every path query.
    xmlInitParser();
    Xmlutils::InitXmlutils();
    Uidf::InitUidf();
    // The engine reads and writes its default setup and calculation files through us.
    InstallDefaultFiles(&Idfio::DefaultFilesImplementation());
    // Measured spectra of IBA data format and native files for the spectrum import.
    Dataio::SetIDFSpectrumReader([](TSpectrum& spectrum, TSetup& setup) {
        const std::string name = spectrum.FileName;
        return Idfio::ReadIDFSpectrum(name, spectrum, setup.TReal, setup.TLive, setup.PulseRiseTime, setup.PUROn,
                                      setup.PURTime);
    });
}

void DoneDatafilesGlobals()
{
    Dataio::SetIDFSpectrumReader(nullptr);
    if (DefaultFiles() == &Idfio::DefaultFilesImplementation())
        InstallDefaultFiles(nullptr);
    TarvexNS = nullptr;
    Xmlutils::DoneXmlutils();
}
