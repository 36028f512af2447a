#pragma once

// The enumeration lives with the models so view models can hold it too.
#include "models/ListGridMode.h"
