// A calculation pass allocates no memory in its depth-step, reaction and
// channel loops once its tables exist (progress texts aside, which only the
// reports every 50 steps build). The global allocation function of this test
// program counts while asked to.

#include "enginefixture.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "physics/calc.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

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

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

class Allocation : public EngineTest {};

TEST_F(Allocation, APassAllocatesNothing)
{
    AddLayer(*Target, {{79, 1.0}}, 590);
    AddLayer(*Target, {{14, 1.0}}, 10000);
    AddRutherford();
    for (int accuracy : {0, 1}) {
        SCOPED_TRACE(accuracy);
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
        Simulate->DoneSpectrum();
    }
}

} // namespace
