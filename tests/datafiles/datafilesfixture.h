#pragma once
// Fixture for the document tests: a temporary folder, the installed atom
// data, the message service (messages recorded, not shown) and the template.

#include "support/testsupport.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/element.h"
#include "platform/presenters.h"

#include <QDir>

#include <string>

class DocumentTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        Path->AtomDataPath = testsupport::sourceDataDir() + "/Atom/";
        Path->CrSecDataPath = testsupport::sourceDataDir() + "/Crsec/";
        InitListOfElements();
        MessageDlgX->Get_LastMessage();
    }
    void TearDown() override
    {
        SetPickListPresenter(nullptr);
        DoneListOfElements();
        DoneFoundationGlobals();
        TempDirTest::TearDown();
    }
    static std::string TemplateFile() { return testsupport::sourceDataDir() + "/XML/IDF_Template.xml"; }
    static std::string LastMessage() { return MessageDlgX->Get_LastMessage(); }
};

// A pick list that answers with a fixed item, or cancels.
class ScriptedPickList : public TPickListPresenter {
public:
    explicit ScriptedPickList(int answer) : answer_(answer) {}
    int Present(const TPickListRequest& request, int& itemIndex) override
    {
        last = request;
        ++calls;
        if (answer_ < 0)
            return mrCancel;
        itemIndex = answer_;
        return mrOk;
    }
    TPickListRequest last;
    int calls = 0;

private:
    int answer_;
};
