// Everything a step needs to know about the sessions of a conversion.
#pragma once

#include "engine/session/application_type.h"
#include "engine/session/lower_case_extension.h"
#include "engine/session/schema_generation.h"
#include "engine/session/schema_version.h"
#include "engine/session/session_descriptor.h"
#include "engine/session/session_info.h"
