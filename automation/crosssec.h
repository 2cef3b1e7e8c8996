#pragma once
// "Tarvex.CrossSec": Rutherford cross sections as the cross-section
// calculator computes them (screening as the calculation options say), and
// the document's choice of cross sections: the program-wide ListOfCrSecs and
// the flag ReactionsChoosen.
//
// "Prepared" list: while ReactionsChoosen is false the list is built afresh
// for the present projectile, target and setup, as for a calculation
// (TMainForm::CreateAndSelectCrSecs; an empty target leaves "The Target
// contains no elements" as the last message); once it is true the list is
// used as it stands. Count prepares without changing the flag; every
// selection member prepares and then sets it.
//
// Entries are numbered 1..Count. Title, FileName, Info and Choose check the
// index against the list as it stands, then prepare it and check again
// against the prepared list: outside either, the getters give "" or false
// and the put does nothing (an empty list is never built by them). Emin and
// EMax use the list as it stands.
//
// While a calculation or fit runs, the members that prepare or change the
// list and SelectReactions answer Busy. SelectReactions shows the reaction
// dialog modally and returns when it is closed.

#include "automation/object.h"

#include <QString>

namespace uOleAuto {

class TCrossSec : public TAutomationObject {
    Q_OBJECT
public:
    explicit TCrossSec(QObject* parent = nullptr);

public Q_SLOTS:
    double RBSRutherford(int Z1, double M1, int Z2, double M2, double E, double Theta);
    double UniversalEMax(int Z1, double M1, int Z2, double M2);
    double ERDRutherford(int Z1, double M1, int Z2, double M2, double E, double Phi);
    void SelectRutherford(int Z);
    void SelectRutherfordAll();
    void UnselectRutherford(int Z);
    void UnselectRutherfordAll();
    int get_Count();
    QString get_Title(int Index);
    QString get_FileName(int Index);
    bool get_Choose(int Index);
    void put_Choose(int Index, bool Value);
    QString get_Info(int Index);
    double get_Emin(int Index);
    void put_Emin(int Index, double Value);
    double get_EMax(int Index);
    void put_EMax(int Index, double Value);
    void SelectSigmaCalc(int Z);
    void SelectSigmaCalcAll();
    void UnselectSigmaCalc(int Z);
    void UnselectSigmaCalcAll();
    void Unselect(int Z);
    void UnselectAll();
    bool get_ReactionsChoosen();
    void put_ReactionsChoosen(bool Value);
    void SelectReactions();

private:
    // Prepares the list, runs Change on it and sets ReactionsChoosen.
    template <class F>
    void Choose(F&& Change);
};

} // namespace uOleAuto
