#pragma once
// Program-wide objects for the layer, target, setup and transport tests: the
// message service (boxes off), directories of the installed data, atom data,
// stopping lists and the multiple-scattering model.

#include "support/modelfixture.h"

class PhysicsFixture : public testsupport::ModelFixture {
protected:
    PhysicsFixture() : ModelFixture({.objects = testsupport::PhysicsObjects()}) {}
};
