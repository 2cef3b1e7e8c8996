// Documents of the XML family: native and foreign documents from memory and
// from a file, the partial files, the measured spectrum of a document.
// A native document that was read is written, read again and written again:
// both written files must be equal.
#include "fuzzsupport.h"

#include "tests/support/documentmodel.h"

#include "datafiles/xml/idfio.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <filesystem>
#include <memory>
#include <string_view>

using namespace Idfio;

namespace {

using TModel = testsupport::TDocumentModel;

std::string Template() { return Path->IDFTemplateFileName(); }

// The written document without the lines that name the moment of writing.
std::string WithoutTimes(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + pos, end - pos);
        if (line.find("time>") == std::string_view::npos && line.find("date>") == std::string_view::npos)
            out.append(line);
        pos = end;
    }
    return out;
}

// Writes the model, reads the file into a fresh model and writes that, and
// once more: the last two written files must be equal (the first write may
// still settle values that reading completes, e.g. a spectrum's name).
void RoundTrip(TModel& first)
{
    std::string previous;
    TModel* model = &first;
    std::unique_ptr<TModel> read;
    for (int pass = 0; pass < 3; ++pass) {
        const std::string folder = Fuzz::ScratchDir() + "input/pass" + std::to_string(pass);
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/doc.xtvd";
        if (!model->WriteFile(Template(), file)) {
            if (pass == 0)
                return;
            Fuzz::RoundTripFailed("fuzz_idf", previous, "(not writable)");
        }
        const std::string text = WithoutTimes(Fuzz::ReadScratchFile(file));
        if (pass == 2 && text != previous)
            Fuzz::RoundTripFailed("fuzz_idf", previous, text);
        previous = text;
        if (pass == 2)
            break;
        auto next = std::make_unique<TModel>();
        if (next->ReadFile(file) != TReadResult::Ok)
            Fuzz::RoundTripFailed("fuzz_idf", text, "(not readable)");
        read = std::move(next);
        model = read.get();
    }
}

} // namespace

int fuzz_idf(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    const std::string text(in.Rest);
    switch (in.Pick(11)) {
    case 0: { // a document held in memory
        std::make_unique<TModel>()->ReadText(text);
        break;
    }
    case 1:
    case 2: { // a native or a foreign document read from its file
        const std::string name = Fuzz::WriteScratchFile(in.Pick(11) == 1 ? "doc.xtvd" : "doc.xml", text);
        auto m = std::make_unique<TModel>();
        if (m->ReadFile(name) == TReadResult::Ok && !IsForeignIDFFile(name))
            RoundTrip(*m);
        break;
    }
    case 3: {
        TLayer* layer = nullptr;
        ReadIDFLayerFile(Fuzz::WriteScratchFile("part.xlay", text), layer);
        delete layer;
        break;
    }
    case 4: {
        TTarget* t = nullptr;
        ReadIDFTargetFile(Fuzz::WriteScratchFile("part.xtar", text), t);
        delete t;
        break;
    }
    case 5: {
        TTarget* t = nullptr;
        ReadIDFFoilFile(Fuzz::WriteScratchFile("part.xfoil", text), t);
        delete t;
        break;
    }
    case 6: {
        TTarget* t = nullptr;
        ReadIDFWindowFile(Fuzz::WriteScratchFile("part.xwin", text), t);
        delete t;
        break;
    }
    case 7: {
        TSetup* s = nullptr;
        TElement* p = nullptr;
        ReadIDFSetupFile(Fuzz::WriteScratchFile("part.xstp", text), s, p);
        delete s;
        delete p;
        break;
    }
    case 8: {
        TCalc* c = nullptr;
        ReadIDFCalcFile(Fuzz::WriteScratchFile("part.xcal", text), c);
        delete c;
        break;
    }
    case 9: {
        TSensitivity sensitivity;
        ReadIDFSensitivityFile(Fuzz::WriteScratchFile("part.xsens", text), sensitivity);
        break;
    }
    case 10: {
        auto spectrum = std::make_unique<TSpectrum>();
        double real = 0, live = 0, rise = 0, pur = 0;
        bool purOn = false;
        ReadIDFSpectrum(Fuzz::WriteScratchFile("spectrum.xml", text), *spectrum, real, live, rise, purOn, pur);
        break;
    }
    }
    return 0;
}
