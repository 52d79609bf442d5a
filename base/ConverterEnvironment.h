#pragma once

// What a front end tells the converter it starts through the environment.
namespace vellumar::converterenv {

// Set (to "1") when the output file named on the converter's command line is
// a private temporary file that the front end made for this one result and
// puts in place itself: the converter then writes that file as it is, with no
// temporary name of its own that a stop could leave behind, and leaves it
// empty when it fails.
inline constexpr const char* kPrivateOutput = "VELLUMAR_PRIVATE_OUTPUT";

}  // namespace vellumar::converterenv
