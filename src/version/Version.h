#pragma once
// The version every program prints for --version: the project's version and, in a build
// from a git checkout, the revision it was built from.

namespace tarvik {

// "0.1.0" or "0.1.0 (git 1a2b3c4d5e)"; "-dirty" when the checkout had uncommitted changes.
const char* VersionText();

}  // namespace tarvik
