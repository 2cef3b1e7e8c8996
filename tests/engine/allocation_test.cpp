// A calculation pass allocates no memory in its depth-step, reaction and
// channel loops once its tables exist (progress texts aside, which only the
// reports every 50 steps build). The global allocation function of this test
// program counts while asked to.

#include "enginefixture.h"

#include "engine/exittables.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {
long gAllocations = 0;
bool gCounting = false;
} // namespace

void* operator new(std::size_t n)
{
    if (gCounting)
        ++gAllocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// The form that does not throw (a stable sort's temporary buffer) comes from
// the same heap, so that every delete frees what its new took.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (gCounting)
        ++gAllocations;
    return std::malloc(n ? n : 1);
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }

void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

class Allocation : public EngineTest {};

TEST_F(Allocation, APassAllocatesNothing)
{
    // Two thick layers, and alternating thin ones that the particles leave
    // through the tables of whole layers; low and high accuracy.
    for (int sublayers : {0, 20}) {
        Target->Reset();
        ListOfCrSecs->Reset();
        if (sublayers == 0)
            AddLayer(*Target, {{79, 1.0}}, 590);
        for (int i = 0; i < sublayers; ++i)
            AddLayer(*Target, {{i % 2 == 0 ? 79 : 14, 1.0}}, 600.0 / sublayers);
        AddLayer(*Target, {{14, 1.0}}, 10000);
        AddRutherford();
        for (int accuracy : {0, 1}) {
            SCOPED_TRACE(std::to_string(sublayers) + " sublayers, accuracy " + std::to_string(accuracy));
            Calc->Accuracy = accuracy;
            Simulate->CreateSpectrum(0, {});
            Simulate->StartCalculateSpectrum(); // loads and generates the data
            Simulate->ResetSpectrumData(true, true);
            TStatus* status = Status;
            Status = nullptr; // no progress texts
            gAllocations = 0;
            gCounting = true;
            Simulate->CalculateSpectrum();
            gCounting = false;
            Status = status;
            EXPECT_EQ(gAllocations, 0);
            EXPECT_GT(Spectrum->Sum(), 0.0);
            if (sublayers > 0) {
                EXPECT_GT(Simulate->ExitTables().Crossed, 0);
            }
            Simulate->DoneSpectrum();
        }
    }
}

} // namespace
