#pragma once
// Fixture for the document tests: a temporary folder, the installed atom
// data, the message service (messages recorded, not shown) and the template.

#include "support/modelfixture.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/element.h"
#include "platform/presenters.h"

#include <QDir>

#include <string>

class DocumentTest : public testsupport::ModelFixture {
protected:
    DocumentTest()
        : ModelFixture({.atom = testsupport::DataFolder::Shipped,
                        .crSec = testsupport::DataFolder::Shipped,
                        .objects = testsupport::AtomDataObjects()})
    {}
    void TearDown() override
    {
        SetPickListPresenter(nullptr);
        ModelFixture::TearDown();
    }
    static std::string TemplateFile() { return testsupport::sourceDataDir() + "/XML/IDF_Template.xml"; }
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
