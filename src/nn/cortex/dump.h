// Reading a network back from its stored form. The JSON form is
// {"Config":{"Inputs":…,"Layout":[…],"Activation":…,"Mode":…,"Loss":…,"Bias":…},"Weights":[[[…]]]}.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "nn/cortex/config.h"
#include "nn/cortex/neural.h"

namespace cortex {

// Builds the network of the dump's configuration (with the default
// initialiser) and sets every incoming synapse weight from the dump. Fails
// when the weights do not match the configuration's shape or are not finite.
core::Result<Neural> FromDump(const Dump& dump);

// Decodes the JSON form. Fails on text that is not that form.
core::Result<Dump> ParseDump(std::string_view text);

// ParseDump, then FromDump.
core::Result<Neural> Unmarshal(std::string_view text);

// The compact JSON form; fails when a weight is not finite.
core::Result<std::string> MarshalDump(const Dump& dump);

}  // namespace cortex
