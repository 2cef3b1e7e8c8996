#include "automation/crosssec.h"
#include "automation/argcheck.h"
#include "automation/bustext.h"

#include "automation/busy.h"
#include "desktop/calculators/calcroutines.h"
#include "desktop/calculators/calculatorforms.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/messagedlgx.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/setup.h"

#include <string>

namespace uOleAuto {

namespace {

// The masses (u), energy (keV) and angle (degrees) of a cross-section question.
void CheckCollision(double M1, double M2, double E, double Angle)
{
    CheckNumber(M1, "projectile mass", TAllowed::Positive);
    CheckNumber(M2, "target mass", TAllowed::Positive);
    CheckNumber(E, "energy", TAllowed::NonNegative);
    CheckNumber(Angle, "angle", TAllowed::Finite);
}

// A cross section with ScreeningModel: Calculate's, or 0 with the cause in
// LastMessage where the model's tables cannot be had.
template <class F>
double WithScreening(int32_t ScreeningModel, F&& Calculate)
{
    if (const std::string problem = Calcroutines::ScreeningProblem(ScreeningModel); !problem.empty()) {
        MessageDlgX->ShowError(Calcroutines::RefusedCrossSecTitle, problem);
        return 0;
    }
    return Calculate();
}

// Refused while a calculation runs; then the list built afresh unless the
// reactions are chosen.
TListOfCrSecs& PreparedList()
{
    TMainForm& form = MainWindow();
    RefuseWhileBusy();
    if (!ReactionsChoosen)
        form.CreateAndSelectCrSecs();
    return *ListOfCrSecs;
}

bool InList(int Index) { return Index >= 1 && Index <= ListOfCrSecs->NumberOfCrSecs; }

// Entry Index of the prepared list, or null when the index lies outside the
// list before or after preparing it.
TCrSecData* PreparedEntry(int Index)
{
    if (!InList(Index))
        return nullptr;
    TListOfCrSecs& list = PreparedList();
    return InList(Index) ? list.CrSecData[size_t(Index)].get() : nullptr;
}

QString EntryText(int Index, std::string TCrSecData::*Field)
{
    const TCrSecData* entry = PreparedEntry(Index);
    return entry ? Text(entry->*Field) : QString();
}

} // namespace

TCrossSec::TCrossSec(QObject* parent) : TAutomationObject(parent) {}

template <class F>
void TCrossSec::Choose(F&& Change)
{
    Guarded([&] {
        Change(PreparedList());
        ReactionsChoosen = true;
    });
}

// --- Rutherford cross sections ---

double TCrossSec::RBSRutherford(int Z1, double M1, int Z2, double M2, double E, double Theta)
{
    return Guarded([&] {
        CheckCollision(M1, M2, E, Theta);
        return WithScreening(::Calc ? ::Calc->ScreeningModel : 0,
                             [&] { return TCrossSecForm::RBSRutherford(Z1, M1, Z2, M2, E, Theta * Units::DegToRad); });
    });
}

double TCrossSec::UniversalEMax(int Z1, double M1, int Z2, double M2)
{
    return Guarded([&] {
        CheckCollision(M1, M2, 0, 0);
        return WithScreening(ScreeningUniversal, [&] { return TCrossSecForm::UniversalEMax(Z1, M1, Z2, M2); });
    });
}

double TCrossSec::ERDRutherford(int Z1, double M1, int Z2, double M2, double E, double Phi)
{
    return Guarded([&] {
        CheckCollision(M1, M2, E, Phi);
        return WithScreening(::Calc ? ::Calc->ScreeningModel : 0,
                             [&] { return TCrossSecForm::ERDRutherford(Z1, M1, Z2, M2, E, Phi * Units::DegToRad); });
    });
}

// --- selection ---

void TCrossSec::SelectRutherford(int Z)
{
    Choose([Z](TListOfCrSecs& l) { l.SelectRutherford(Z); });
}

void TCrossSec::SelectRutherfordAll()
{
    Choose([](TListOfCrSecs& l) { l.SelectRutherfordAll(); });
}

void TCrossSec::UnselectRutherford(int Z)
{
    Choose([Z](TListOfCrSecs& l) { l.UnselectRutherford(Z); });
}

void TCrossSec::UnselectRutherfordAll()
{
    Choose([](TListOfCrSecs& l) { l.UnselectRutherfordAll(); });
}

void TCrossSec::SelectSigmaCalc(int Z)
{
    Choose([Z](TListOfCrSecs& l) { l.SelectSigmaCalc(Z, ::Setup->Theta(), true); });
}

void TCrossSec::SelectSigmaCalcAll()
{
    Choose([](TListOfCrSecs& l) { l.SelectSigmaCalc(::Setup->Theta(), true); });
}

void TCrossSec::UnselectSigmaCalc(int Z)
{
    Choose([Z](TListOfCrSecs& l) { l.UnselectSigmaCalc(Z, true); });
}

void TCrossSec::UnselectSigmaCalcAll()
{
    Choose([](TListOfCrSecs& l) { l.UnselectSigmaCalcAll(true); });
}

void TCrossSec::Unselect(int Z)
{
    Choose([Z](TListOfCrSecs& l) { l.UnselectAll(Z); });
}

void TCrossSec::UnselectAll()
{
    Choose([](TListOfCrSecs& l) { l.UnselectAll(); });
}

bool TCrossSec::get_ReactionsChoosen()
{
    return Guarded([&] { return bool(::ReactionsChoosen); });
}

void TCrossSec::put_ReactionsChoosen(bool Value)
{
    // A confirmation confirms the list of the model as it is now, the list
    // Count shows and the Reactions dialog offers: a list left from before a
    // change that dropped the choice (another projectile, angle, ...) is
    // built afresh first.
    ChangeModel(*this, [&] {
        if (Value && !::ReactionsChoosen)
            PreparedList();
        ::ReactionsChoosen = Value;
    });
}

void TCrossSec::SelectReactions()
{
    Guarded([&] {
        TMainForm& form = MainWindow();
        RefuseWhileBusy();
        RefuseDialogNobodySees();
        form.ReactionsMenuClick();
    });
}

// --- entries ---

int TCrossSec::get_Count()
{
    return Guarded([&] { return int(PreparedList().NumberOfCrSecs); });
}

QString TCrossSec::get_Title(int Index)
{
    return Guarded([&] { return EntryText(Index, &TCrSecData::Reaction); });
}

QString TCrossSec::get_FileName(int Index)
{
    return Guarded([&] { return EntryText(Index, &TCrSecData::FileName); });
}

QString TCrossSec::get_Info(int Index)
{
    return Guarded([&] { return EntryText(Index, &TCrSecData::Source); });
}

bool TCrossSec::get_Choose(int Index)
{
    return Guarded([&] { return PreparedEntry(Index) ? ListOfCrSecs->Choose[size_t(Index)] : false; });
}

void TCrossSec::put_Choose(int Index, bool Value)
{
    ChangeModel(*this, [&] {
        if (!PreparedEntry(Index))
            return;
        ListOfCrSecs->Choose[size_t(Index)] = Value;
        ReactionsChoosen = true;
    });
}

double TCrossSec::get_Emin(int Index)
{
    return Guarded([&] { return InList(Index) ? ListOfCrSecs->CrSecData[size_t(Index)]->EMin : 0.0; });
}

void TCrossSec::put_Emin(int Index, double Value)
{
    ChangeModel(*this, [&] {
        CheckNumber(Value, "lower energy limit", TAllowed::NonNegative);
        if (!InList(Index))
            return;
        ListOfCrSecs->CrSecData[size_t(Index)]->EMin = Value;
        // Put while the choice is dropped: the choice comes back with it.
        ReactionsChoosen.LimitPut(Index, &TCrSecData::EMin);
    });
}

double TCrossSec::get_EMax(int Index)
{
    return Guarded([&] { return InList(Index) ? ListOfCrSecs->CrSecData[size_t(Index)]->EMax : 0.0; });
}

void TCrossSec::put_EMax(int Index, double Value)
{
    ChangeModel(*this, [&] {
        CheckNumber(Value, "upper energy limit", TAllowed::NonNegativeOrInfinite);
        if (!InList(Index))
            return;
        ListOfCrSecs->CrSecData[size_t(Index)]->EMax = Value;
        // Put while the choice is dropped: the choice comes back with it.
        ReactionsChoosen.LimitPut(Index, &TCrSecData::EMax);
    });
}

} // namespace uOleAuto
